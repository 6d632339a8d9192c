#pragma once
// Read-only access to Paradox tables (.DB with optional .MB), versions 3.0 to 7.
//
// Text comes out as Windows-1251 bytes. By default the bytes are taken as
// Windows-1251, except that a header naming a DOS Cyrillic code page (866, or
// a Cyrillic DOS language driver) is transcoded to 1251. OpenOptions::encoding
// names another source encoding (any single-byte iconv code page).
//
// Every failure is a velt::TableError whose message names the file and what is
// wrong with it.
//
// Scanning. Table::scan reads the data-block chain through one buffer of a
// fixed size; no memory is taken per record and none grows with the file.
//  - A table whose data blocks take at most OpenOptions::wholeReadBytes
//    (4 MB: the catalogues) is read whole into that buffer, checked, and
//    compared with the header and file state noted before the read; only
//    then are rows handed out. A change seen meanwhile is read again
//    without the caller noticing (up to OpenOptions::scanAttempts reads).
//  - A larger table (the play log) is streamed: runs of consecutive blocks,
//    OpenOptions::scanChunkBytes per read (one block at a time where the
//    chain jumps), each block checked and its rows handed out as it
//    arrives. After the last block the header, the file size and the
//    modification time are compared with the state noted at the start.
//    When they differ the rows handed out may mix two states of the table:
//    scan(fn, onRestart) then calls onRestart(), after which the caller
//    drops what it gathered, and reads again; scan(fn) throws
//    TableChangedError. A damaged chain met while the table was being
//    written counts as a change, not as damage.
// A scan that throws may already have handed out rows; they are to be
// dropped.
//
// The data-block chain is what is on disk: a scan hands out the records
// that the blocks hold (each block's own count). A header record count that
// disagrees (the writer keeps it up to date only when it closes the table)
// is reported as a warning in the scan's ScanReport, never as an error. A
// chain that loops, leaves the file or names impossible blocks is an error.
//
// I/O errors reach the caller as TableReadError naming the file and the
// system's cause. Only regular files are opened; a named pipe or a device is
// refused before anything could wait on it.
#include "db/ParadoxFormat.h"
#include "support/DaySerial.h"
#include "support/Error.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::db {

struct FieldInfo {
    std::string name; // as stored (decoded like Alpha text, Windows-1251)
    FieldType type;
    int size;            // bytes in the record (17 for Bcd)
    int offset;          // byte offset in the record
    int decimals = 0;    // Bcd only
    std::string rawName; // the header's bytes, not recoded
};

// The table changed while a scan read it (the scheduler writes to its
// tables while they are open). Reading it again later may succeed.
class TableChangedError : public TableError {
  public:
    using TableError::TableError;
};

// The system could not read a table's file (an I/O error such as EIO); the
// message names the file and the system's cause. Unlike damage, this is no
// property of the table's bytes.
class TableReadError : public TableError {
  public:
    using TableError::TableError;
};

// Where the reader's bytes come from: a file by default (FileSource::open);
// tests put in sources that fail. Used from one thread at a time.
class FileSource {
  public:
    virtual ~FileSource() = default;
    // Bytes in the file now. Throws std::system_error when the system
    // cannot tell.
    virtual std::uint64_t size() const = 0;
    // Last modification in nanoseconds since the epoch (0 when there is
    // none). Throws std::system_error when the system cannot tell.
    virtual std::int64_t mtime() const = 0;
    // Reads up to n bytes at offset into out; returns how many were read,
    // fewer only at the end of the file. Throws std::system_error for an
    // I/O error.
    virtual std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const = 0;

    // Opens `file` for reading. Anything but a regular file is refused
    // without blocking; throws TableError naming the file.
    static std::unique_ptr<FileSource> open(const std::filesystem::path& file);
};

// What a finished scan found besides its rows.
struct ScanReport {
    std::int64_t rows = 0; // records handed out by the read that completed
    // Findings that did not stop the scan, each a message naming the file:
    // a header record count that disagrees with the data blocks. Callers
    // choose whether and how to show them.
    std::vector<std::string> warnings;
};

struct OpenOptions {
    std::string encoding; // empty: decide from the header as described above
    // How often a scan reads the table when it changed while it was read
    // (the scheduler may write to it at the same time); see Table::scan.
    int scanAttempts = 4;
    // Tables whose data blocks take at most this many bytes are read whole
    // before any row is handed out; larger ones are streamed.
    std::size_t wholeReadBytes = std::size_t{4} << 20;
    // Bytes per read while streaming (whole blocks, at least one).
    std::size_t scanChunkBytes = std::size_t{1} << 20;
    // For tests: called after each read of data blocks during a scan, with
    // the number of reads made so far in this scan (1 for the first).
    std::function<void(int reads)> afterScanRead;
    // For tests: opens the table's files (the .DB and its .MB) in place of
    // FileSource::open.
    std::function<std::unique_ptr<FileSource>(const std::filesystem::path&)> openFile;
};

class Table;

namespace detail {
// The decoding facts of one column, kept flat for the inline accessors.
struct Column {
    std::int32_t offset;
    std::int32_t size;
    FieldType type;
};
} // namespace detail

