// velt-report paths: where this user's settings file, association table and
// report template are, in lines a user can paste into a request for help.
#include "app/cli/Cli.h"

#include "app/core/FilePlaces.h"
#include "app/core/IniFile.h"
#include "app/core/ReportForm.h"

#include "support/NativePath.h"
#include <filesystem>
#include <ostream>
#include <string>

namespace velt::cli {

namespace {

namespace fs = std::filesystem;

// Gives the line shown after "copy:" for each way the program's files can be placed; each case
// returns a whole phrase, so the output reads the same for every kind.
const char* KindText(PlaceKind kind)
{
    switch (kind) {
    case PlaceKind::Portable:
        return "portable (the files next to the program)";
    case PlaceKind::Installed:
        return "installed (the files in the user's folders)";
    case PlaceKind::ReadOnly:
        return "in a folder it cannot write (the files in the user's folders)";
    }
    // Reached only for a value outside the three cases above, and then the "copy:" line ends with
    // no description.
    return "";
}

// Appends the reason in brackets when the file is absent, so that a pasted line shows at once
// which file is not there.
std::string Marked(const std::string& path, const char* whenMissing)
{
    std::error_code ec;
    // With the error_code overload, a failed check counts as missing and does not throw.
    return fs::exists(PathFromUtf8(path), ec) ? path : path + " (" + whenMissing + ")";
}

} // namespace

int RunPaths(const Args& args, std::ostream& out, std::ostream& err)
{
    // Any argument is a usage error, which exits with 2, as the other sub-commands do.
    if (!args.empty()) {
        err << "velt-report paths: takes no arguments, not \"" << args.front()
            << "\"\nUsage: velt-report paths\n";
        return 2;
    }
    const FilePlaces places = DecidePlaces(PlaceEnvironment::Current());
    // The window takes the template named in the settings file.
    const std::string shape =
        IniFile::Load(places.settingsFile).readString(kSettingSection, kShapeKey, kDefaultShape);

    // VELT_VERSION is joined to the literal at compile time, so it must expand to a string
    // literal.
    std::string text = "velt-report " VELT_VERSION "\n";
    text += "program: " + places.programPath + "\n";
    text += std::string("copy: ") + KindText(places.kind) + "\n";
    text += "settings: " + Marked(places.settingsFile, "not made yet") + "\n";
    text += "associations: " + Marked(places.associationTable, "not made yet") + "\n";
    // The template path depends on the shape read from the settings file above, or on
    // kDefaultShape when the settings give none.
    text += "template: " + Marked(places.TemplateFile(shape), "missing") + "\n";
    std::string folders;
    // The folders are joined in the order they are searched, so "A" and "B" print as "A, then B".
    // An empty list leaves the line with no value after the colon.
    for (const std::string& f : places.templateFolders)
        folders += (folders.empty() ? "" : ", then ") + f;
    text += "template folders: " + folders + "\n";
    for (const UnusedFile& u : places.unused)
        text += "warning: " + UnusedFileText(u) + "\n";
    // Exits with 0 only when all the text reached the output; otherwise WriteAndCheck reports the
    // failure on err and the command exits with 1.
    return WriteAndCheck(out, text, err) ? 0 : 1;
}

} // namespace velt::cli
