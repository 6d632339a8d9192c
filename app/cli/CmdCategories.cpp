// The sub-command "categories": the scheduler's categories as the window
// lists them.
#include "app/cli/Cli.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOptions.h"
#include "classify/Classification.h"
#include "support/Text.h"

#include <ostream>
#include <string>

namespace velt::cli {

int RunCategories(const Args& args, std::ostream& out, std::ostream& err)
{
    std::string folder;
    try {
        // One option with a value, --folder, and no flags; ParseArgs throws UsageError for a wrong
        // word.
        CommandLine cl({"--folder"}, {});
        ParseArgs(cl, args);
        if (cl.values("--folder").empty())
            throw UsageError{"--folder DIR is required"};
        // When --folder is given more than once, the last value is used.
        folder = cl.last("--folder");
    } catch (const UsageError& e) {
        err << "velt-report categories: " << e.text << "\nUsage: velt-report categories --folder DIR\n";
        return 2;
    }

    CategoryTable(folder);
    std::string text;
    // One line per category: its ID, a tab, and its name converted from Windows-1251 to UTF-8.
    for (const TCategoryEntry& c : SchedulerCategories(folder))
        text += std::to_string(c.CategoryID) + '\t' + Cp1251ToUtf8(c.CatName.view()) + '\n';
    // The whole listing is written at once; exit code 1 when it did not arrive.
    return WriteAndCheck(out, text, err) ? 0 : 1;
}

} // namespace velt::cli