// One live record, valid only inside the scan callback.
class Row {
  public:
    // NULL: all bytes zero; for Alpha, a zero first byte (the text ends at
    // the first zero byte, so stray bytes after it do not make a value).
    bool isNull(int col) const;
    // Alpha/Memo text as Windows-1251 bytes (other types: their text form);
    // NULL gives the empty text.
    std::string text(int col) const;
    // The same text without a copy where it can be had so (Alpha in a table
    // whose code page is Windows-1251: a view of the record's bytes); else
    // made in scratch. Valid as long as the row and scratch are.
    std::string_view text(int col, std::string& scratch) const;
    // Short, Long, AutoInc, Logical (0/1), Date as days since 30 December 1899,
    // Time as milliseconds since midnight; Number, Money, Timestamp and
    // Bcd truncated toward zero; Alpha parsed as a number (TableError when it
    // is not one). NULL gives 0.
    std::int64_t integer(int col) const
    {
        if (static_cast<unsigned>(col) < static_cast<unsigned>(ncols_)) {
            const detail::Column& c = cols_[col];
            const unsigned char* p = data_ + c.offset;
            if (c.type == FieldType::Long || c.type == FieldType::AutoInc || c.type == FieldType::Time)
                return format::DecodeInt32(p);
            if (c.type == FieldType::Short)
                return format::DecodeInt16(p);
        }
        return integerSlow(col);
    }
    // Number, Money, Short, Long, AutoInc as numbers; Date and Timestamp as days
    // since 30 December 1899 (time of day as fraction); Time as seconds since
    // midnight. NULL gives 0.
    double number(int col) const
    {
        if (static_cast<unsigned>(col) < static_cast<unsigned>(ncols_)) {
            const detail::Column& c = cols_[col];
            const unsigned char* p = data_ + c.offset;
            if (c.type == FieldType::Number || c.type == FieldType::Money)
                return format::DecodeDouble(p);
            if (c.type == FieldType::Timestamp) {
                const double ms = format::DecodeDouble(p);
                return ms == 0.0 ? 0.0 : DaySerialFromParadoxMs(ms);
            }
            if (c.type == FieldType::Long || c.type == FieldType::AutoInc || c.type == FieldType::Short)
                return static_cast<double>(integer(col));
        }
        return numberSlow(col);
    }

    // The field's bytes as stored in the record.
    std::string_view raw(int col) const
    {
        if (static_cast<unsigned>(col) < static_cast<unsigned>(ncols_)) {
            const detail::Column& c = cols_[col];
            return {reinterpret_cast<const char*>(data_ + c.offset), static_cast<std::size_t>(c.size)};
        }
        return rawSlow(col);
    }
    // Alpha text without recoding (the bytes up to the first NUL); for the
    // memo family the whole value. For a caller that decodes itself.
    std::string rawText(int col) const;
    // The value of a Memo/FmtMemo/Blob/OLE/Graphic field (Graphic: the
    // picture without its 8-byte prefix), or the bytes of a Bytes field.
    // Reads the .MB when the value does not live in the record; throws
    // TableError when the .MB is missing or damaged.
    std::string blob(int col) const;
    // The modification number stored with a blob value (0 when NULL).
    int blobModification(int col) const;

  private:
    friend class Table;
    std::int64_t integerSlow(int col) const;
    double numberSlow(int col) const;
    std::string_view rawSlow(int col) const;
    const Table* table_ = nullptr;
    const unsigned char* data_ = nullptr;
    const detail::Column* cols_ = nullptr;
    int ncols_ = 0;
};

class Table {
  public:
    struct Impl; // opaque
    // Opens and validates the header; throws TableError.
    static Table open(const std::filesystem::path& file, const OpenOptions& options = {});
    // The same for a file named by UTF-8 text (support/NativePath.h).
    static Table open(const std::string& file, const OpenOptions& options = {});
    static Table open(const char* file, const OpenOptions& options = {});
    // A table held in memory (`name` is used in messages and to look for
    // nothing else), with the bytes of its .MB when `mb` is given. For tests
    // and fuzzing.
    static Table openMemory(std::string bytes, const std::string& name, const OpenOptions& options = {},
                            std::optional<std::string> mb = std::nullopt);

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();

    const std::filesystem::path& path() const;
    const std::vector<FieldInfo>& fields() const;
    // Column index by name, matched case-insensitively; throws TableError naming
    // the column and the file when it is missing.
    int column(std::string_view name) const;
    std::int64_t recordCount() const; // as the header says (see "Scanning" above)
    // The most records the data blocks in the file could hold when it was
    // opened: a bound for anything sized from recordCount() in advance.
    std::int64_t recordCapacity() const;

    int versionByte() const;              // 0x39: 3 = 3.0 ... 12 = 7.x
    int codePage() const;                 // header code page (0 for 3.x)
    const std::string& sortOrder() const; // language driver name ("" for 3.x)
    bool keyed() const;
    int blockSize() const; // bytes
    bool encrypted() const;
    std::string displayName() const; // the file name, as used in messages

