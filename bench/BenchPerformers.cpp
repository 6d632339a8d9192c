// Classifying performers at a station's scale, on the large scheduler folder
// (20,000 performers, 5,000,000 plays):
//  - performer_search: a keystroke's search over the 20,000 names, against
//    the plain ways of doing it in the same run (each name lower-cased and
//    searched as a QString, when the window toolkit is built; each name
//    lower-cased byte by byte as a std::string), and the window logic's
//    whole keystroke (search, group of each name, in-place refresh of the
//    three lists and their counts, over in-memory lists);
//  - on_air_count: the plays per performer of the on-air mode for a month,
//    a quarter and a year, against the raw read of SongHistory.DB that the
//    report's stages are measured against.
#include "app/core/ReportForm.h"
#include "app/tests/FakeListControls.h"
#include "bench/Bench.h"
#include "classify/Classification.h"
#include "db/Paradox.h"
#include "report/ReportRun.h"
#include "support/NameFilter.h"
#include "support/Text.h"

#ifdef VELT_BENCH_QT
#include <QString>
#include <QStringList>
#endif

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace velt;

double Ms(double seconds)
{
    return seconds * 1000.0;
}

// Median of `runs` timings of fn, in seconds.
template <class Fn> double MedianOf(int runs, Fn&& fn)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i)
        t.push_back(bench::BestOf(1, fn));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The performers of the large folder, as the lists get them.
Names LargeFolderPerformers(const std::string& folder)
{
    return ArtistCache().Read(*FindSongTable(folder));
}

// What is typed, one keystroke after another: a Cyrillic name in capitals
// and a Latin one in small letters, as the large folder names its performers.
std::vector<std::string> Keystrokes()
{
    std::vector<std::string> typed;
    for (const std::string& word : {Utf8ToCp1251("ИСПОЛНИТЕЛЬ 19"), std::string("former 7")})
        for (std::size_t n = 1; n <= word.size(); ++n)
            typed.push_back(word.substr(0, n));
    return typed;
}

} // namespace

VELT_BENCH_SECTION(performer_search)
{
    const Names names = LargeFolderPerformers(ctx.largeFolder().string());
    const std::vector<std::string> typed = Keystrokes();
    const int runs = 7;

    // The peers get the names as they would hold them: QStrings as a list
    // widget does, or the bytes.
    std::vector<std::string> bytes;
    for (const Name64& n : names)
        bytes.push_back(n.str());
#ifdef VELT_BENCH_QT
    QStringList qnames;
    for (const Name64& n : names)
        qnames << QString::fromStdString(Cp1251ToUtf8(n.view()));
#endif

    double ours = 0, bytePeer = 0, qtPeer = 0, worstOurs = 0;
    std::size_t matchesOurs = 0, matchesQt = 0;
    bool sameAsQt = true;
    for (const std::string& text : typed) {
        std::size_t m = 0;
        const double t = MedianOf(runs, [&] {
            const NameFilter filter(text);
            m = 0;
            for (const Name64& n : names)
                m += filter.matches(n.view());
        });
        ours += t;
        worstOurs = std::max(worstOurs, t);
        matchesOurs += m;

        std::size_t mb = 0;
        bytePeer += MedianOf(runs, [&] {
            std::string pattern = text;
            for (char& c : pattern)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            mb = 0;
            for (const std::string& n : bytes) {
                std::string lower = n;
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                mb += lower.find(pattern) != std::string::npos;
            }
        });
#ifdef VELT_BENCH_QT
        std::size_t mq = 0;
        qtPeer += MedianOf(runs, [&] {
            const QString pattern = QString::fromStdString(Cp1251ToUtf8(text)).toLower();
            mq = 0;
            for (const QString& n : qnames)
                mq += n.toLower().contains(pattern);
        });
        matchesQt += mq;
        sameAsQt = sameAsQt && mq == m;
#endif
    }

    // The window logic's keystroke: the lists refreshed in place from the
    // names that match, with every name's group looked up.
    testing::FakeListBox lists[3];
    FormControls ui;
    ui.LB = {&lists[0], &lists[1], &lists[2]};
    ReportForm form(ui, "/nonexistent/velt-report");
    form.Artists = names;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (i % 10 != 9) {
            TAccEntry e;
            e.FName = names[i];
            e.FValue = static_cast<std::int16_t>(i % 2);
            form.AccBase.push_back(e);
        }
    form.Show_Artist();
    double logic = 0, worstLogic = 0;
    for (int r = 0; r < runs; ++r) {
        double round = 0;
        for (const std::string& text : typed) {
            const double t = bench::BestOf(1, [&] { form.SetFilter(Cp1251ToUtf8(text)); });
            round += t;
            worstLogic = std::max(worstLogic, t);
        }
        const double clear = bench::BestOf(1, [&] { form.SetFilter(""); });
        worstLogic = std::max(worstLogic, clear);
        logic = r == 0 ? round : std::min(logic, round);
    }

    const double n = static_cast<double>(typed.size());
    char buf[300];
    std::snprintf(buf, sizeof buf,
                  "  %zu performers, %zu keystrokes (\"ИСПОЛНИТЕЛЬ 19\" and \"former 7\" typed)\n",
                  names.size(), typed.size());
    ctx.out << buf;
    std::snprintf(buf, sizeof buf,
                  "  search, per keystroke:             %7.3f ms (worst %.3f ms), %zu matches in all\n",
                  Ms(ours / n), Ms(worstOurs), matchesOurs);
    ctx.out << buf;
    std::snprintf(buf, sizeof buf,
                  "  peer, std::string lower-cased:     %7.3f ms (%.1fx ours; ASCII letters only)\n",
                  Ms(bytePeer / n), ours > 0 ? bytePeer / ours : 0.0);
    ctx.out << buf;
#ifdef VELT_BENCH_QT
    std::snprintf(buf, sizeof buf,
                  "  peer, QString::toLower + contains: %7.3f ms (%.1fx ours), same matches: %s\n",
                  Ms(qtPeer / n), ours > 0 ? qtPeer / ours : 0.0, sameAsQt ? "yes" : "NO");
    ctx.out << buf;
#else
    (void)qtPeer;
    (void)matchesQt;
    (void)sameAsQt;
    ctx.out << "  peer, QString::toLower + contains: not built (no window toolkit)\n";
#endif
    std::snprintf(buf, sizeof buf,
                  "  window logic's keystroke:          %7.3f ms (worst %.3f ms; search, groups, in-place "
                  "refresh of the three lists)\n",
                  Ms(logic / n), Ms(worstLogic));
    ctx.out << buf;
    ctx.out << "  goal: a keystroke well under 50 ms\n";
}

