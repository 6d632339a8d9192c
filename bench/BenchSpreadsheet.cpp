// The report output on a 20,000-row table: the template filled through the
// automation layer and the in-process engine and saved, against the same
// fill done by openpyxl (bench/fill_template_openpyxl.py) in the same run.
#include "bench/Bench.h"
#include "excel/FileSink.h"
#include "output/ReportOutput.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Both fills use this row count: the engine through Songs(), and the openpyxl script, which gets
// it as its last argument.
constexpr int kRows = 20000;

// ru_maxrss is the peak so far and never falls, so a before/after difference is only the growth of
// the peak; it is 0 when the fill stays under an earlier high.
long PeakRssKb()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The values cycle so that names repeat as in a real catalogue. For example, i = 505 gives
// composer 5, performer 505, run time 180 + 25 = 205 s, plays 1 + 1 = 2 and SongID 506. The text
// is converted to CP1251 as the output expects.
velt::TSongArray Songs()
{
    velt::TSongArray songs(kRows);
    for (int i = 0; i < kRows; ++i) {
        auto& s = songs[static_cast<std::size_t>(i)];
        s.Title = velt::Utf8ToCp1251("Песня " + std::to_string(i));
        s.Composer = velt::Utf8ToCp1251("Композитор " + std::to_string(i % 500));
        s.Artist = velt::Utf8ToCp1251("Исполнитель " + std::to_string(i % 2000));
        s.RunTime = 180 + i % 120;
        s.PlayCount = 1 + i % 7;
        s.Group = 0;
        s.SongID = i + 1;
    }
    return songs;
}

} // namespace

VELT_BENCH_SECTION(spreadsheet_fill)
{
    const fs::path tmpl = fs::path(VELT_SOURCE_DIR) / "output/template/VELT_Report.xltx";
    // The process id in the name keeps concurrent runs apart; the folder is removed at the end.
    const fs::path work = fs::temp_directory_path() / ("velt-bench-xlsx-" + std::to_string(::getpid()));
    fs::create_directories(work);
    const velt::ReportResult result{Songs(), velt::MonthPeriod(2005, 3), {}};
    velt::testing::FakeMessages messages;
    velt::NullProgress progress;

    const long rssBefore = PeakRssKb();
    int run = 0;
    fs::path last;
    // Each of the three runs writes its own numbered file, so none overwrites another; `last`
    // keeps the final one for the size shown below.
    const double engine = velt::bench::BestOf(3, [&] {
        last = work / ("engine-" + std::to_string(run++) + ".xlsx");
        velt::excel::FileSink sink(last);
        velt::output::OutputSettings settings;
        settings.templateName = tmpl.string();
        // This matches the March period in `result`.
        settings.monthName = "Март";
        settings.excel.messages = &messages;
        settings.excel.progress = &progress;
        settings.excel.sink = &sink;
        velt::output::Out_ToExcel(settings, result);
    });
    const long rssAfter = PeakRssKb();
    const auto engineSize = fs::file_size(last);

    char buf[256];
    ctx.out << "  template filled with " << kRows << " rows x 9 columns and saved (Out_ToExcel):\n";
    std::snprintf(buf, sizeof buf,
                  "    engine (best of 3)         %8.3f s   output %.1f MB, peak RSS +%.1f MB\n", engine,
                  engineSize / 1048576.0, (rssAfter - rssBefore) / 1024.0);
    ctx.out << buf;

    // openpyxl is compared only when python3 is executable and `import openpyxl` exits with 0.
    if (::access("/usr/bin/python3", X_OK) != 0 ||
        std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) {
        ctx.out << "    openpyxl: not installed, no comparison\n";
    } else {
        const fs::path script = fs::path(VELT_SOURCE_DIR) / "bench/fill_template_openpyxl.py";
        const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + tmpl.string() + "' '" +
                                (work / "openpyxl.xlsx").string() + "' " + std::to_string(kRows);
        double inside = 0;
        // Wall time includes the interpreter start-up; the script's own figure is read into
        // `inside`.
        const double wall = velt::bench::BestOf(1, [&] {
            FILE* p = ::popen(cmd.c_str(), "r");
            if (p) {
                // The first number on the script's output is taken as its fill time in seconds.
                // Without one, `inside` stays 0 and the ratio is not printed.
                if (std::fscanf(p, "%lf", &inside) != 1)
                    inside = 0;
                ::pclose(p);
            }
        });
        std::snprintf(
            buf, sizeof buf,
            "    openpyxl                   %8.3f s   (%.3f s with interpreter start-up), output %.1f MB\n",
            inside, wall,
            fs::exists(work / "openpyxl.xlsx") ? fs::file_size(work / "openpyxl.xlsx") / 1048576.0 : 0.0);
        ctx.out << buf;
        // Both times must be positive, so the ratio never divides by zero.
        if (engine > 0 && inside > 0) {
            std::snprintf(buf, sizeof buf, "    ratio openpyxl / engine    %8.1f x  (goal: at least 20 x)\n",
                          inside / engine);
            ctx.out << buf;
        }
    }
    // The error_code overload keeps a failed removal from throwing.
    std::error_code ec;
    fs::remove_all(work, ec);
}
