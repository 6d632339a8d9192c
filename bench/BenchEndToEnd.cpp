// The report as the user waits for it, on the large scheduler folder:
//
// end_to_end: the program run as a process ("velt-report report ... --json"
// and "... --output FILE"), its own output thrown away, against cat of the
// four tables it reads into /dev/null, taking turns in the same run. Each
// pair gives a ratio; the medians are printed.
//
// workbook_peer: the workbook part of that run in-process (the template
// filled through the automation layer and saved, Out_ToExcel) against
// libxlsxwriter writing the same cells, strings and formats into a new
// workbook, taking turns in the same run.
#include "bench/Bench.h"
#include "classify/AssociationStore.h"
#include "classify/Classification.h"
#include "excel/FileSink.h"
#include "output/ReportOutput.h"
#include "report/ReportRun.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Declared here so posix_spawn can hand every child the bench's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using velt::bench::BenchContext;

// Rounds measured in each section; in every round each contender runs once, in turn, and the
// medians over the rounds are printed.
constexpr int kRounds = 15;
const char* const kMonthName = "Июнь"; // June 2025: a month in the middle of the log
// The same month goes to the child's command line (--month, --year) and to MonthPeriod in-process,
// so both sections report the same month.
constexpr int kMonth = 6, kYear = 2025;

// The station as the user has set it up: the categories, every other one of
// the check list ticked, and an association table that puts a third of the
// performers in each group and leaves the last third out.
struct Station {
    fs::path folder;
    // Named after the process id, so two bench processes running at once do not share or delete
    // each other's files.
    fs::path work; // this run's scratch folder
    fs::path associations;
    std::vector<std::int32_t> categoryIds;
    // Runs when the function-local static Station is destroyed at exit; the error_code overload
    // keeps a failed removal from throwing out of the destructor.
    ~Station()
    {
        std::error_code ec;
        if (!work.empty())
            fs::remove_all(work, ec);
    }
};

// Builds the station once per process; a non-empty folder marks it built, and later calls return
// the same object, so both sections share one association table and one list of ticked categories.
const Station& StationOf(BenchContext& ctx)
{
    static Station s;
    if (!s.folder.empty())
        return s;
    s.folder = ctx.largeFolder();
    s.work = fs::temp_directory_path() / ("velt-bench-e2e-" + std::to_string(::getpid()));
    fs::create_directories(s.work);
    s.associations = s.work / "associations.db";

    s.categoryIds = velt::bench::HalfTheCategories(s.folder).ids;
    const velt::Names artists = velt::ArtistCache().Read(*velt::FindSongTable(s.folder.string()));

    // Performer i goes to group i % 3 unless that is 2: index 4 lands in group 1, index 6 in group
    // 0, and indexes 2, 5, 8, ... get no entry.
    std::vector<velt::AccChange> changes;
    for (std::size_t i = 0; i < artists.size(); ++i)
        if (i % 3 != 2)
            changes.push_back({artists[i].str(), static_cast<int>(i % 3)});
    // The table is created at the scratch path first, then filled with all the changes in one
    // call.
    velt::CreateAccTable(s.associations.string());
    velt::ApplyAccChanges(s.associations.string(), changes);
    return s;
}

// The report's command line for the station.
std::vector<std::string> ReportCommand(const Station& s)
{
    // The first element is both argv[0] and the file posix_spawn runs, and posix_spawn does not
    // search PATH, so it must be a path to the program.
    std::vector<std::string> argv = {VELT_REPORT_EXE,  "report",
                                     "--folder",       s.folder.string(),
                                     "--month",        std::to_string(kMonth),
                                     "--year",         std::to_string(kYear),
                                     "--associations", s.associations.string()};
    // One --category flag per ticked id, in the check list's order.
    for (const std::int32_t id : s.categoryIds) {
        argv.emplace_back("--category");
        argv.push_back(std::to_string(id));
    }
    return argv;
}

struct ProcessRun {
    double wall = 0; // seconds from the start to the exit
    double cpu = 0;  // user and system seconds of the child
    long peakKb = 0; // the child's peak resident memory
};

