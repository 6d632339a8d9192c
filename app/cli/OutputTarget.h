#pragma once
// Where a command's --output goes: a file, or a folder in which a new file
// is named after the period as the window names it ("Отчет ВЕЛТ за Март
// 2026.xlsx"), never replacing one. Settled before the run, so that a
// refused name costs no reading of the scheduler's tables.
#include "report/Period.h"

#include <filesystem>
#include <ostream>
#include <string>

namespace velt::cli {

struct OutputTarget {
    std::filesystem::path path; // the file to write
    bool overwrite = false;     // it may replace a regular file there (--force)
    bool inFolder = false;      // --output named a folder; the name was made here
};

// given names a folder when one is there (a symbolic link to one included)
// or when it ends in '/': the file is then UniqueReportPath(given, the
// period's file text, titleUtf8), and --force changes nothing. Otherwise it
// is the file: without force a name that is taken (even by a link that
// leads nowhere) is refused, with force only a regular file (or the one a
// link leads to) may be replaced (ReplaceTarget). velt::Error
// naming the path otherwise, or when a folder ending in '/' is not there.
OutputTarget DecideOutputTarget(const std::string& given, bool force, const Period& period,
                                const std::string& titleUtf8);

// After a successful save: the file a folder target made, told on err so
// that a script run by a timer can find it.
void TellOutputTarget(const OutputTarget& target, std::ostream& err);

} // namespace velt::cli
