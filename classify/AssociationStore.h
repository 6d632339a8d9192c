#pragma once
// The association table on disk: one SQLite table next to the program with
// the columns FName (performer, at most 64 characters, stored as UTF-8) and
// FValue (group, 16-bit). A performer without a row is undefined.
//
// Names cross this interface as Windows-1251 bytes, as everywhere inside the
// logic; they are converted to UTF-8 only for storage. Every statement binds
// its values. Every failure is a velt::StoreError naming the file and the
// cause. Loading and writing first check the whole file (SQLite's quick
// check) inside their transaction: a damaged file is refused as "damaged"
// before anything is read from it or written to it.
#include "classify/Types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// What lies at the association table's path.
enum class AccFileKind {
    Missing,    // no file
    Empty,      // a zero-length file (e.g. left by an interrupted creation)
    Sqlite,     // an SQLite database (its table is checked when it is opened)
    Paradox,    // an old-format Paradox table with FName and FValue
    Unreadable, // there, but it cannot be opened or read (permissions, I/O): never touched
    Unknown,    // anything else that can be read: never touched
};

// Looks at the file's first bytes (and, for a Paradox table, its columns).
// Never throws.
AccFileKind ProbeAccFile(const std::string& path);

// Throws the StoreError that says why the file at `path`, found to be
// Unreadable or Unknown, is not used (and that it was left unchanged).
[[noreturn]] void RefuseAccFile(const std::string& path, AccFileKind kind);

// Creates the file with the empty table (or the table inside an empty
// file). Throws StoreError; a file it created is removed again on failure.
void CreateAccTable(const std::string& path);

struct AccImportResult {
    std::string backupPath; // where the old Paradox file now lies
    std::size_t rows = 0;   // rows taken over
};

// Converts an old Paradox association table at `path` into the SQLite table:
// the rows are read first, written to a new file, the old file is renamed to
// a free backup name beside it (an existing backup is never replaced), and
// the new file takes its place. On any failure the old file is left where it
// was and StoreError is thrown.
AccImportResult ImportParadoxAccTable(const std::string& path);

// The name of the backup an import would use for `path` ("<path>.paradox",
// then "<path>.paradox.1", ... the first that does not exist).
std::string FreeBackupName(const std::string& path);

// All rows, FName cut to 64 Windows-1251 characters, FValue -1 (the
// undefined group: the performer is undefined, as one without a row) or
// clamped to 0..1 (NULL and other negative values as 0), sorted byte-wise
// on the Windows-1251 names (CompareBytes).
std::vector<TAccEntry> LoadAccTable(const std::string& path);

// One change of a performer's group: group >= 0 sets it (editing the first
// row with that exact name or appending one), group < 0 deletes that row.
struct AccChange {
    std::string name; // Windows-1251, cut to 64 characters when stored
    int group = -1;
};

// Applies the changes in order inside one transaction: either all of them
// are written or none is. Throws StoreError; a file or folder that cannot
// be written is named as such before the transaction starts.
void ApplyAccChanges(const std::string& path, const std::vector<AccChange>& changes);

// The SQL table name inside the file.
inline constexpr std::string_view kAccTableName = "Associations";

} // namespace velt
