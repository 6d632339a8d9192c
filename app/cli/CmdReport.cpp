// The sub-commands "categories", "report" and "performers": the scheduler's
// categories as the window lists them, the report run of the report button
// without a window, and the performers as the window's lists show them.
#include "app/cli/Cli.h"

#include "app/cli/CommandLine.h"
#include "app/cli/JsonText.h"
#include "app/core/ReportForm.h"
#include "classify/AssociationStore.h"
#include "classify/Classification.h"
#include "db/Paradox.h"
#include "excel/FileSink.h"
#include "excel/Package.h"
#include "excel/Workbook.h"
#include "output/ReportOutput.h"
#include "report/Period.h"
#include "report/ReportRun.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/Parallel.h"
#include "support/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace velt::cli {

namespace {

namespace fs = std::filesystem;

using CheckListStandIn = InMemoryCheckList;

// Message boxes become lines on the error stream.
class StreamMessages final : public IMessages {
  public:
    explicit StreamMessages(std::ostream& err) : err_(err) {}
    void warning(const std::string& s) override { err_ << "velt-report: warning: " << s << "\n"; }
    void error(const std::string& s) override { err_ << "velt-report: error: " << s << "\n"; }
    void information(const std::string& s) override { err_ << "velt-report: " << s << "\n"; }

