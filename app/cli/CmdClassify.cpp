// velt-report classify: the performer classification as TSV, for backups,
// review and bulk changes without the window.
#include "app/cli/Cli.h"
#include "app/cli/CommandLine.h"
#include "classify/AssociationStore.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/ReadOnlyFile.h"
#include "support/Text.h"

#include <filesystem>
#include <ostream>

namespace velt::cli {

namespace {

// Makes sure the association table at `path` exists as an SQLite table
// (creating it, or converting an old-format one, as the window does).
void PrepareStore(const std::string& path, bool create, std::ostream& err)
{
    // The error_code keeps is_directory from throwing; a path that cannot be examined goes on to
    // ProbeAccFile.
    std::error_code ec;
    if (std::filesystem::is_directory(PathFromUtf8(path), ec))
        throw StoreError("Association table " + path + ": it is a folder, not a file");
    switch (const AccFileKind kind = ProbeAccFile(path)) {
    case AccFileKind::Missing:
        // Only export passes create=false, so export refuses a missing or empty table while import
        // creates it.
        if (!create)
            throw StoreError("Association table " + path + ": the file does not exist");
        CreateAccTable(path);
        break;
    case AccFileKind::Empty:
        if (!create)
            throw StoreError("Association table " + path + ": the file is empty (it holds no table yet)");
        CreateAccTable(path);
        break;
    // An old-format table is converted even for an export, and the message goes to err so that the
    // exported TSV on `out` stays clean.
    case AccFileKind::Paradox: {
        const auto r = ImportParadoxAccTable(path);
        err << "velt-report: converted the old-format association table " << path << " (" << r.rows
            << " rows); the old file is kept as " << r.backupPath << "\n";
        break;
    }
    case AccFileKind::Sqlite:
        break;
    case AccFileKind::Unreadable:
    case AccFileKind::Unknown:
        // A table that cannot be read, or is of no known kind, is handed to RefuseAccFile with the
        // kind found.
        RefuseAccFile(path, kind);
    }
}

// The whole file through plain reads, so that every failure has its own
// cause (a folder, no permission, an I/O error) instead of a stream's.
// Pipes and /dev/stdin are read as well as regular files.
std::string ReadTsvFile(const std::string& file)
{
    try {
        return ReadWholeInput(PathFromUtf8(file));
    } catch (const ReadOnlyFileError& e) {
        // A folder gets its own message; any other open failure carries its cause in English.
        if (e.kind() == ReadOnlyFileError::Kind::Folder)
            throw Error(file + ": is a folder, not a TSV file");
        throw Error(file + ": cannot open the file (" + e.cause().text(ErrorLanguage::English) + ")");
    } catch (const std::system_error& e) {
        throw Error(file + ": cannot read the file (" +
                    SystemErrorCause(e.code()).text(ErrorLanguage::English) + ")");
    }
}

// Parses a TSV of "name<TAB>group" lines (UTF-8). Every line is checked
// before anything is written.
std::vector<AccChange> ParseTsv(const std::string& file)
{
    const std::string bytes = ReadTsvFile(file);
    std::string_view text(bytes);
    // A leading UTF-8 byte order mark is dropped before the check for UTF-8.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (!IsValidUtf8(text))
        throw Error(file + ": the file is not UTF-8 text");

    std::vector<AccChange> changes;
    std::size_t pos = 0;
    int lineNo = 0;
    // Lines are split on '\n', and a last line without one is still read; blank lines are counted
    // too, so the line numbers in messages match the file.
    while (pos < text.size()) {
        const auto nl = text.find('\n', pos);
        std::string_view line =
            text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const std::string where = file + ", line " + std::to_string(lineNo) + ": ";
        // The last tab splits the line, so a raw tab in the name leaves one in `field`:
        // "a<TAB>b<TAB>1" is refused with the message about tabs instead of a bad group.
        const auto tab = line.rfind('\t');
        if (tab == std::string_view::npos)
            throw Error(where + "expected a name, a tab and a group (0, 1 or -1)");
        const std::string_view field = line.substr(0, tab);
        const std::string_view group = line.substr(tab + 1);
        if (field.empty())
            throw Error(where + "the performer name is empty");
        if (field.find('\t') != std::string_view::npos)
            throw Error(where + "the performer name holds a tab (written \\t in the file)");
        // Unescaping comes after the checks on tabs, so "\t" written in the file becomes a real
        // tab in the name.
        const std::string unescaped = UnescapeNameField(field);
        const std::string_view name = unescaped;
        int g;
        // Only the exact texts "0", "1" and "-1" are accepted; "+1", "01" and " 1" are refused.
        if (group == "0")
            g = 0;
        else if (group == "1")
            g = 1;
        else if (group == "-1")
            g = -1;
        else
            throw Error(where + "the group \"" + std::string(group) + "\" is not 0, 1 or -1");
        // Checked on the unescaped name, since it is stored in Windows-1251; the message shows the
        // character and its code point.
        if (const auto bad = FirstCharOutside1251(name)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*bad));
            std::string shown;
            AppendUtf8(shown, *bad);
            throw Error(where + "the performer name holds the character " + shown + " (" + code +
                        "), which Windows-1251 cannot hold");
        }
        changes.push_back({Utf8ToCp1251(name), g});
    }
    return changes;
}

