// The sub-command "report": the report run of the report button without a
// window.
#include "app/cli/Cli.h"

#include "app/cli/CommandLine.h"
#include "app/cli/CommandOptions.h"
#include "app/cli/OutputTarget.h"
#include "app/core/ReportForm.h"
#include "classify/AssociationStore.h"
#include "classify/Classification.h"
#include "excel/FileSink.h"
#include "excel/Package.h"
#include "excel/Workbook.h"
#include "output/ReportOutput.h"
#include "report/Period.h"
#include "report/ReportRun.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/JsonString.h"
#include "support/NativePath.h"
#include "support/Parallel.h"
#include "support/SafeSave.h"
#include "support/Text.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velt::cli {

namespace {

namespace fs = std::filesystem;

// What "report" was asked to do, its command line checked.
struct ReportOptions {
    std::string folder;
    Period period;
    CategoryChoice categories;
    std::string associations; // empty: the user's table (FilePlaces)
    std::string templateName; // as given; empty: the default template
    std::string output;       // the workbook to write; empty: none
    bool force = false;       // --output may replace a regular file
    bool json = false;        // print the tables, not only the totals
};

const char* const kReportUsage =
    "Usage: velt-report report --folder DIR PERIOD (--category ID)... | --all-categories\n"
    "         [--associations FILE] [--output FILE.xlsx|DIR [--template FILE] [--force]] [--json]\n"
    "       PERIOD: --month 1..12 --year YYYY | --quarter 1..4 --year YYYY | --year YYYY\n"
    "               | --from YYYY-MM-DD --to YYYY-MM-DD (both days included)\n"
    "               | --previous-month | --previous-quarter | --previous-year\n"
    "               | --this-month | --this-quarter | --this-year (by today's date)\n";

// A relative --template is taken from the current folder first, as any
// command-line tool takes a file; a bare name that is not there is looked up
// in the template folders (FilePlaces), as the window's file box does.
std::string TemplateFor(const std::string& given)
{
    if (given.empty())
        return std::string(kDefaultShape);
    const fs::path p = PathFromUtf8(given);
    std::error_code ec;
    if (p.is_absolute() || (!p.has_parent_path() && !fs::exists(p, ec)))
        return given;
    const fs::path full = fs::absolute(p, ec);
    return ec ? given : Utf8FromPath(full);
}

// The report's command line, read and checked; throws UsageError. Values
// are checked as they are read, then the options together.
ReportOptions ParseReportOptions(const Args& args)
{
    CommandLine cl({"--folder"}, {});
    AddPeriodOptions(cl);
    AddCategoryOptions(cl);
    cl.addValued({"--associations", "--template", "--output"});
    cl.addFlags({"--force", "--json"});
    ParseArgs(cl, args);
    ReportOptions o;
    o.categories = CategoryOptions(cl);
    o.folder = cl.last("--folder");
    o.associations = cl.last("--associations");
    o.templateName = cl.last("--template");
    o.output = cl.last("--output");
    o.force = cl.flag("--force");
    o.json = cl.flag("--json");

    if (cl.values("--folder").empty())
        throw UsageError{"--folder DIR is required"};
    o.period = PeriodOptions(cl);
    if (o.categories.all == !o.categories.ids.empty())
        throw UsageError{"give either --category ID (one or more) or --all-categories"};
    if (o.force && o.output.empty())
        throw UsageError{"--force only applies to --output"};
    if (!o.templateName.empty() && o.output.empty())
        throw UsageError{"--template only applies to --output"};
    return o;
}

// One report table as JSON: the rows Create_Data gives the spreadsheet, so
// that it holds the very texts the spreadsheet gets, written as they come.
void AppendGroupJson(std::string& out, const TSongArray& songs, int group)
{
    out += "{\"rows\": [";
    const char* sep = "";
    std::int32_t totalCount = 0;
    double totalTime = 0;
    char number[16];
    output::Visit_Data(
        songs, group,
        [&](const output::ReportRow& row) {
            out += sep;
            sep = ", ";
            out += '[';
            AppendJsonString1251(out, row.song.Title.view());
            out += ", ";
            AppendJsonString1251(out, row.song.Composer.view());
            out += ", ";
            AppendJsonString1251(out, row.runTimeText);
            out += ", ";
            out.append(number, std::to_chars(number, number + sizeof number, row.song.PlayCount).ptr);
            out += ", ";
            AppendJsonString1251(out, row.playTimeText);
            out += ", ";
            AppendJsonString1251(out, row.song.Artist.view());
            out += ']';
        },
        totalCount, totalTime);
    out += "], \"total_time\": ";
    AppendJsonString1251(out, Format_DurationText(1, totalTime).view());
    out += ", \"total_count\": ";
    out.append(number, std::to_chars(number, number + sizeof number, totalCount).ptr);
    out += '}';
}

// What the run left out of the report, written as it goes (a station
// leaves thousands of performers out: no value is built).
void AppendSkippedJson(std::string& out, const PlayTally& tally)
{
    char number[24];
    const auto append = [&out, &number](auto value) {
        out.append(number, std::to_chars(number, number + sizeof number, value).ptr);
    };
    out += "{\"unclassified\": {\"plays\": ";
    append(tally.unclassifiedPlays);
    out += ", \"performers\": ";
    append(tally.unclassified.size());
    out += ", \"by_performer\": [";
    const char* sep = "";
    for (const PerformerPlays& p : tally.unclassified) {
        out += sep;
        sep = ", ";
        out += '[';
        AppendJsonString1251(out, p.name);
        out += ", ";
        append(p.plays);
        out += ']';
    }
    out += "]}, \"unknown_songs\": {\"plays\": ";
    append(tally.unknownSongPlays);
    out += ", \"songs\": ";
    append(tally.unknownSongs);
    out += "}}";
}

// What the report prints: both tables, the period and what was left out as
// JSON; or each group's totals, the period and what was left out as lines
// of tab-separated fields.
std::string ReportText(const ReportResult& result, bool json)
{
    const TSongArray& songs = result.songs;
    const PlayTally& tally = result.tally;
    const std::string from = IsoDayText(result.period.first), to = IsoDayText(result.period.last);
    std::string text;
    if (json) {
        // The two tables are written side by side, the foreign one on
        // another core; its error, if any, comes after the domestic one's.
        std::string foreign;
        BackgroundTask second([&songs, &foreign] { AppendGroupJson(foreign, songs, kGroupForeign); });
        text += "{\"domestic\": ";
        AppendGroupJson(text, songs, kGroupDomestic);
        second.wait();
        text += ", \"foreign\": ";
        text += foreign;
        // The rest in the same layout.
        text += ", \"period\": ";
        text += "{\"from\": ";
        AppendJsonString(text, from);
        text += ", \"to\": ";
        AppendJsonString(text, to);
        text += '}';
        text += ", \"skipped\": ";
        AppendSkippedJson(text, tally);
        text += "}\n";
        return text;
    }
    const std::array<output::GroupTotals, 2> totals = output::Total_Data(songs);
    for (const int group : {kGroupDomestic, kGroupForeign}) {
        const output::GroupTotals& t = totals[static_cast<std::size_t>(group)];
        text += std::string(group == kGroupDomestic ? "Отечественное" : "Зарубежное") + '\t' +
                std::to_string(t.count) + '\t' + Format_Duration(1, t.time) + '\n';
    }
    text += "Период\t" + from + '\t' + to + '\n';
    text += "Пропущено: неклассифицированные исполнители\t" + std::to_string(tally.unclassifiedPlays) + '\t' +
            std::to_string(tally.unclassified.size()) + '\n';
    text += "Пропущено: песни не из каталога\t" + std::to_string(tally.unknownSongPlays) + '\t' +
            std::to_string(tally.unknownSongs) + '\n';
    return text;
}

// The template is looked for before the run, which may take a while, and
// so that the message names the file it looked for.
void CheckTemplate(const output::OutputSettings& settings)
{
    const fs::path given = PathFromUtf8(settings.templateName);
    const fs::path templ = given.is_absolute() ? given : PathFromUtf8(settings.excel.programFolder) / given;
    std::error_code ec;
    const fs::file_status st = fs::status(templ, ec);
    if (!fs::is_regular_file(st))
        throw Error("the report template " + Utf8FromPath(templ) +
                    (fs::exists(st) ? " is not a file" : " does not exist"));
}

// The inputs of the report button's run over a checked command line.
// The association base is looked up through an index made when it is loaded.
ReportInputs InputsFor(const ReportOptions& o, std::vector<std::int32_t> categoryIds,
                       std::vector<TAccEntry>& base, std::optional<AccIndex>& index, StreamMessages& messages,
                       IProgress& progress, std::ostream& err)
{
    ReportInputs in;
    in.folder = o.folder;
    in.period = o.period;
    in.categoryIds = std::move(categoryIds);
    in.groupOf = [&index](std::string_view name) { return index->group(name); };
    in.whileLogCounts = [&o, &base, &index, &err] {
        base = LoadAssociations(o.associations, err);
        index.emplace(base);
    };
    in.messages = &messages;
    in.progress = &progress;
    return in;
}

// The window's state as the user would set it before pressing the button:
// the categories read, and the IDs of those chosen. The association base is
// loaded by the run while it counts the play log (InputsFor).
std::vector<std::int32_t> ChosenCategories(const ReportOptions& o)
{
    const fs::path categoryTable = CategoryTable(o.folder);
    return ChosenCategoryIDs(o.folder, o.categories, SchedulerCategories(o.folder), categoryTable);
}

// The output stage of a run with --output: the report template filled and
// saved to the file, and what the output did, for the checks after the run.
// The template is looked for when this is made, before the run.
class WorkbookOutput {
  public:
    WorkbookOutput(const ReportOptions& o, const OutputTarget& target, StreamMessages& messages,
                   IProgress& progress)
        : target_(target), sink_(target.path, target.overwrite)
    {
        settings_.templateName = TemplateFor(o.templateName);
        settings_.excel.programFolder =
            DecidePlaces(PlaceEnvironment::Current()).TemplateFolder(settings_.templateName);
        settings_.excel.messages = &messages;
        settings_.excel.progress = &progress;
        settings_.excel.sink = &sink_;
        CheckTemplate(settings_);
    }
    WorkbookOutput(const WorkbookOutput&) = delete; // the settings point at the sink
    WorkbookOutput& operator=(const WorkbookOutput&) = delete;