    // Calls fn(const Row&) once per live record, in data-block chain order
    // (see "Scanning" above), and returns what else the scan found. Throws
    // TableError for a damaged chain (naming the block), TableReadError
    // for an I/O error, TableChangedError when a streamed table changed
    // during the scan, or when a table read whole kept changing.
    template <class Fn> ScanReport scan(Fn&& fn) const;
    // The same, but when a streamed table changed during the scan,
    // onRestart() is called and the scan starts again from the first row;
    // the caller drops whatever it gathered from the rows before. After
    // OpenOptions::scanAttempts reads in all, TableChangedError saying that
    // the table kept changing.
    template <class Fn, class Restart> ScanReport scan(Fn&& fn, Restart&& onRestart) const;

  private:
    // Walks the block chain for one scan; owns the read buffer.
    class Cursor {
      public:
        Cursor(const Table& table, bool restartable);
        ~Cursor();
        Cursor(const Cursor&) = delete;
        Cursor& operator=(const Cursor&) = delete;
        // Moves to the next block holding records: `records` points at the
        // first, `count` says how many. False at the end of the chain, or
        // when the table turned out to change (see consistent()).
        bool next();
        // After next() returned false: true when the rows handed out form
        // one state of the table. False when the table changed and a new
        // read may start (restart()); throws TableChangedError when it may
        // not, TableError for a damaged chain.
        bool consistent();
        void restart();
        // After consistent() returned true: what the completed read found.
        ScanReport report() const;

        const unsigned char* records = nullptr;
        std::uint32_t count = 0;

      private:
        struct State;
        std::unique_ptr<State> s_;
    };
    struct NoRestart {
        void operator()() const noexcept {}
    };
    template <class Fn, class Restart> ScanReport scanRows(Fn& fn, Restart* onRestart) const;

    explicit Table(std::unique_ptr<Impl> impl);
    void load();
    const detail::Column* columns() const noexcept;
    int recordSize() const noexcept;
    friend class Row;
    std::unique_ptr<Impl> impl_;
};

template <class Fn, class Restart> ScanReport Table::scanRows(Fn& fn, Restart* onRestart) const
{
    Cursor cursor(*this, onRestart != nullptr);
    Row row;
    row.table_ = this;
    row.cols_ = columns();
    row.ncols_ = static_cast<int>(fields().size());
    const std::size_t rs = static_cast<std::size_t>(recordSize());
    for (;;) {
        while (cursor.next()) {
            const unsigned char* p = cursor.records;
            for (std::uint32_t i = 0, n = cursor.count; i < n; ++i, p += rs) {
                row.data_ = p;
                fn(static_cast<const Row&>(row));
            }
        }
        if (cursor.consistent())
            return cursor.report();
        (*onRestart)(); // consistent() throws when there is no callback
        cursor.restart();
    }
}

template <class Fn> ScanReport Table::scan(Fn&& fn) const
{
    return scanRows<Fn, NoRestart>(fn, nullptr);
}

template <class Fn, class Restart> ScanReport Table::scan(Fn&& fn, Restart&& onRestart) const
{
    return scanRows(fn, &onRestart);
}

// Fast path for a loop that passes over most rows of a large table on one
// Timestamp column without decoding it: the field's 8 stored bytes read as
// one big-endian unsigned number order like the values they hold (NULL, all
// bytes zero, lowest; NaNs beyond the infinities), so a range of instants is
// a range of keys. `field` is Row::raw(col).data() of a Timestamp column.
inline std::uint64_t StoredTimestampKey(const char* field) noexcept
{
    return format::Be64(reinterpret_cast<const unsigned char*>(field));
}
// The key of a Timestamp holding `ms`, milliseconds since the start of day 0
// of the Paradox calendar (kParadoxMsOfSerialZero in support/DaySerial.h).
inline std::uint64_t TimestampKeyOfMs(double ms) noexcept
{
    return format::StoredDouble(ms);
}

// How a table's file stands, told without reading its records: its size,
// its modification time and the header's two change counters
// (kChangeCount1, kChangeCount2). Two stamps that differ mean the file was
// written between them; equal ones do not prove the contrary (a write
// within the clock's grain that keeps the size and the counters).
struct TableStamp {
    std::uint64_t size = 0;
    std::int64_t mtime = 0; // nanoseconds since the epoch
    std::uint8_t changeCount1 = 0, changeCount2 = 0;

    bool operator==(const TableStamp&) const = default;
};

// The stamp of the table file `file`; nothing when it cannot be looked at
// (missing, not a regular file, unreadable): reading it would say why.
std::optional<TableStamp> StampOf(const std::filesystem::path& file);

// The file named `name` in `folder`, matched case-insensitively on file
// systems that distinguish case ("Song.DB" finds "SONG.DB" and "song.db").
// An exact match wins. Empty folder: the current working folder.
std::optional<std::filesystem::path> FindTableFile(const std::filesystem::path& folder,
                                                   std::string_view name);
// The same for a folder named by UTF-8 text.
std::optional<std::filesystem::path> FindTableFile(const std::string& folder, std::string_view name);
std::optional<std::filesystem::path> FindTableFile(const char* folder, std::string_view name);

} // namespace velt::db