void PrintUsage(std::ostream& err)
{
    err << "usage: velt-report classify [--associations FILE] (--export | --import FILE)\n";
}

std::string Describe(const ArgError& e)
{
    switch (e.kind) {
    case ArgError::Unknown:
        return "unknown option \"" + e.arg + "\"";
    case ArgError::NoValue:
        return e.arg + " needs a file name";
    case ArgError::EmptyValue:
        // An empty --associations would quietly mean the table next to the
        // program.
        return e.arg + " needs a file name, not an empty text";
    case ArgError::Invalid:
        break;
    }
    // For an invalid value the error's own text is returned as it is.
    return e.arg;
}

} // namespace

int RunClassify(const Args& args, std::ostream& out, std::ostream& err)
{
    CommandLine cl({"--associations", "--import"}, {"--export"});
    try {
        cl.parse(args);
    } catch (const ArgError& e) {
        err << "velt-report classify: " << Describe(e) << "\n";
        PrintUsage(err);
        return 2;
    }
    const bool doExport = cl.flag("--export");
    const bool doImport = !cl.values("--import").empty();
    // Both --export and --import, or neither, is a usage error with exit code 2.
    if (doExport == doImport) {
        PrintUsage(err);
        return 2;
    }
    const std::string importFile = cl.last("--import");
    std::string assoc = cl.last("--associations");

    try {
        // Only without --associations is the user's own table used; for an import its folder is
        // made as well, since an export refuses a missing table anyway.
        if (assoc.empty()) {
            const FilePlaces places = CommandPlaces(UnusedFile::Kind::Associations, err);
            assoc = places.associationTable;
            if (doImport)
                places.MakeAssociationFolder();
        }
        if (doExport) {
            PrepareStore(assoc, false, err);
            std::string text;
            for (const auto& e : LoadAccTable(assoc))
                if (e.FValue != kGroupUndefined) // a stored -1 stands for no row
                    text += EscapeNameField(Cp1251ToUtf8(e.FName.view())) + '\t' + std::to_string(e.FValue) +
                            '\n';
            return WriteAndCheck(out, text, err) ? 0 : 1;
        }
        // The whole TSV is read and checked before the table is prepared, so a bad file leaves the
        // table as it was and creates none.
        const auto changes = ParseTsv(importFile);
        PrepareStore(assoc, true, err);
        ApplyAccChanges(assoc, changes);
        const std::string done = "Applied " + std::to_string(changes.size()) + " entries to " + assoc + "\n";
        return WriteAndCheck(out, done, err) ? 0 : 1;
    } catch (const std::exception& e) {
        err << "velt-report classify: " << e.what() << "\n";
        return 1;
    }
}

} // namespace velt::cli
