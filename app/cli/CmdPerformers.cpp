// The sub-command "performers": the performers as the window's lists show
// them, and with a period their plays as the report counts them.
#include "app/cli/Cli.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOptions.h"
#include "classify/AssociationStore.h"
#include "classify/Classification.h"
#include "report/ReportRun.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velt::cli {

namespace {

namespace fs = std::filesystem;

const char* const kPerformersUsage =
    "Usage: velt-report performers --folder DIR [--associations FILE]\n"
    "         [PERIOD (--category ID)... | --all-categories] [--group undefined|domestic|foreign]\n"
    "       PERIOD as for the report: --month M --year Y, --quarter Q --year Y, --year Y,\n"
    "               --from YYYY-MM-DD --to YYYY-MM-DD, or one relative to today:\n"
    "               --previous-month, --previous-quarter, --previous-year,\n"
    "               --this-month, --this-quarter, --this-year\n";

// What "performers" was asked to do, its command line checked.
struct PerformersOptions {
    std::string folder;
    std::string associations;  // empty: the user's table (FilePlaces)
    bool withPeriod = false;   // only performers with plays in the period, and their plays
    Period period;             // with a period: its days
    CategoryChoice categories; // and the categories whose plays count
    std::optional<int> group;  // only the performers of this group
};

PerformersOptions ParsePerformersOptions(const Args& args)
{
    CommandLine cl({"--folder", "--associations"}, {});
    AddPeriodOptions(cl);
    AddCategoryOptions(cl);
    cl.addValued({"--group"});
    ParseArgs(cl, args);
    PerformersOptions o;
    if (cl.values("--folder").empty())
        throw UsageError{"--folder DIR is required"};
    o.folder = cl.last("--folder");
    o.associations = cl.last("--associations");
    o.categories = CategoryOptions(cl);
    if (!cl.values("--group").empty()) {
        const std::string g = cl.last("--group");
        if (g == "undefined")
            o.group = kGroupUndefined;
        else if (g == "domestic")
            o.group = kGroupDomestic;
        else if (g == "foreign")
            o.group = kGroupForeign;
        else
            throw UsageError{"--group must be undefined, domestic or foreign, not \"" + g + "\""};
    }
    o.withPeriod = PeriodGiven(cl);
    if (!o.withPeriod) {
        if (o.categories.given())
            throw UsageError{std::string(o.categories.all ? "--all-categories" : "--category") +
                             " needs a period: the plays of which days? (" + kPeriodForms + ")"};
        return o;
    }
    o.period = PeriodOptions(cl);
    if (o.categories.all == !o.categories.ids.empty())
        throw UsageError{"with a period, give either --category ID (one or more) or --all-categories"};
    return o;
}

} // namespace

int RunPerformers(const Args& args, std::ostream& out, std::ostream& err)
{
    PerformersOptions o;
    try {
        o = ParsePerformersOptions(args);
    } catch (const UsageError& e) {
        err << "velt-report performers: " << e.text << "\n" << kPerformersUsage;
        return 2;
    }
    const fs::path songTable = SchedulerTable(o.folder, "Song.DB");
    std::optional<std::vector<PerformerPlays>> plays;
    std::vector<std::int32_t> categoryIds;
    if (o.withPeriod) {
        // The categories chosen, in the order the window's check list holds them.
        const fs::path categoryTable = CategoryTable(o.folder);
        categoryIds = ChosenCategoryIDs(o.folder, o.categories, SchedulerCategories(o.folder), categoryTable);
    }
    const std::vector<TAccEntry> base = LoadAssociations(o.associations, err);
    const Names artists = ArtistCache().Read(songTable);
    if (o.withPeriod) {
        ReportInputs in;
        in.folder = o.folder;
        in.period = o.period;
        in.categoryIds = std::move(categoryIds);
        plays = CountPerformerPlays(in);
    }

    // One line per performer as the lists hold them: in their order, each
    // with its group and, for a period, its plays (only those with plays).
    std::string text;
    const Name64* previous = nullptr;
    for (const Name64& name : artists) {
        // Names that differ only past the 64 characters kept are the same
        // cut name, whose plays are those of both: with plays, it is printed
        // once, as the window's on-air list shows it.
        const bool repeated = previous && previous->view() == name.view();
        previous = &name;
        if (plays && repeated)
            continue;
        const int group = Get_Artist_ACCGroup(base, name.view());
        if (o.group && group != *o.group)
            continue;
        std::int64_t n = 0;
        if (plays) {
            const auto it = std::lower_bound(
                plays->begin(), plays->end(), name.view(),
                [](const PerformerPlays& p, std::string_view v) { return CompareBytes(p.name, v) < 0; });
            if (it == plays->end() || it->name != name.view())
                continue;
            n = it->plays;
        }
        text += EscapeNameField(Cp1251ToUtf8(name.view()));
        text += '\t';
        text += std::to_string(group);
        if (plays) {
            text += '\t';
            text += std::to_string(n);
        }
        text += '\n';
    }
    return WriteAndCheck(out, text, err) ? 0 : 1;
}

} // namespace velt::cli