  private:
    std::ostream& err_;
};

struct UsageError {
    std::string text;
};

// What "report" was asked to do, its command line checked.
struct ReportOptions {
    std::string folder;
    Period period;
    std::vector<std::int64_t> categoryIds; // the categories to tick, or
    bool allCategories = false;            // every one of them
    std::string associations;              // empty: the user's table (FilePlaces)
    std::string templateName;              // as given; empty: the default template
    std::string output;                    // the workbook to write; empty: none
    bool force = false;                    // --output may replace a regular file
    bool json = false;                     // print the tables, not only the totals
};

const char* const kReportUsage =
    "Usage: velt-report report --folder DIR PERIOD (--category ID)... | --all-categories\n"
    "         [--associations FILE] [--template FILE] [--output FILE.xlsx [--force]] [--json]\n"
    "       PERIOD: --month 1..12 --year YYYY | --quarter 1..4 --year YYYY | --year YYYY\n"
    "               | --from YYYY-MM-DD --to YYYY-MM-DD (both days included)\n";

// The period forms, for the messages that ask for one.
const char* const kPeriodForms =
    "--month M --year Y, --quarter Q --year Y, --year Y, or --from YYYY-MM-DD --to YYYY-MM-DD";

std::string Describe(const ArgError& e)
{
    switch (e.kind) {
    case ArgError::Unknown:
        return "unknown option \"" + e.arg + "\"";
    case ArgError::NoValue:
        return "option " + e.arg + " needs a value";
    case ArgError::EmptyValue:
        // An empty value would quietly fall back to a default (the
        // association table or template next to the program) or mean "no
        // file at all".
        return "option " + e.arg + " needs a value, not an empty text";
    case ArgError::Invalid:
        break;
    }
    return e.arg;
}

// Reads the command line; throws UsageError.
void ParseArgs(CommandLine& cl, const Args& args)
{
    try {
        cl.parse(args);
    } catch (const ArgError& e) {
        throw UsageError{Describe(e)};
    }
}

// A table of the scheduler folder, or why there is none: a mistyped folder
// must not pass for a station without categories or songs.
fs::path SchedulerTable(const std::string& folder, const char* name)
{
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (st.type() == fs::file_type::not_found)
        throw Error("the scheduler folder " + folder + " does not exist");
    if (ec)
        throw Error("cannot look at the scheduler folder " + folder + " (" + ec.message() + ")");
    if (!fs::is_directory(st))
        throw Error(folder + " is not a folder (--folder names the scheduler's folder)");
    const auto table = db::FindTableFile(folder, name);
    if (!table)
        throw Error("the scheduler folder " + folder + " has no " + name);
    return *table;
}

fs::path CategoryTable(const std::string& folder)
{
    return SchedulerTable(folder, "Category.DB");
}

// A relative --template is taken from the current folder first, as any
// command-line tool takes a file; a bare name that is not there is looked up
// in the template folders (FilePlaces), as the window's file box does.
std::string TemplateFor(const std::string& given)
{
    if (given.empty())
        return std::string(kDefaultShape);
    const fs::path p(given);
    std::error_code ec;
    if (p.is_absolute() || (!p.has_parent_path() && !fs::exists(p, ec)))
        return given;
    const fs::path full = fs::absolute(p, ec);
    return ec ? given : full.string();
}

std::int64_t ParseInteger(const std::string& text, const std::string& option)
{
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    if (text.empty() || r.ec != std::errc() || r.ptr != end)
        throw UsageError{"option " + option + " needs a whole number, not \"" + text + "\""};
    return v;
}

// Every value given to `option` as a whole number, in order.
std::vector<std::int64_t> Integers(const CommandLine& cl, const std::string& option)
{
    std::vector<std::int64_t> numbers;
    for (const std::string& text : cl.values(option))
        numbers.push_back(ParseInteger(text, option));
    return numbers;
}

// Every value given to --from or --to as a day, in order.
std::vector<CivilDate> Days(const CommandLine& cl, const std::string& option)
{
    std::vector<CivilDate> days;
    for (const std::string& text : cl.values(option)) {
        const std::optional<CivilDate> day = ParseIsoDay(text);
        if (!day)
            throw UsageError{"option " + option +
                             " needs a day YYYY-MM-DD of the years 0001 to 9999, not \"" + text + "\""};
        days.push_back(*day);
    }
    return days;
}

// The one period form of the command line; throws UsageError naming what
// is missing or which options conflict.
Period PeriodOptions(const CommandLine& cl)
{
    const std::vector<std::int64_t> months = Integers(cl, "--month");
    const std::vector<std::int64_t> quarters = Integers(cl, "--quarter");
    const std::vector<std::int64_t> years = Integers(cl, "--year");
    const std::vector<CivilDate> from = Days(cl, "--from");
    const std::vector<CivilDate> to = Days(cl, "--to");
    const auto conflict = [](const char* a, const char* b) {
        return UsageError{std::string(a) + " and " + b + " cannot be combined: give one period (" +
                          kPeriodForms + ")"};
    };

    if (!from.empty() || !to.empty()) {
        const char* range = from.empty() ? "--to" : "--from";
        for (const char* other : {"--month", "--quarter", "--year"})
            if (!cl.values(other).empty())
                throw conflict(range, other);
        if (from.empty())
            throw UsageError{"--to needs --from YYYY-MM-DD, the period's first day"};
        if (to.empty())
            throw UsageError{"--from needs --to YYYY-MM-DD, the period's last day"};
        const CivilDate &first = from.back(), &last = to.back();
        if (DaySerial(last.year, last.month, last.day) < DaySerial(first.year, first.month, first.day))
            throw UsageError{"the period's last day --to " + cl.last("--to") +
                             " lies before its first day --from " + cl.last("--from")};
        return RangePeriod(first, last);
    }
    if (!months.empty() && !quarters.empty())
        throw conflict("--month", "--quarter");
    if (months.empty() && quarters.empty() && years.empty())
        throw UsageError{std::string("a report period is required: ") + kPeriodForms};
    if (years.empty())
        throw UsageError{std::string(months.empty() ? "--quarter" : "--month") + " needs --year YYYY"};
    const std::int64_t year = years.back();
    if (year < kFirstReportYear || year > kLastReportYear)
        throw UsageError{"--year must be 1 to 9999, not " + std::to_string(year)};
    if (!months.empty()) {
        if (months.back() < 1 || months.back() > 12)
            throw UsageError{"--month must be 1 to 12, not " + std::to_string(months.back())};
        return MonthPeriod(static_cast<int>(year), static_cast<int>(months.back()));
    }
    if (!quarters.empty()) {
        if (quarters.back() < 1 || quarters.back() > 4)
            throw UsageError{"--quarter must be 1 to 4, not " + std::to_string(quarters.back())};
        return QuarterPeriod(static_cast<int>(year), static_cast<int>(quarters.back()));
    }
    return YearPeriod(static_cast<int>(year));
}

// The report's command line, read and checked; throws UsageError. Values
// are checked as they are read, then the options together.
ReportOptions ParseReportOptions(const Args& args)
{
    CommandLine cl({"--folder", "--month", "--quarter", "--year", "--from", "--to", "--category",
                    "--associations", "--template", "--output"},
                   {"--all-categories", "--force", "--json"});
    ParseArgs(cl, args);
    ReportOptions o;
    o.categoryIds = Integers(cl, "--category");
    o.allCategories = cl.flag("--all-categories");
    o.folder = cl.last("--folder");
    o.associations = cl.last("--associations");
    o.templateName = cl.last("--template");
    o.output = cl.last("--output");
    o.force = cl.flag("--force");
    o.json = cl.flag("--json");

    if (cl.values("--folder").empty())
        throw UsageError{"--folder DIR is required"};
    o.period = PeriodOptions(cl);
    if (o.allCategories == !o.categoryIds.empty())
        throw UsageError{"give either --category ID (one or more) or --all-categories"};
    if (o.force && o.output.empty())
        throw UsageError{"--force only applies to --output"};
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

// What the run left out of the report, written as JsonText writes values
// (a station leaves thousands of performers out: no value is built).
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
        text += JsonText({{"from", from}, {"to", to}});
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

// Reads Category.DB into the classification and its check-list stand-in,
// ordered by CatName as the window shows it.
void ReadCategories(ArtistClassification& cls, CheckListStandIn& list, StreamMessages& messages,
                    const std::string& folder)
{
    cls.controls.RXCategory = &list;
    cls.controls.messages = &messages;
    cls.Read_Category(folder);
}

// Refused before the run, not after it: a link counts as there even when
// it leads nowhere, and --force replaces nothing but a regular file.
void CheckOutputTarget(const ReportOptions& o)
{
    if (o.output.empty())
        return;
    std::error_code ec;
    if (!o.force && fs::exists(fs::symlink_status(o.output, ec)))
        throw Error(o.output + " already exists (use --force to replace it)");
    if (o.force)
        excel::OverwriteTarget(o.output);
}

// Ticks the chosen categories in the check list, as the user would.
void TickCategories(const ReportOptions& o, const std::vector<TCategoryEntry>& categories,
                    CheckListStandIn& list, const fs::path& categoryTable)
{
    if (o.allCategories) {
        if (list.count() == 0)
            throw Error(categoryTable.string() + " lists no categories");
        for (int i = 0; i < list.count(); ++i)
            list.setChecked(i, true);
        return;
    }
    for (const std::int64_t id : o.categoryIds) {
        bool found = false;
        for (std::size_t i = 0; i < categories.size(); ++i)
            if (categories[i].CategoryID == id) {
                list.setChecked(static_cast<int>(i), true);
                found = true;
            }
        if (!found)
            throw Error("category " + std::to_string(id) + " is not in " + Add_PathSlash(o.folder) +
                        "Category.DB");
    }
}

// The association base: the user's table (FilePlaces), or --associations.
void LoadAssociations(const std::string& given, ArtistClassification& cls, std::ostream& err)
{
    const std::string accPath =
        given.empty() ? CommandPlaces(UnusedFile::Kind::Associations, err).associationTable : given;
    std::error_code ec;
    if (fs::is_directory(accPath, ec))
        throw Error("the association table " + accPath + " is a folder, not a file");
    switch (ProbeAccFile(accPath)) {
    case AccFileKind::Missing:
        if (!given.empty())
            throw Error("the association table " + accPath + " does not exist");
        err << "velt-report: warning: no association table at " << accPath
            << "; every performer is left out of the report\n";
        break;
    case AccFileKind::Sqlite:
        cls.AccBase = LoadAccTable(accPath);
        break;
    case AccFileKind::Paradox:
        throw Error(accPath +
                    " is an association table in the old format; open it once in the window to convert it");
    case AccFileKind::Empty:
        throw Error("the association table " + accPath + " is an empty file");
    default:
        throw Error(accPath + " is not an association table");
    }
}

// The template is looked for before the run, which may take a while, and
// so that the message names the file it looked for.
void CheckTemplate(const output::OutputSettings& settings)
{
    const fs::path given(settings.templateName);
    const fs::path templ = given.is_absolute() ? given : fs::path(settings.excel.programFolder) / given;
    std::error_code ec;
    const fs::file_status st = fs::status(templ, ec);
    if (!fs::is_regular_file(st))
        throw Error("the report template " + templ.string() +
                    (fs::exists(st) ? " is not a file" : " does not exist"));
}

// The inputs of the report button's run over a checked command line.
// The association base is looked up through an index made when it is loaded.
ReportInputs InputsFor(const ReportOptions& o, ArtistClassification& cls, std::optional<AccIndex>& index,
                       const CheckListStandIn& list, StreamMessages& messages, IProgress& progress,
                       std::ostream& err)
{
    ReportInputs in;
    in.folder = o.folder;
    in.period = o.period;
    in.categoryIds = TickedCategoryIDs(list, cls.Categories);
    in.groupOf = [&index](std::string_view name) { return index->group(name); };
    in.whileLogCounts = [&o, &cls, &index, &err] {
        LoadAssociations(o.associations, cls, err);
        index.emplace(cls.AccBase);
    };
    in.messages = &messages;
    in.progress = &progress;
    return in;
}

// The window's state as the user would set it before pressing the button:
// the categories read and ticked. The association base is loaded by the run
// while it counts the play log (InputsFor).
void SetUpClassification(const ReportOptions& o, ArtistClassification& cls, CheckListStandIn& list,
                         StreamMessages& messages)
{
    const fs::path categoryTable = CategoryTable(o.folder);
    ReadCategories(cls, list, messages, o.folder);
    TickCategories(o, cls.Categories, list, categoryTable);
}

// The output stage of a run with --output: the report template filled and
// saved to the file, and what the output did, for the checks after the run.
// The template is looked for when this is made, before the run.
class WorkbookOutput {
  public:
    WorkbookOutput(const ReportOptions& o, StreamMessages& messages, IProgress& progress)
        : sink_(o.output, o.force)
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
    bool succeeded(const ReportOptions& o, std::ostream& err) const
    {
        if (!sink_.written()) {
            err << "velt-report: the workbook was not written to " << o.output << "\n";
            return false;
        }
        if (!outcome_.dataPlaced) {
            err << "velt-report: the template " << outcome_.templateFile
                << " has none of the report's names (N_OutDate, N_Table, N_TotalTime, N_TotalCount, "
                   "I_OutDate, I_Table, I_TotalTime, I_TotalCount); "
                << o.output << " holds no report data\n";
            return false;
        }
        return true;
    }

  private:
    excel::FileSink sink_;
    output::OutputSettings settings_;
    output::OutputResult outcome_;
};

// The report run of the report button, from a checked command line.
int ProduceReport(const ReportOptions& o, std::ostream& out, std::ostream& err)
{
    CheckOutputTarget(o);
    StreamMessages messages(err);
    ArtistClassification cls;
    CheckListStandIn list;
    SetUpClassification(o, cls, list, messages);

    NullProgress progress;
    std::optional<WorkbookOutput> workbook;
    ReportOutputStage outToExcel;
    if (!o.output.empty()) {
        workbook.emplace(o, messages, progress);
        outToExcel = [&](const ReportResult& run) { workbook->write(run); };
    }
    std::optional<AccIndex> index;
    const std::optional<ReportResult> result =
        Exec_Calculate(InputsFor(o, cls, index, list, messages, progress, err), outToExcel);
    if (!result)
        return 1;

    // Built whole before it is written: a failure half-way prints nothing.
    const bool printed = WriteAndCheck(out, ReportText(*result, o.json), err);
    if (workbook && !workbook->succeeded(o, err))
        return 1;
    return printed ? 0 : 1;
}

} // namespace

int RunCategories(const Args& args, std::ostream& out, std::ostream& err)
{
    std::string folder;
    try {
        CommandLine cl({"--folder"}, {});
        ParseArgs(cl, args);
        if (cl.values("--folder").empty())
            throw UsageError{"--folder DIR is required"};
        folder = cl.last("--folder");
    } catch (const UsageError& e) {
        err << "velt-report categories: " << e.text << "\nUsage: velt-report categories --folder DIR\n";
        return 2;
    }

    CategoryTable(folder);
    ArtistClassification cls;
    CheckListStandIn list;
    StreamMessages messages(err);
    ReadCategories(cls, list, messages, folder);
    std::string text;
    for (const TCategoryEntry& c : cls.Categories)
        text += std::to_string(c.CategoryID) + '\t' + Cp1251ToUtf8(c.CatName.view()) + '\n';
    return WriteAndCheck(out, text, err) ? 0 : 1;
}

namespace {

const char* const kPerformersUsage =
    "Usage: velt-report performers --folder DIR [--associations FILE]\n"
    "         [PERIOD (--category ID)... | --all-categories] [--group undefined|domestic|foreign]\n"
    "       PERIOD as for the report: --month M --year Y, --quarter Q --year Y, --year Y\n"
    "               or --from YYYY-MM-DD --to YYYY-MM-DD\n";

// What "performers" was asked to do, its command line checked.
struct PerformersOptions {
    ReportOptions report;     // folder, associations, and with a period its categories
    bool withPeriod = false;  // only performers with plays in the period, and their plays
    std::optional<int> group; // only the performers of this group
};

PerformersOptions ParsePerformersOptions(const Args& args)
{
    CommandLine cl({"--folder", "--associations", "--month", "--quarter", "--year", "--from", "--to",
                    "--category", "--group"},
                   {"--all-categories"});
    ParseArgs(cl, args);
    PerformersOptions o;
    ReportOptions& r = o.report;
    if (cl.values("--folder").empty())
        throw UsageError{"--folder DIR is required"};
    r.folder = cl.last("--folder");
    r.associations = cl.last("--associations");
    r.categoryIds = Integers(cl, "--category");
    r.allCategories = cl.flag("--all-categories");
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
    for (const char* option : {"--month", "--quarter", "--year", "--from", "--to"})
        o.withPeriod = o.withPeriod || !cl.values(option).empty();
    if (!o.withPeriod) {
        if (r.allCategories || !r.categoryIds.empty())
            throw UsageError{std::string(r.allCategories ? "--all-categories" : "--category") +
                             " needs a period: the plays of which days? (" + kPeriodForms + ")"};
        return o;
    }
    r.period = PeriodOptions(cl);
    if (r.allCategories == !r.categoryIds.empty())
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
    const ReportOptions& r = o.report;
    SchedulerTable(r.folder, "Song.DB");
    StreamMessages messages(err);
    ArtistClassification cls;
    CheckListStandIn list;
    std::optional<std::vector<PerformerPlays>> plays;
    if (o.withPeriod) {
        // The categories ticked as the window's check list would hold them.
        const fs::path categoryTable = CategoryTable(r.folder);
        ReadCategories(cls, list, messages, r.folder);
        TickCategories(r, cls.Categories, list, categoryTable);
    }
    LoadAssociations(r.associations, cls, err);
    cls.Read_Artists(r.folder);
    if (o.withPeriod) {
        ReportInputs in;
        in.folder = r.folder;
        in.period = r.period;
        in.categoryIds = TickedCategoryIDs(list, cls.Categories);
        plays = CountPerformerPlays(in);
    }

    // One line per performer as the lists hold them: in their order, each
    // with its group and, for a period, its plays (only those with plays).
    std::string text;
    for (const Name64& name : cls.Artists) {
        const int group = cls.Get_Artist_ACCGroup(name.view());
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
        text += Cp1251ToUtf8(name.view());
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
