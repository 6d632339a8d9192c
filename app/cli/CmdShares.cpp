// The sub-command "shares": the domestic share on air for a period, per day
// and per window of the day, with a target, counted by the report's own
// scan of the play log.
#include "app/cli/Cli.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOptions.h"
#include "app/core/AirShareChoice.h"
#include "app/core/AirShareTables.h"
#include "classify/Classification.h"
#include "report/AirShareCount.h"
#include "support/Error.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velt::cli {

namespace {

// Exit code 3 is kept apart from 1 (failure) and 2 (usage), so a script can tell a missed target
// from an error.
const char* const kSharesUsage =
    "Usage: velt-report shares --folder DIR PERIOD (--category ID)... | --all-categories\n"
    "         [--associations FILE] [--window HH:MM-HH:MM]...\n"
    "         [--target PCT [--by plays|time] [--per period|day|window]] [--json | --csv]\n"
    "       PERIOD as for the report. Exit code 3 when the target is missed.\n";

// Exit code of a run whose target is missed somewhere.
constexpr int kTargetMissed = 3;

// The command line of "shares" after ParseSharesOptions has checked it.
struct SharesOptions {
    std::string folder;
    std::string associations; // empty: the user's table (FilePlaces)
    Period period;
    CategoryChoice categories;
    std::vector<DayWindow> windows;
    std::optional<ShareTarget> target;
    // At most one of these is set. With neither, the output is a text table.
    bool json = false, csv = false;
};

// Throws UsageError. Every option is checked here, before any table is read, so a bad command line
// fails fast.
SharesOptions ParseSharesOptions(const Args& args)
{
    CommandLine cl({"--folder", "--associations", "--window", "--target", "--by", "--per"},
                   {"--json", "--csv"});
    AddPeriodOptions(cl);
    AddCategoryOptions(cl);
    ParseArgs(cl, args);
    SharesOptions o;
    if (cl.values("--folder").empty())
        throw UsageError{"--folder DIR is required"};
    o.folder = cl.last("--folder");
    o.associations = cl.last("--associations");
    o.period = PeriodOptions(cl);
    o.categories = CategoryOptions(cl);
    // The condition holds when both forms are given or neither is, for example --all-categories
    // with --category 5, or no category option at all, so exactly one form is required.
    if (o.categories.all == !o.categories.ids.empty())
        throw UsageError{"give either --category ID (one or more) or --all-categories"};
    // Each --window is parsed in the order given. A RangeError from the parser becomes a usage
    // error that names the option.
    for (const std::string& text : cl.values("--window")) {
        try {
            o.windows.push_back(ParseDayWindow(text));
        } catch (const RangeError& e) {
            throw UsageError{std::string("--window: ") + e.what()};
        }
    }
    // The count is checked only after every window has parsed, so a malformed window is reported
    // first.
    if (o.windows.size() > kMaxDayWindows)
        throw UsageError{"at most " + std::to_string(kMaxDayWindows) + " --window options can be given"};
    o.json = cl.flag("--json");
    o.csv = cl.flag("--csv");
    if (o.json && o.csv)
        throw UsageError{"--json and --csv cannot be combined: give one of them"};
    // --by and --per only shape a target, so giving either without --target is refused rather than
    // ignored.
    const bool target = !cl.values("--target").empty();
    if (!target) {
        for (const char* option : {"--by", "--per"})
            if (!cl.values(option).empty())
                throw UsageError{std::string(option) + " only applies to --target PCT"};
        return o;
    }
    ShareTarget t;
    // ParsePercent returns nothing for any text it does not accept. The message names 35 and 37.5
    // as forms it takes.
    const std::optional<std::int32_t> tenths = ParsePercent(cl.last("--target"));
    if (!tenths)
        throw UsageError{
            "--target needs a percent from 0 to 100 with at most one decimal (such as 35 or 37.5), "
            "not \"" +
            cl.last("--target") + "\""};
    t.tenths = *tenths;
    // When --by or --per is absent, the ShareTarget keeps its own default for that field.
    if (!cl.values("--by").empty()) {
        const std::optional<ShareBasis> by = ParseShareBasis(cl.last("--by"));
        if (!by)
            throw UsageError{"--by must be plays or time, not \"" + cl.last("--by") + "\""};
        t.by = *by;
    }
    if (!cl.values("--per").empty()) {
        const std::optional<TargetPer> per = ParseTargetPer(cl.last("--per"));
        if (!per)
            throw UsageError{"--per must be period, day or window, not \"" + cl.last("--per") + "\""};
        t.per = *per;
    }
    // A target per window cannot be judged without at least one window to judge it in.
    if (t.per == TargetPer::Window && o.windows.empty())
        throw UsageError{"--per window needs at least one --window HH:MM-HH:MM"};
    o.target = t;
    return o;
}

// Reads the categories and the associations, counts the shares, prints them in the chosen form,
// and turns the judged target into the exit code.
int ProduceShares(const SharesOptions& o, std::ostream& out, std::ostream& err)
{
    StreamMessages messages(err);
    const std::filesystem::path categoryTable = CategoryTable(o.folder);
    std::vector<std::int32_t> categoryIds =
        ChosenCategoryIDs(o.folder, o.categories, SchedulerCategories(o.folder), categoryTable);
    const std::vector<TAccEntry> base = LoadAssociations(o.associations, err);
    // Built once, from the base loaded above; the groupOf lambda refers to it for the whole count.
    const AccIndex index(base);
    ReportInputs in;
    in.folder = o.folder;
    in.period = o.period;
    in.categoryIds = std::move(categoryIds);
    in.groupOf = [&index](std::string_view name) { return index.group(name); };
    in.messages = &messages;
    const std::optional<AirShares> shares = CountAirShares(in, o.windows);
    if (!shares)
        return 1; // Song.DB missing: the warning has been told
    std::optional<JudgedTarget> judged;
    // The target is judged only when one was given; otherwise judged stays empty, and the output
    // shows no target.
    if (o.target)
        judged = JudgedTarget{*o.target, CheckTarget(*shares, *o.target)};
    const std::string text = o.json  ? AirShareJson(*shares, judged)
                             : o.csv ? AirShareCsv(*shares, judged)
                                     : AirShareTextTable(*shares, judged);
    // A write failure exits with 1, even when the target was also missed.
    if (!WriteAndCheck(out, text, err))
        return 1;
    // Returns 3 only when a target was given and at least one place misses it. Without --target, a
    // successful run always exits with 0.
    return judged && !judged->misses().empty() ? kTargetMissed : 0;
}

} // namespace

// Parses the options first, so a usage error exits with 2 without reading any table.
int RunShares(const Args& args, std::ostream& out, std::ostream& err)
{
    SharesOptions options;
    try {
        options = ParseSharesOptions(args);
    } catch (const UsageError& e) {
        err << "velt-report shares: " << e.text << "\n" << kSharesUsage;
        return 2;
    }
    return ProduceShares(options, out, err);
}

} // namespace velt::cli