// Runs argv with its standard output to /dev/null and its errors to a file;
// throws when it cannot start or does not exit with 0.
ProcessRun RunProcess(const std::vector<std::string>& argv, const fs::path& errFile)
{
    // The child reads from /dev/null and writes its output there; its errors go to errFile,
    // truncated on every run, so the file holds only the latest run's errors.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The argument list must end with a null pointer.
    args.push_back(nullptr);

    // The clock starts before the spawn, so the wall time includes starting the process and
    // loading the program.
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, hence strerror(rc) below.
    const int rc = ::posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    // The file actions are released whether or not the spawn succeeded.
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        throw velt::Error(argv[0] + ": cannot start (" + std::strerror(rc) + ")");
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    ProcessRun run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // ru_maxrss is kept as kilobytes, the unit Linux reports it in.
    run.peakKb = ru.ru_maxrss;
    // Seconds and microseconds are summed separately: 1.6 s user and 0.5 s system give 1 + 0
    // seconds plus 1,100,000 µs, so 2.1 s.
    run.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
              static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    // A non-zero exit or a death by signal throws; the number shown is the raw wait status, not
    // the exit code, followed by what the child wrote to errFile.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(errFile);
        std::stringstream text;
        text << in.rdbuf();
        throw velt::Error(argv[0] + " " + argv[1] + " failed (status " + std::to_string(status) +
                          "): " + text.str());
    }
    return run;
}

// Takes the vector by value and sorts the copy; an even count averages the middle two ({1,4,2,3}
// gives 2.5), and an empty one gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Figures of one command against its yardstick, pair by pair. The wall
// time is what the user waits; the processor time (user and system, of all
// threads) is printed beside it, as it moves less when the machine is shared.
struct Paired {
    // a holds the measured command, b the yardstick run paired with it; ratio is a / b for each
    // pair.
    std::vector<double> a, b, ratio, cpuA, cpuB, cpuRatio;
    std::vector<double> peakMb;
    void add(const ProcessRun& ra, const ProcessRun& rb)
    {
        a.push_back(ra.wall);
        b.push_back(rb.wall);
        ratio.push_back(ra.wall / rb.wall);
        cpuA.push_back(ra.cpu);
        cpuB.push_back(rb.cpu);
        // A yardstick with no measurable processor time adds no processor ratio, so cpuRatio can
        // be shorter than the other vectors.
        if (rb.cpu > 0)
            cpuRatio.push_back(ra.cpu / rb.cpu);
        // Peak memory is kept for the measured command only, not for the yardstick.
        peakMb.push_back(static_cast<double>(ra.peakKb) / 1024.0);
    }
    // Expects at least one add, as it takes the min and max of a and ratio; the goal is only
    // printed, never checked.
    void print(std::ostream& out, const char* what, double goal) const
    {
        char buf[300];
        std::snprintf(buf, sizeof buf,
                      "  %-10s %7.3f s (min %.3f, max %.3f)   cat %7.3f s   ratio %5.1fx (min %.1f, max %.1f)"
                      "   peak %.0f MB   goal: at most %.0fx\n",
                      what, Median(a), *std::min_element(a.begin(), a.end()),
                      *std::max_element(a.begin(), a.end()), Median(b), Median(ratio),
                      *std::min_element(ratio.begin(), ratio.end()),
                      *std::max_element(ratio.begin(), ratio.end()), Median(peakMb), goal);
        out << buf;
        std::snprintf(buf, sizeof buf, "  %-10s %7.3f s processor time          cat %7.3f s   ratio %5.1fx\n",
                      "", Median(cpuA), Median(cpuB), Median(cpuRatio));
        out << buf;
    }
};

// ---- The peer: libxlsxwriter writing the report's cells ----------------------

struct PeerFormats {
    // Every format belongs to the workbook that made it and is released when the workbook is
    // closed.
    lxw_format *title, *plain, *header, *caption, *kind, *center, *left, *duration, *totalText, *totalCount,
        *totalTime, *blank, *note;
};

// All the peer's formats share the Arial font; size is in points.
lxw_format* Format(lxw_workbook* wb, double size, bool bold = false, bool italic = false)
{
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, "Arial");
    format_set_font_size(f, size);
    if (bold)
        format_set_bold(f);
    if (italic)
        format_set_italic(f);
    return f;
}

