#pragma once
// Where the program's own files live: the settings file, the association
// table and the report template. One decision, taken from the program's real
// location and the user's environment, serves the window and every command.
//
// - A portable copy keeps its settings file and association table next to
//   the program, named after it (velt-report.ini, velt-report.db), and its
//   template there too. A copy is portable when its folder can be written
//   and either already holds one of those files or is no installed layout.
// - An installed copy (the program in a bin/ folder with ../share/velt-report
//   beside it, under any prefix) keeps the settings in
//   $XDG_CONFIG_HOME/velt-report/velt-report.ini and the table in
//   $XDG_DATA_HOME/velt-report/velt-report.db, and takes a template first
//   from $XDG_DATA_HOME/velt-report, then from the installed share folder.
// - A copy in a folder it cannot write, not installed, uses the same user
//   folders and takes a template from the user's folder, then its own.
//
// A settings file or association table found in the place not chosen is
// reported (UnusedFile), never passed over in silence. Paths are UTF-8.
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace velt {

inline constexpr const char* kAppFolderName = "velt-report";
inline constexpr const char* kSettingsFileName = "velt-report.ini";
inline constexpr const char* kAssociationFileName = "velt-report.db";
// On Windows the window is a program of its own beside the command line's
// (velt-report.exe); a portable copy's files are named after the command
// line's program for both, so that they keep one settings file and one
// association table.
inline constexpr const char* kWindowProgramFile = "velt-report-window.exe";
inline constexpr const char* kCommandProgramFile = "velt-report.exe";

// What the decision looks at.
struct PlaceEnvironment {
    std::string programPath;   // the running program's file, symbolic links resolved
    std::string xdgConfigHome; // $XDG_CONFIG_HOME as set; empty or relative: not set
    std::string xdgDataHome;   // $XDG_DATA_HOME likewise
    std::string home;          // the user's home folder; empty when unknown
    // Windows: the user's %APPDATA% (the settings and the association table
    // go to velt-report below it), and the folders programs are installed
    // in (Program Files); empty elsewhere.
    std::string appData;
    std::vector<std::string> programFolders;
    // True when the user may create files in this existing folder.
    std::function<bool(const std::string& folder)> writable;

    // The running program and this process's environment ($HOME, or the
    // password database's entry when it is unset).
    static PlaceEnvironment Current();
};

enum class PlaceKind {
    Portable,  // next to the program
    Installed, // the user's folders; the template from share/velt-report
    ReadOnly,  // the user's folders; the template from the program's folder
};

// A settings file or association table that exists where the decision does
// not look, and the one used instead.
struct UnusedFile {
    enum class Kind { Settings, Associations };
    enum class Why {
        Installed,      // next to an installed program
        FolderReadOnly, // next to a program whose folder cannot be written
        PortableCopy,   // in the user's folder, while the program keeps its own
    };
    Kind kind;
    Why why;
    std::string unused;
    std::string used;
};

struct FilePlaces {
    PlaceKind kind = PlaceKind::Portable;
    std::string programPath;
    std::string settingsFile;
    std::string associationTable;
    // Searched in this order for a template named without an absolute path.
    std::vector<std::string> templateFolders;
    std::vector<UnusedFile> unused;

    // The folder a template of this name is taken from: the first that holds
    // it, or the last when none does (so that an error names the place it
    // belongs in). Empty for an absolute name.
    std::string TemplateFolder(const std::string& name) const;
    // The template file that `name` stands for.
    std::string TemplateFile(const std::string& name) const;

    // Make the folder of the settings file or of the association table, with
    // any missing parents (mode 0700, as the user's folders are). Throw
    // SettingsError or StoreError naming the folder when that fails. A
    // portable copy's files lie in the program's own folder: nothing is made.
    void MakeSettingsFolder() const;
    void MakeAssociationFolder() const;
};

// The places of a portable copy at `programPath`, looking at nothing.
FilePlaces PortablePlaces(const std::string& programPath);

// The decision. Throws SettingsError when the user's folders are needed and
// neither their variables nor the home folder give an absolute path.
FilePlaces DecidePlaces(const PlaceEnvironment& env);

// The running program's own file, symbolic links resolved (/proc/self/exe),
// however long: neither the name it was started by nor the current folder.
// Empty, with the reason in `why`, when the system does not tell.
std::string ReadRunningProgramPath(std::string& why);

// The same, "velt-report" when the system does not tell (the places of the
// program's files are then the user's folders). Never a base for finding
// code to run: the window's module is looked up from ReadRunningProgramPath.
std::string RunningProgramPath();

// The target of the symbolic link `link`, whatever its length.
std::string ReadLinkWhole(const std::string& link, std::error_code& ec);

// A sentence about an unused file, in English (the command line) or in
// Russian (the window).
std::string UnusedFileText(const UnusedFile& u);
std::string UnusedFileTextRu(const UnusedFile& u);

} // namespace velt
