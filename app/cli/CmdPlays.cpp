// The sub-command "plays": every play of the period from the chosen
// categories, in the order of its time of play, as the report counts them;
// printed as a table, CSV or JSON, or written as a workbook.
#include "app/cli/Cli.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOptions.h"
#include "app/cli/OutputTarget.h"
#include "app/cli/PlaysText.h"
#include "classify/Classification.h"
#include "output/PlaysWorkbook.h"
#include "output/ReportOutput.h"
#include "report/PlayList.h"
#include "report/ReportRun.h"
#include "support/Error.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velt::cli {

namespace {

namespace fs = std::filesystem;

// Printed after every usage error, below its reason, so the user sees all the forms the command
// accepts.
const char* const kPlaysUsage =
    "Usage: velt-report plays --folder DIR PERIOD (--category ID)... | --all-categories\n"
    "         [--associations FILE] [--group domestic|foreign|undefined|unknown]...\n"
    "         [--csv | --json | --output FILE.xlsx|DIR [--force]]\n";

// The command line of "plays" after ParsePlaysOptions has checked it.
struct PlaysOptions {
    std::string folder;
    Period period;
    CategoryChoice categories;
    std::string associations;
    // Without --group, every group is listed.
    PlayGroups groups = kAllPlayGroups;
    PlaysFormat format = PlaysFormat::Text;
    std::string output; // the workbook, or the folder it goes to; empty: none
    bool force = false;
};

// Throws UsageError with the reason, which RunPlays turns into exit code 2. The first list names
// the options that take values, the second the flags.
PlaysOptions ParsePlaysOptions(const Args& args)
{
    CommandLine cl({"--folder", "--associations", "--group", "--output"}, {"--csv", "--json", "--force"});
    AddPeriodOptions(cl);
    AddCategoryOptions(cl);
    ParseArgs(cl, args);
    PlaysOptions o;
    if (cl.values("--folder").empty())
        throw UsageError{"--folder DIR is required"};
    o.folder = cl.last("--folder");
    o.associations = cl.last("--associations");
    o.period = PeriodOptions(cl);
    o.categories = CategoryOptions(cl);
    // At least one of --category and --all-categories must be given, because the plays have to be
    // limited to a set of categories.
    if (!o.categories.given())
        throw UsageError{"give either --category ID (one or more) or --all-categories"};
    if (!cl.values("--group").empty()) {
        // A --group clears the default, and each --group then adds its own group, so "--group
        // domestic --group unknown" sets only entries 0 and 3.
        o.groups = {};
        for (const std::string& g : cl.values("--group")) {
            // The order of these names gives each one its index in PlayGroups, so they must stay
            // in the same order as kPlayGroups counts them.
            const char* const names[kPlayGroups] = {"domestic", "foreign", "undefined", "unknown"};
            bool known = false;
            // Each name is compared with all four, and known records whether any of them matched.
            for (std::size_t k = 0; k < kPlayGroups; ++k)
                if (g == names[k])
                    o.groups[k] = known = true;
            if (!known)
                throw UsageError{"--group must be domestic, foreign, undefined or unknown, not \"" + g +
                                 "\""};
        }
    }
    o.output = cl.last("--output");
    o.force = cl.flag("--force");
    // Each output form counts as 1, so "--csv --output x.xlsx" gives 2 and is refused. When none
    // is given, the format stays Text.
    const int forms = int(cl.flag("--csv")) + int(cl.flag("--json")) + int(!o.output.empty());
    if (forms > 1)
        throw UsageError{"give one of --csv, --json and --output"};
    if (cl.flag("--csv"))
        o.format = PlaysFormat::Csv;
    if (cl.flag("--json"))
        o.format = PlaysFormat::Json;
    // --force only decides whether a workbook may replace a file, so without --output it has
    // nothing to act on.
    if (o.force && o.output.empty())
        throw UsageError{"--force only applies to --output"};
    return o;
}

} // namespace

int RunPlays(const Args& args, std::ostream& out, std::ostream& err)
{
    PlaysOptions o;
    try {
        // A usage error prints the reason and the usage text and exits with 2, before any table is
        // read.
        o = ParsePlaysOptions(args);
    } catch (const UsageError& e) {
        err << "velt-report plays: " << e.text << "\n" << kPlaysUsage;
        return 2;
    }
    // The workbook's place is settled before the log is read, which may take a while.
    std::optional<OutputTarget> target;
    if (!o.output.empty())
        target = DecideOutputTarget(o.output, o.force, o.period, output::kPlaysSheetName);

    const fs::path categoryTable = CategoryTable(o.folder);
    SchedulerTable(o.folder, "Song.DB");
    StreamMessages messages(err);
    const std::vector<TCategoryEntry> categories = SchedulerCategories(o.folder);
    std::vector<std::int32_t> categoryIds =
        ChosenCategoryIDs(o.folder, o.categories, categories, categoryTable);
    const std::vector<TAccEntry> base = LoadAssociations(o.associations, err);
    // The index is built once, and every name lookup during the scan goes through it.
    const AccIndex index(base);

    ReportInputs in;
    in.folder = o.folder;
    in.period = o.period;
    in.categoryIds = std::move(categoryIds);
    // The lambda holds a reference to index, which stays alive in this scope until ListPlays
    // returns.
    in.groupOf = [&index](std::string_view name) { return index.group(name); };
    in.messages = &messages;
    const std::optional<PlayList> plays = ListPlays(in, categories, o.groups);
    // ListPlays has already told its reason through messages, so the command only sets the exit
    // code.
    if (!plays)
        return 1;

    if (target) {
        // Whether an existing file may be replaced was decided by DecideOutputTarget, before the
        // log was read.
        output::MakePlaysWorkbook(*plays, o.folder)->save(target->path, target->overwrite);
        TellOutputTarget(*target, err);
        return 0;
    }
    std::string why;
    // The list is written in pieces as it is produced. If a write fails, why holds the reason when
    // WriteOutput gave one, and the command exits with 1.
    if (!WritePlays(*plays, o.format, [&](std::string_view piece) { return WriteOutput(out, piece, why); })) {
        err << "velt-report: the play list could not be written to the standard output"
            << (why.empty() ? std::string() : " (" + why + ")") << "\n";
        return 1;
    }
    return 0;
}

} // namespace velt::cli