// format_set_align keeps horizontal and vertical alignment apart, so the two calls on one format
// set both rather than the second replacing the first.
PeerFormats MakeFormats(lxw_workbook* wb)
{
    PeerFormats p{};
    p.note = Format(wb, 8, false, true);
    format_set_align(p.note, LXW_ALIGN_RIGHT);
    p.title = Format(wb, 14, true);
    format_set_align(p.title, LXW_ALIGN_CENTER);
    format_set_align(p.title, LXW_ALIGN_VERTICAL_CENTER);
    p.plain = Format(wb, 10);
    p.caption = Format(wb, 12, true);
    format_set_align(p.caption, LXW_ALIGN_CENTER);
    p.kind = Format(wb, 11, false, true);
    format_set_align(p.kind, LXW_ALIGN_CENTER);
    p.header = Format(wb, 10, true);
    format_set_align(p.header, LXW_ALIGN_CENTER);
    format_set_align(p.header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(p.header);
    format_set_bg_color(p.header, 0xD9D9D9);
    format_set_border(p.header, LXW_BORDER_THIN);
    // Body cells: size 11, thin border, top-aligned, centred or left-aligned, wrapped on request,
    // with an optional number format.
    const auto cell = [&](bool center, bool wrap, const char* numFormat) {
        lxw_format* f = Format(wb, 11);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_align(f, center ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (wrap)
            format_set_text_wrap(f);
        if (numFormat)
            format_set_num_format(f, numFormat);
        return f;
    };
    p.center = cell(true, false, nullptr);
    p.left = cell(false, true, nullptr);
    // Durations are written as fractions of a day; the bracketed minutes keep counting past 60, so
    // 245 s, written as 245 / 86400, shows as 04:05.
    p.duration = cell(true, false, "[mm]:ss");
    p.totalText = Format(wb, 10, true);
    format_set_align(p.totalText, LXW_ALIGN_RIGHT);
    format_set_align(p.totalText, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(p.totalText, LXW_BORDER_THIN);
    p.totalCount = Format(wb, 11, true);
    format_set_align(p.totalCount, LXW_ALIGN_CENTER);
    format_set_align(p.totalCount, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(p.totalCount, LXW_BORDER_THIN);
    p.totalTime = Format(wb, 11, true);
    format_set_align(p.totalTime, LXW_ALIGN_CENTER);
    format_set_align(p.totalTime, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(p.totalTime, LXW_BORDER_THIN);
    // Bracketed hours keep counting past 24 for a month's total time.
    format_set_num_format(p.totalTime, "[hh]:mm:ss");
    p.blank = Format(wb, 11);
    return p;
}

void Check(lxw_error e, const char* what)
{
    if (e != LXW_NO_ERROR)
        throw velt::Error(std::string("libxlsxwriter: ") + what + ": " + lxw_strerror(e));
}

// One group's sheet as the report lays it out (0-based rows and columns):
// the template's texts, the caption, the header row, a row per played song
// of the group in report order, the totals, the formatted rows the output
// leaves below them, and the signature lines.
void PeerSheet(lxw_workbook* wb, const PeerFormats& f, const velt::TSongArray& songs, int group,
               const char* name, const char* kind, const std::string& caption)
{
    // Nine headers for columns 1 to 9; column 0 is left empty.
    static const char* const kHeads[9] = {"№ п/п",
                                          "Название произведения",
                                          "Композитор",
                                          "Хронометраж (мин:сек)",
                                          "Количество исполнений",
                                          "Общий хронометраж (мин:сек)",
                                          "Автор текста",
                                          "Исполнитель",
                                          "Изготовитель фонограммы"};
    // Ten widths, one for each of columns 0 to 9.
    static const double kWidths[10] = {2, 6, 36, 26, 14, 12, 14, 20, 28, 18};
    lxw_worksheet* ws = workbook_add_worksheet(wb, name);
    for (lxw_col_t c = 0; c < 10; ++c)
        worksheet_set_column(ws, c, c, kWidths[c], nullptr);
    worksheet_write_string(ws, 0, 9, "Приложение к договору с ВЕЛТ", f.note);
    worksheet_set_row(ws, 1, 24, nullptr);
    worksheet_merge_range(ws, 1, 1, 1, 9,
                          "ОТЧЕТ об использовании музыкальных произведений в эфире радиостанции", f.title);
    worksheet_merge_range(
        ws, 2, 1, 2, 9,
        "Радиостанция: ________________________________________   Город: ____________________", f.plain);
    worksheet_merge_range(ws, 3, 1, 3, 9, caption.c_str(), f.caption);
    worksheet_merge_range(ws, 4, 1, 4, 9, (std::string("Репертуар: ") + kind).c_str(), f.kind);
    // Row 5 stays empty; row 6, the header, is made tall for its wrapped texts.
    worksheet_set_row(ws, 6, 44, nullptr);
    for (lxw_col_t c = 0; c < 9; ++c)
        worksheet_write_string(ws, 6, static_cast<lxw_col_t>(c + 1), kHeads[c], f.header);

    // Song rows start right under the header.
    lxw_row_t row = 7;
    std::int64_t count = 0;
    double time = 0;
    std::string title, composer, artist;
    for (const velt::TSongRecord& s : songs) {
        // Only this group's songs with at least one play, in the order the array holds them.
        if (s.Group != group || s.PlayCount < 1)
            continue;
        // The names are converted from CP1251 to UTF-8, the encoding libxlsxwriter expects; the
        // three strings live outside the loop so their buffers are reused.
        title = velt::Cp1251ToUtf8(s.Title.view());
        composer = velt::Cp1251ToUtf8(s.Composer.view());
        artist = velt::Cp1251ToUtf8(s.Artist.view());
        // Total seconds on air: 3 plays of a 200 s song give 600, written as 600 / 86400 of a day.
        const double playTime = static_cast<double>(s.PlayCount) * s.RunTime;
        // The blank cells carry a format so their borders are drawn across the whole row.
        worksheet_write_blank(ws, row, 1, f.center);
        worksheet_write_string(ws, row, 2, title.c_str(), f.left);
        worksheet_write_string(ws, row, 3, composer.c_str(), f.left);
        worksheet_write_number(ws, row, 4, s.RunTime / 86400.0, f.duration);
        worksheet_write_number(ws, row, 5, s.PlayCount, f.center);
        worksheet_write_number(ws, row, 6, playTime / 86400.0, f.duration);
        worksheet_write_blank(ws, row, 7, f.left);
        worksheet_write_string(ws, row, 8, artist.c_str(), f.left);
        worksheet_write_blank(ws, row, 9, f.left);
        ++row;
        count += s.PlayCount;
        time += playTime;
    }
    // Number of song rows; the totals row follows directly.
    const lxw_row_t rows = row - 7;
    const lxw_row_t total = row;
    worksheet_set_row(ws, total, 20, nullptr);
    worksheet_merge_range(ws, total, 1, total, 4,
                          "Итого (количество исполнений и общее время звучания, ч:мин:сек):", f.totalText);
    worksheet_write_number(ws, total, 5, static_cast<double>(count), f.totalCount);
    worksheet_write_number(ws, total, 6, time / 86400.0, f.totalTime);
    for (lxw_col_t c = 7; c <= 9; ++c)
        worksheet_write_blank(ws, total, c, f.totalCount);
    // The rows the output formats below the table before it inserts the
    // table's rows; they hold no values.
    for (lxw_row_t r = total + 1; rows > 1 && r < total + rows; ++r)
        for (lxw_col_t c = 1; c <= 9; ++c)
            worksheet_write_blank(ws, r, c, f.blank);
    // The signature lines start two rows below the last filler row: 4 songs give 11 + 3 + 2 = 16;
    // no songs give 7 + 0 + 2 = 9.
    const lxw_row_t lines = total + (rows > 1 ? rows - 1 : 0) + 2;
    worksheet_write_string(ws, lines, 1,
                           "Руководитель радиостанции  ______________________  / ______________________ /",
                           f.plain);
    worksheet_write_string(ws, lines + 2, 1,
                           "Ответственный за отчет  ______________________  / ______________________ /",
                           f.plain);
    worksheet_write_string(ws, lines + 4, 1,
                           "Дата составления отчета «____» ______________ 20___ г.                     М.П.",
                           f.plain);
    // Print setup: landscape, one page wide and as many tall as needed, the header row repeated on
    // every page, a print area ending at the last signature line, page numbers in the footer,
    // gridlines hidden.
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    worksheet_fit_to_pages(ws, 1, 0);
    worksheet_repeat_rows(ws, 6, 6);
    worksheet_print_area(ws, 0, 0, lines + 5, 9);
    worksheet_set_footer(ws, "&C&8Страница &P из &N");
    worksheet_gridlines(ws, LXW_HIDE_ALL_GRIDLINES);
}

// workbook_new returns null when it cannot start the file; the file itself is put together and
// saved by workbook_close, so a timed run of this function includes the save.
void PeerWorkbook(const fs::path& path, const velt::TSongArray& songs, const std::string& caption)
{
    lxw_workbook* wb = workbook_new(path.c_str());
    if (!wb)
        throw velt::Error("libxlsxwriter: cannot create " + path.string());
    const PeerFormats f = MakeFormats(wb);
    // The domestic sheet comes first, then the foreign one.
    PeerSheet(wb, f, songs, velt::kGroupDomestic, "Отечественный репертуар", "отечественный", caption);
    PeerSheet(wb, f, songs, velt::kGroupForeign, "Зарубежный репертуар", "зарубежный", caption);
    Check(workbook_close(wb), "saving the workbook");
}

} // namespace

VELT_BENCH_SECTION(end_to_end)
{
    const Station& s = StationOf(ctx);
    const fs::path err = s.work / "stderr.txt";
    // The yardstick reads the same four tables; posix_spawn needs cat's full path.
    const std::vector<std::string> cat = {
        "/bin/cat", (s.folder / "Song.DB").string(), (s.folder / "SongComposer.DB").string(),
        (s.folder / "SongHistory.DB").string(), (s.folder / "Category.DB").string()};
    std::vector<std::string> json = ReportCommand(s);
    json.emplace_back("--json");
    std::vector<std::string> workbook = ReportCommand(s);
    // The empty argument only holds the place of the output path, which the next line fills in as
    // the second-last element.
    for (const char* a : {"--output", "", "--force"})
        workbook.emplace_back(a);
    workbook[workbook.size() - 2] = (s.work / "report.xlsx").string();

    // Starts at 1 to skip cat's own path and sum only the tables' sizes.
    std::uintmax_t tables = 0;
    for (std::size_t i = 1; i < cat.size(); ++i)
        tables += fs::file_size(cat[i]);
    char buf[300];
    std::snprintf(buf, sizeof buf,
                  "  velt-report report --month %d --year %d, %zu categories ticked, against cat of the four "
                  "tables (%.1f MB)\n  into /dev/null; medians of %d runs taking turns\n",
                  kMonth, kYear, s.categoryIds.size(), static_cast<double>(tables) / 1048576.0, kRounds);
    ctx.out << buf;

    // One run of each first: the tables in the page cache, the program loaded.
    RunProcess(cat, err);
    // The warm-up runs' figures are thrown away.
    RunProcess(json, err);
    RunProcess(workbook, err);
    Paired withJson, withOutput;
    // Each round runs cat, json, cat, workbook, and each report run is paired with the cat run
    // just before it, so both in a pair meet nearly the same load.
    for (int round = 0; round < kRounds; ++round) {
        const ProcessRun c1 = RunProcess(cat, err);
        const ProcessRun j = RunProcess(json, err);
        const ProcessRun c2 = RunProcess(cat, err);
        const ProcessRun w = RunProcess(workbook, err);
        withJson.add(j, c1);
        withOutput.add(w, c2);
    }
    // The goals since the workbook has one fill path and one compressor:
    // a little of the earlier speed (5x and 10x) was traded for them.
    withJson.print(ctx.out, "--json", 6);
    withOutput.print(ctx.out, "--output", 12);
    // The size of the workbook written in the last round.
    std::snprintf(buf, sizeof buf, "  workbook written: %.1f MB\n",
                  static_cast<double>(fs::file_size(s.work / "report.xlsx")) / 1048576.0);
    ctx.out << buf;
}

VELT_BENCH_SECTION(workbook_peer)
{
    const Station& s = StationOf(ctx);
    velt::testing::FakeMessages messages;
    velt::NullProgress progress;
    // The association table is read once; groupOf looks each performer up in it and holds it by
    // reference, so base must outlive the calculation.
    const std::vector<velt::TAccEntry> base = velt::LoadAccTable(s.associations.string());
    velt::ReportInputs in;
    in.folder = s.folder.string();
    in.period = velt::MonthPeriod(kYear, kMonth);
    in.categoryIds = s.categoryIds;
    in.groupOf = [&base](std::string_view name) { return velt::Get_Artist_ACCGroup(base, name); };
    in.messages = &messages;
    in.progress = &progress;
    // An empty result means the calculation refused to run, and the section stops with an error.
    const std::optional<velt::ReportResult> result = velt::Exec_Calculate(in);
    if (!result)
        throw velt::Error("the report run was refused");
    // The same filter PeerSheet applies, summed over both groups; each bool adds 0 or 1.
    std::size_t rows = 0;
    for (const auto& song : result->songs)
        rows +=
            song.PlayCount > 0 && (song.Group == velt::kGroupDomestic || song.Group == velt::kGroupForeign);

    const fs::path tmpl = fs::path(VELT_SOURCE_DIR) / "output/template/VELT_Report.xltx";
    const fs::path ours = s.work / "engine.xlsx";
    const fs::path peer = s.work / "libxlsxwriter.xlsx";
    const std::string caption = velt::output::PeriodCaption(in.period, kMonthName);
    // Each run writes the whole workbook again through a fresh FileSink, reporting to the same
    // messages and progress as the calculation.
    const auto engine = [&] {
        velt::excel::FileSink sink(ours, true);
        velt::output::OutputSettings settings;
        settings.templateName = tmpl.string();
        settings.monthName = kMonthName;
        settings.excel.messages = &messages;
        settings.excel.progress = &progress;
        settings.excel.sink = &sink;
        velt::output::Out_ToExcel(settings, *result);
    };
    // The peer gets the same songs and the same caption as the engine.
    const auto lxw = [&] { PeerWorkbook(peer, result->songs, caption); };

    // One unmeasured run of each first.
    engine();
    lxw();
    // Wall time, and the processor time of the whole process (every thread)
    // meanwhile, which moves less when the machine is shared.
    struct Timed {
        double wall, cpu;
    };
    // The process clock counts every thread of the process, including any the engine starts;
    // BestOf with one repeat is just that run's wall time.
    const auto timed = [](const auto& fn) {
        timespec c0{}, c1{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
        const double wall = velt::bench::BestOf(1, fn);
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
        return Timed{wall, static_cast<double>(c1.tv_sec - c0.tv_sec) +
                               static_cast<double>(c1.tv_nsec - c0.tv_nsec) / 1e9};
    };
    std::vector<double> a, b, ratio, cpuA, cpuB, cpuRatio;
    // Each round runs the peer first, then the engine; the ratio is peer over engine, so above 1
    // means the engine was faster.
    for (int round = 0; round < kRounds; ++round) {
        const Timed tb = timed(lxw);
        const Timed ta = timed(engine);
        a.push_back(ta.wall);
        b.push_back(tb.wall);
        ratio.push_back(tb.wall / ta.wall);
        cpuA.push_back(ta.cpu);
        cpuB.push_back(tb.cpu);
        cpuRatio.push_back(tb.cpu / ta.cpu);
    }
    char buf[500];
    std::snprintf(
        buf, sizeof buf,
        "  %zu report rows over the two sheets; medians of %d runs taking turns (processor time of "
        "all threads in brackets)\n"
        "  engine (template filled, saved)  %7.3f s (%.3f s)   %.1f MB\n"
        "  libxlsxwriter (new workbook)     %7.3f s (%.3f s)   %.1f MB\n"
        "  libxlsxwriter / engine           %7.2fx (min %.2f, max %.2f; processor time %.2fx)  goal: "
        "above 1x\n",
        rows, kRounds, Median(a), Median(cpuA), static_cast<double>(fs::file_size(ours)) / 1048576.0,
        Median(b), Median(cpuB), static_cast<double>(fs::file_size(peer)) / 1048576.0, Median(ratio),
        *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()),
        Median(cpuRatio));
    ctx.out << buf;
}
