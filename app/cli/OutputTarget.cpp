#include "app/cli/OutputTarget.h"

#include "output/ReportOutput.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/SafeSave.h"

namespace velt::cli {

namespace fs = std::filesystem;

OutputTarget DecideOutputTarget(const std::string& given, bool force, const Period& period,
                                const std::string& titleUtf8)
{
    OutputTarget target;
    std::error_code ec;
    const bool slash = !given.empty() && given.back() == '/';
    if (slash || fs::is_directory(PathFromUtf8(given), ec)) {
        const fs::file_status st = fs::status(PathFromUtf8(given), ec);
        if (!fs::is_directory(st))
            throw Error("the output folder " + given +
                        (fs::exists(st) ? " is not a folder" : " does not exist"));
        target.path =
            output::UniqueReportPath(PathFromUtf8(given), output::PeriodFileText(period), titleUtf8);
        // The name was taken by making an empty file, readable by its owner
        // alone; the workbook is made new under it instead, with the
        // permissions the umask gives, and never replaces a file that took
        // the name meanwhile (the save refuses then). Nothing is left under
        // the name when the run fails before the save.
        fs::remove(target.path, ec);
        target.inFolder = true;
        return target;
    }
    target.path = PathFromUtf8(given);
    target.overwrite = force;
    if (!force && fs::exists(fs::symlink_status(PathFromUtf8(given), ec)))
        throw Error(given + " already exists (use --force to replace it)");
    if (force)
        ReplaceTarget(PathFromUtf8(given));
    return target;
}

void TellOutputTarget(const OutputTarget& target, std::ostream& err)
{
    if (target.inFolder)
        err << "velt-report: written to " << Utf8FromPath(target.path) << "\n";
}

} // namespace velt::cli