    void write(const ReportResult& run) { outcome_ = output::Out_ToExcel(settings_, run); }

    // After the run: false, with the reason on err, when the file was not
    // written or holds no report data.
    bool succeeded(std::ostream& err) const
    {
        if (!sink_.written()) {
            err << "velt-report: the workbook was not written to " << Utf8FromPath(target_.path) << "\n";
            return false;
        }
        if (!outcome_.dataPlaced) {
            err << "velt-report: the template " << outcome_.templateFile
                << " has none of the report's names (N_OutDate, N_Table, N_TotalTime, N_TotalCount, "
                   "I_OutDate, I_Table, I_TotalTime, I_TotalCount); "
                << Utf8FromPath(target_.path) << " holds no report data\n";
            return false;
        }
        TellOutputTarget(target_, err);
        return true;
    }

  private:
    OutputTarget target_;
    excel::FileSink sink_;
    output::OutputSettings settings_;
    output::OutputResult outcome_;
};

// The report run of the report button, from a checked command line.
int ProduceReport(const ReportOptions& o, std::ostream& out, std::ostream& err)
{
    // Refused before the run, not after it (see DecideOutputTarget).
    std::optional<OutputTarget> target;
    if (!o.output.empty())
        target = DecideOutputTarget(o.output, o.force, o.period, output::kReportFileTitle);
    StreamMessages messages(err);
    std::vector<std::int32_t> categoryIds = ChosenCategories(o);

    NullProgress progress;
    std::optional<WorkbookOutput> workbook;
    ReportOutputStage outToExcel;
    if (!o.output.empty()) {
        workbook.emplace(o, *target, messages, progress);
        outToExcel = [&](const ReportResult& run) { workbook->write(run); };
    }
    std::vector<TAccEntry> base;
    std::optional<AccIndex> index;
    const std::optional<ReportResult> result = Exec_Calculate(
        InputsFor(o, std::move(categoryIds), base, index, messages, progress, err), outToExcel);
    if (!result)
        return 1;

    // Built whole before it is written: a failure half-way prints nothing.
    const bool printed = WriteAndCheck(out, ReportText(*result, o.json), err);
    if (workbook && !workbook->succeeded(err))
        return 1;
    return printed ? 0 : 1;
}

} // namespace

int RunReport(const Args& args, std::ostream& out, std::ostream& err)
{
    ReportOptions options;
    try {
        options = ParseReportOptions(args);
    } catch (const UsageError& e) {
        err << "velt-report report: " << e.text << "\n" << kReportUsage;
        return 2;
    }
    return ProduceReport(options, out, err);
}

} // namespace velt::cli