VELT_BENCH_SECTION(on_air_count)
{
    const auto large = ctx.largeFolder();
    const std::string folder = large.string();
    const bench::TickedCategories categories = bench::HalfTheCategories(large);

    struct Row {
        const char* name;
        Period period;
        double best = 1e300;
        std::size_t performers = 0;
        std::int64_t plays = 0;
    };
    std::array<Row, 3> rows = {{{"month (June 2025)", MonthPeriod(2025, 6)},
                                {"quarter (II 2025)", QuarterPeriod(2025, 2)},
                                {"year (2025)", YearPeriod(2025)}}};
    double raw = 1e300;
    std::int64_t rawRows = 0;
    double sink = 0;
    // Taking turns, so that both meet the same load of the machine.
    for (int round = 0; round < 5; ++round) {
        for (Row& row : rows) {
            ReportInputs in;
            in.folder = folder;
            in.period = row.period;
            in.categoryIds = categories.ids;
            row.best = std::min(row.best, bench::BestOf(1, [&] {
                                    const auto counted = CountPerformerPlays(in);
                                    row.performers = counted ? counted->size() : 0;
                                    row.plays = 0;
                                    if (counted)
                                        for (const PerformerPlays& p : *counted)
                                            row.plays += p.plays;
                                }));
        }
        raw = std::min(raw, bench::BestOf(1, [&] {
                           const db::Table t = db::Table::open(large / "SongHistory.DB");
                           const int d = t.column("SongDatePlayed"), s = t.column("SongID"),
                                     c = t.column("CategoryID");
                           rawRows = 0;
                           t.scan([&](const db::Row& r) {
                               sink += r.number(d) + static_cast<double>(r.integer(s) + r.integer(c));
                               ++rawRows;
                           });
                       }));
    }
    char buf[300];
    std::snprintf(buf, sizeof buf, "  log of %lld plays, %d of %d categories ticked\n",
                  static_cast<long long>(rawRows), categories.ticked(), categories.of);
    ctx.out << buf;
    for (const Row& row : rows) {
        std::snprintf(buf, sizeof buf,
                      "  on-air count, %-18s %8.3f s  (%.2fx the raw read; %zu performers, %lld plays)\n",
                      row.name, row.best, raw > 0 ? row.best / raw : 0.0, row.performers,
                      static_cast<long long>(row.plays));
        ctx.out << buf;
    }
    std::snprintf(buf, sizeof buf, "  raw read of SongHistory.DB         %8.3f s\n", raw);
    ctx.out << buf;
    ctx.out << "  goal: ready well under a second (the count runs off the window's thread)\n";
    if (sink == 0.5)
        ctx.out << "  (checksum)\n";
}
