// The report calculation on the large scheduler folder: each of stages 1-4
// timed on its own (catalogue, composers, associations, counting, sort)
// against a bare read of SongHistory.DB in the same run, with the peak
// resident memory, and the distinct-performer read the performer lists make.
#include "bench/Bench.h"
#include "classify/Classification.h"
#include "db/Paradox.h"
#include "report/ReportRun.h"
#include "support/Engine.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

long PeakRssKb()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void Line(std::ostream& out, const char* what, double seconds, const char* note = "")
{
    char buf[200];
    std::snprintf(buf, sizeof buf, "  %-34s %8.3f s%s\n", what, seconds, note);
    out << buf;
}

// A folder that holds only the large folder's Song.DB, for timing the
// catalogue without the composers.
fs::path SongsOnlyFolder(const fs::path& large)
{
    const fs::path dir = fs::temp_directory_path() / "velt_bench_songs_only";
    fs::create_directories(dir);
    for (const char* name : {"Song.DB", "Song.MB"}) {
        const fs::path src = large / name;
        const fs::path dst = dir / name;
        std::error_code ec;
        fs::remove(dst, ec);
        if (fs::exists(src))
            fs::create_symlink(src, dst);
    }
    return dir;
}

} // namespace

VELT_BENCH_SECTION(report_run)
{
    using namespace velt;
    const fs::path large = ctx.largeFolder();
    const std::string folder = large.string();
    const long rssStart = PeakRssKb();

    // The window's state: categories with half of them ticked, the performers
    // and an association base that classifies every one of them.
    testing::FakeMessages messages;
    ArtistCache artistCache;
    Names artists;
    const auto songTable = FindSongTable(folder);
    const double artistsCold = bench::BestOf(1, [&] { artists = artistCache.Read(*songTable); });
    const double artistsWarm = bench::BestOf(3, [&] { artists = artistCache.Read(*songTable); });

    std::vector<TAccEntry> base;
    for (std::size_t i = 0; i < artists.size(); ++i) {
        TAccEntry e;
        e.FName = artists[i];
        e.FValue = static_cast<std::int16_t>(i % 2);
        base.push_back(e);
    }
    std::sort(base.begin(), base.end(), [](const TAccEntry& a, const TAccEntry& b) {
        return CompareBytes(a.FName.view(), b.FName.view()) < 0;
    });

    NullProgress progress;
    ReportInputs in;
    in.folder = folder;
    in.period = MonthPeriod(2025, 6); // a month in the middle of the log
    const bench::TickedCategories categories = bench::HalfTheCategories(large);
    in.categoryIds = categories.ids;
    in.groupOf = [&base](std::string_view name) { return Get_Artist_ACCGroup(base, name); };
    in.messages = &messages;
    in.progress = &progress;
    ReportResult result;
    TSongArray& songs = result.songs;

    // Stage 1 without composers, then whole.
    ReportInputs songsOnly = in;
    songsOnly.folder = SongsOnlyFolder(large).string();
    const double catalogue = bench::BestOf(3, [&] { Read_MusFile(songsOnly, result); });
    const double stage1 = bench::BestOf(3, [&] { Read_MusFile(in, result); });
    const double composers = std::max(0.0, stage1 - catalogue);
    const std::size_t songCount = songs.size();

    Performers performers;
    const double associate = bench::BestOf(3, [&] { performers = Prepare_Accociate(in, result); });

    // Counting and the bare read of the play log (open, and hand out every row's three
    // columns, nothing else) take turns, so that both meet the same load of
    // the machine; the best of five of each counts.
    std::int64_t plays = 0;
    std::int64_t rows = 0;
    double sink = 0;
    double counting = 1e300, raw = 1e300;
    const long rssBeforeCounting = PeakRssKb();
    long rssAfterCounting = 0, rssAfterRaw = 0;
    for (int round = 0; round < 5; ++round) {
        counting = std::min(counting, bench::BestOf(1, [&] {
                                for (auto& s : songs)
                                    s.PlayCount = 0;
                                // Stage 3 on its own: the scan started and waited for.
                                LogScan scan(in);
                                Exec_History(in, result, scan, SongKeys(songs), performers);
                            }));
        if (round == 0)
            rssAfterCounting = PeakRssKb();
        raw = std::min(raw, bench::BestOf(1, [&] {
                           const db::Table t = db::Table::open(large / "SongHistory.DB");
                           const int d = t.column("SongDatePlayed"), s = t.column("SongID"),
                                     c = t.column("CategoryID");
                           rows = 0;
                           t.scan([&](const db::Row& r) {
                               sink += r.number(d) + static_cast<double>(r.integer(s) + r.integer(c));
                               ++rows;
                           });
                       }));
        if (round == 0)
            rssAfterRaw = PeakRssKb();
    }
    for (const auto& s : songs)
        plays += s.PlayCount;

    double sort = 1e300;
    for (int i = 0; i < 3; ++i) {
        TSongArray sorted = songs;
        sort = std::min(sort, bench::BestOf(1, [&] { Sort_Result(sorted); }));
    }

    const double stages = stage1 + associate + counting + sort;
    char buf[300];
    std::snprintf(buf, sizeof buf,
                  "  %zu songs, %zu performers, %d of %d categories ticked, %lld plays counted in June 2025 "
                  "(log of %lld rows)\n",
                  songCount, base.size(), categories.ticked(), categories.of, static_cast<long long>(plays),
                  static_cast<long long>(rows));
    ctx.out << buf;
    Line(ctx.out, "1a catalogue (Song.DB)", catalogue);
    Line(ctx.out, "1b composers (SongComposer.DB)", composers);
    Line(ctx.out, "2  associations", associate);
    Line(ctx.out, "3  counting (SongHistory.DB)", counting, " (without the window's refresh pauses)");
    Line(ctx.out, "4  sort", sort, " (whole catalogue, heap sort)");
    Line(ctx.out, "   stages 1-4", stages);
    Line(ctx.out, "   raw read of SongHistory.DB", raw);
    std::snprintf(buf, sizeof buf, "  stages 1-4 / raw read: %.2fx (goal: under 3x)\n",
                  raw > 0 ? stages / raw : 0.0);
    ctx.out << buf;
    std::snprintf(buf, sizeof buf,
                  "  peak RSS: %.1f MB at start, %.1f MB with the catalogue loaded, %.1f MB after the first "
                  "counting,\n            %.1f MB after the first raw read, %.1f MB at the end\n",
                  rssStart / 1024.0, rssBeforeCounting / 1024.0, rssAfterCounting / 1024.0,
                  rssAfterRaw / 1024.0, PeakRssKb() / 1024.0);
    ctx.out << buf;
    Line(ctx.out, "distinct performers, first read", artistsCold);
    Line(ctx.out, "distinct performers, unchanged file", artistsWarm, " (per keystroke)");
    if (sink == 0.5) // keeps the raw read from being optimised away
        ctx.out << "  (checksum)\n";
}
