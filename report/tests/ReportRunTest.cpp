// The song catalogue, the counting of plays and the report run over small
// scheduler folders.
#include "report/tests/ReportFixtures.h"

#include "db/Paradox.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/Text.h"
#include "tests/support/LeftOutStation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>

namespace velt {
namespace {

using namespace velt::reporttest;
using velt::testing::ComposerRow;
using velt::testing::PlayRow;
using velt::testing::SongRow;

const std::string kTitle70(70, 'T');

using Calls = std::vector<std::pair<std::string, double>>;

// Stage 3 the plain way, the reference the run's count is checked with:
// the play log read row by row, each play of the period from the ticked
// categories looked up with FindSongID (the catalogue in key order) and
// tallied by its song's group.
void ReferenceCount(const ReportInputs& in, ReportResult& result)
{
    result.period = in.period;
    result.tally = PlayTally();
    PlayTally& tally = result.tally;
    const db::Table log = db::Table::open(*db::FindTableFile(in.folder, "SongHistory.DB"));
    const int cDate = log.column("SongDatePlayed"), cSong = log.column("SongID"),
              cCat = log.column("CategoryID");
    std::vector<std::int64_t> plays(result.songs.size(), 0);
    std::set<std::int64_t> unknown;
    bool emptyId = false;
    log.scan(
        [&](const db::Row& row) {
            const double value = row.number(cDate);
            const double day = std::floor(value);
            if (day < static_cast<double>(in.period.first) || day > static_cast<double>(in.period.last) ||
                (value == 0 && row.isNull(cDate)))
                return;
            if (std::find(in.categoryIds.begin(), in.categoryIds.end(), row.integer(cCat)) ==
                in.categoryIds.end())
                return;
            const std::int64_t id = row.integer(cSong);
            const std::int32_t pos =
                id > 0 && id <= INT32_MAX ? FindSongID(result.songs, static_cast<std::int32_t>(id)) : -1;
            if (pos < 0) {
                ++tally.unknownSongPlays;
                if (id == 0 && row.isNull(cSong))
                    emptyId = true;
                else
                    unknown.insert(id);
                return;
            }
            ++plays[static_cast<std::size_t>(pos)];
        },
        [] { ADD_FAILURE() << "the log changed while it was read"; });
    tally.unknownSongs = static_cast<std::int64_t>(unknown.size()) + (emptyId ? 1 : 0);
    std::map<std::string, std::int64_t> left;
    for (std::size_t i = 0; i < plays.size(); ++i) {
        TSongRecord& song = result.songs[i];
        song.PlayCount += static_cast<std::int32_t>(plays[i]);
        if (plays[i] == 0)
            continue;
        if (song.Group == 0)
            tally.domestic += plays[i];
        else if (song.Group == 1)
            tally.foreign += plays[i];
        else {
            tally.unclassifiedPlays += plays[i];
            left[song.Artist.str()] += plays[i];
        }
    }
    for (const auto& [name, n] : left)
        tally.unclassified.push_back({name, n});
    std::sort(tally.unclassified.begin(), tally.unclassified.end(),
              [](const PerformerPlays& a, const PerformerPlays& b) {
                  return a.plays != b.plays ? a.plays > b.plays : CompareBytes(a.name, b.name) < 0;
              });
}

double Day(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return DateTime(y, m, d, hh, mm, ss);
}

class Catalogue : public ::testing::Test {
  protected:
    TempFolder dir;
};

TEST_F(Catalogue, LoadsInKeyOrderWithRunTimesCutsAndComposers)
{
    // Rows out of key order, as the blocks of a grown table may hold them.
    WriteLongRunTimeSongs(dir.path() / "Song.DB", {
                                                      {30, "Third", "Artist C", 4, 0},
                                                      {10, kTitle70, std::string(66, 'A'), 3, 75},
                                                      {20, "Second", "Artist B", 0, 59},
                                                      {40, "Fourth", "Artist D", 0, 0},
                                                  });
    SchedulerData data;
    data.writeCategories = data.writeSongs = data.writeHistory = false;
    data.composers = {{20, "First composer"},
                      {999, "Unknown song"},
                      {20, "Last composer"},
                      {10, std::string(80, 'C')},
                      {0, "Null song"}};
    WriteSchedulerFolder(dir.path(), data);
    RunFixture f(dir.str(), {10});
    f.songs().resize(3); // left from an earlier run
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    EXPECT_TRUE(f.messages.warnings.empty());

    ASSERT_EQ(f.songs().size(), 4u);
    std::vector<std::int32_t> ids;
    for (const auto& s : f.songs())
        ids.push_back(s.SongID);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{10, 20, 30, 40}));

    const TSongRecord& s10 = f.songs()[0];
    EXPECT_EQ(s10.RunTime, 255.0); // 3 min 75 s, not normalised
    EXPECT_EQ(s10.Title.str(), std::string(64, 'T'));
    EXPECT_EQ(s10.Artist.str(), std::string(64, 'A'));
    EXPECT_EQ(s10.Composer.str(), std::string(64, 'C'));
    EXPECT_EQ(f.songs()[1].Composer.str(), "Last composer");
    EXPECT_EQ(f.songs()[1].RunTime, 59.0);
    EXPECT_EQ(f.songs()[2].RunTime, 240.0);
    EXPECT_EQ(f.songs()[2].Composer.str(), "");
    for (const auto& s : f.songs()) {
        EXPECT_EQ(s.PlayCount, 0);
        EXPECT_EQ(s.Group, -1);
    }
}

TEST_F(Catalogue, TableNamesMatchWhateverTheirCase)
{
    SchedulerData data;
    data.writeCategories = data.writeHistory = false;
    data.songs = {{1, "t", "a", 1, 0}};
    data.composers = {{1, "c"}};
    WriteSchedulerFolder(dir.path(), data);
    fs::rename(dir.path() / "Song.DB", dir.path() / "SONG.DB");
    fs::rename(dir.path() / "SongComposer.DB", dir.path() / "songcomposer.db");
    RunFixture f(dir.str(), {10});
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    EXPECT_TRUE(f.messages.warnings.empty());
    ASSERT_EQ(f.songs().size(), 1u);
    EXPECT_EQ(f.songs()[0].Composer.str(), "c");
}

TEST_F(Catalogue, MissingSongTableWarnsAndAnswersFalse)
{
    SchedulerData data;
    data.writeSongs = false;
    data.composers = {{1, "c"}};
    WriteSchedulerFolder(dir.path(), data);
    RunFixture f(dir.str(), {10});
    f.songs().resize(2);
    EXPECT_FALSE(Read_MusFile(f.in, f.result));
    EXPECT_TRUE(f.songs().empty());
    ASSERT_EQ(f.messages.warnings.size(), 1u);
    EXPECT_EQ(f.messages.warnings[0], "Не найдена база песен " + Add_PathSlash(dir.str()) + "Song.DB");
}

TEST_F(Catalogue, MissingComposerTableWarnsAndGoesOn)
{
    SchedulerData data;
    data.writeComposers = false;
    data.songs = {{1, "t", "a", 1, 0}, {2, "u", "b", 2, 0}};
    WriteSchedulerFolder(dir.path(), data);
    RunFixture f(dir.str(), {10});
    EXPECT_TRUE(Read_MusFile(f.in, f.result));
    ASSERT_EQ(f.songs().size(), 2u);
    EXPECT_TRUE(f.songs()[0].Composer.empty());
    ASSERT_EQ(f.messages.warnings.size(), 1u);
    EXPECT_EQ(f.messages.warnings[0],
              "Не найдена база авторов песен. " + Add_PathSlash(dir.str()) + "SongComposer.DB. Пропущено!");
}

TEST_F(Catalogue, EmptySongTable)
{
    SchedulerData data;
    data.composers = {{1, "c"}};
    WriteSchedulerFolder(dir.path(), data);
    RunFixture f(dir.str(), {10});
    EXPECT_TRUE(Read_MusFile(f.in, f.result));
    EXPECT_TRUE(f.songs().empty());
    EXPECT_EQ(FindSongID(f.songs(), 1), -1);
}

TEST_F(Catalogue, RunTimeOverflowIsAnErrorNamingTableAndSong)
{
    struct Case {
        std::int64_t mins, secs;
        bool overflows;
    };
    for (const Case& c : {Case{35791394, 7, false},   // 2147483640 + 7 = INT32_MAX
                          Case{35791394, 8, true},    // one past INT32_MAX
                          Case{35791395, 0, true},    // the product alone overflows
                          Case{-35791394, -8, false}, // INT32_MIN exactly
                          Case{-35791394, -9, true}}) {
        SCOPED_TRACE(std::to_string(c.mins) + " min " + std::to_string(c.secs) + " s");
        WriteLongRunTimeSongs(dir.path() / "Song.DB",
                              {{1, "ok", "a", 1, 0}, {77, "Long one", "a", c.mins, c.secs}});
        RunFixture f(dir.str(), {10});
        if (!c.overflows) {
            EXPECT_TRUE(Read_MusFile(f.in, f.result));
            EXPECT_EQ(f.songs().at(1).RunTime, static_cast<double>(c.mins * 60 + c.secs));
            continue;
        }
        try {
            Read_MusFile(f.in, f.result);
            ADD_FAILURE() << "no overflow error";
        } catch (const OverflowError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("Song.DB"), std::string::npos) << what;
            EXPECT_NE(what.find("song 77"), std::string::npos) << what;
        }
    }
}

// ---------------------------------------------------------------- counting

class Tables : public ::testing::Test {
  protected:
    void SetUp() override
    {
        SchedulerData data;
        data.writeHistory = false;
        data.songs = {{1, "One", "A", 3, 0}, {2, "Two", "B", 2, 0}, {3, "Three", "C", 1, 0}};
        WriteSchedulerFolder(dir.path(), data);
    }
    // SongHistory.DB alone (the catalogue stays).
    void WriteHistory(std::vector<PlayRow> plays, bool asDate = false)
    {
        SchedulerData data;
        data.writeCategories = data.writeSongs = data.writeComposers = false;
        data.plays = std::move(plays);
        data.historyAsDate = asDate;
        WriteSchedulerFolder(dir.path(), data);
    }
    void TearDown() override { velt::testing::SetClock(nullptr); }
    TempFolder dir;
};

// The parameter: SongDatePlayed is a Date column (true) or a Timestamp.
class Counting : public Tables, public ::testing::WithParamInterface<bool> {};

TEST_P(Counting, CountsThePlaysOfTheMonthFromTickedCategories)
{
    const bool timestamp = !GetParam();
    // February 2008 has 29 days. Each play row names its song; song 1 collects
    // the plays that must count, song 2 those that must not.
    std::vector<PlayRow> plays = {
        {Day(2008, 2, 1), 1, 10},              // first day, midnight (A)
        {Day(2008, 2, 29), 1, 20},             // last day (B) of a leap February
        {Day(2008, 2, 15, 12), 1, 10},         // mid-month
        {Day(2008, 1, 31, 23, 59, 59), 2, 10}, // the day before
        {Day(2008, 3, 1), 2, 10},              // the day after
        {Day(2007, 2, 15), 2, 10},             // another year
        {Day(2008, 2, 10), 2, 30},             // unticked category
        {Day(2008, 2, 10), 0, 10},             // SongID 0
        {Day(2008, 2, 10), -5, 10},            // negative SongID
        {Day(2008, 2, 10), 99, 10},            // not in the catalogue
        {Day(2008, 2, 11), 3, 20},
    };
    if (timestamp) {
        plays.push_back({Day(2008, 2, 29, 23, 59, 0), 1, 10});  // late on the last day
        plays.push_back({Day(2008, 2, 1, 0, 0, 1), 1, 20});     // early on the first day
        plays.push_back({Day(2008, 3, 1, 0, 0, 1), 2, 20});     // just after the month
        plays.push_back({Day(2008, 1, 31, 23, 59, 59), 2, 20}); // just before it
    }
    WriteHistory(plays, GetParam());

    RunFixture f(dir.str(), {10, 20});
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    f.count();
    EXPECT_EQ(f.song(1).PlayCount, timestamp ? 5 : 3);
    EXPECT_EQ(f.song(2).PlayCount, 0);
    EXPECT_EQ(f.song(3).PlayCount, 1);
}

TEST_P(Counting, NonLeapFebruaryEndsOnThe28th)
{
    WriteHistory({{Day(2007, 2, 28, 23), 1, 10}, {Day(2007, 3, 1), 2, 10}, {Day(2007, 2, 1), 1, 10}},
                 GetParam());
    RunFixture f(dir.str(), {10}, MonthPeriod(2007, 2));
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    f.count();
    EXPECT_EQ(f.song(1).PlayCount, 2);
    EXPECT_EQ(f.song(2).PlayCount, 0);
}

// A quarter and a year that hold a leap day count it, and end where they
// should, whatever the length of the period.
TEST_P(Counting, QuarterAndYearCrossTheLeapDay)
{
    WriteHistory(
        {
            {Day(2024, 2, 29, 12), 1, 10},
            {Day(2024, 1, 1), 1, 20},
            {Day(2024, 3, 31, 23, 59, 59), 1, 10},
            {Day(2024, 4, 1), 2, 10},
            {Day(2024, 12, 31, 23, 59, 59), 3, 10},
            {Day(2023, 12, 31, 23, 59, 59), 2, 10},
            {Day(2025, 1, 1), 2, 20},
            {Day(2024, 2, 29, 8), 3, 30}, // unticked
        },
        GetParam());
    struct Case {
        const char* what;
        Period period;
        std::int32_t song1, song2, song3;
    };
    const Case cases[] = {
        {"Q1 2024", QuarterPeriod(2024, 1), 3, 0, 0},
        {"2024", YearPeriod(2024), 3, 1, 1},
        {"February 2024", MonthPeriod(2024, 2), 1, 0, 0},
        {"the leap day alone", RangePeriod({2024, 2, 29}, {2024, 2, 29}), 1, 0, 0},
        {"Q2 2024", QuarterPeriod(2024, 2), 0, 1, 0},
        {"2023 to 2025", RangePeriod({2023, 1, 1}, {2025, 12, 31}), 3, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFixture f(dir.str(), {10, 20}, c.period);
        ASSERT_TRUE(Read_MusFile(f.in, f.result));
        f.count();
        EXPECT_EQ(f.song(1).PlayCount, c.song1);
        EXPECT_EQ(f.song(2).PlayCount, c.song2);
        EXPECT_EQ(f.song(3).PlayCount, c.song3);
        EXPECT_EQ(f.result.period, c.period);
    }
}

INSTANTIATE_TEST_SUITE_P(DateAndTimestampColumns, Counting, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Date" : "Timestamp"; });

using History = Tables;

TEST_F(History, NullDateNeverMatches)
{
    {
        using db::FieldType;
        db::ParadoxWriter w(dir.path() / "SongHistory.DB", {{"SongDatePlayed", FieldType::Timestamp},
                                                            {"SongID", FieldType::Long},
                                                            {"CategoryID", FieldType::Long}});
        w.addRow({std::monostate{}, std::int64_t{1}, std::int64_t{10}});
        w.addRow({Day(1899, 12, 30, 5), std::int64_t{1}, std::int64_t{10}});
        w.finish();
    }
    RunFixture f(dir.str(), {10}, MonthPeriod(1899, 12)); // December 1899 holds day 0
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    f.count();
    EXPECT_EQ(f.song(1).PlayCount, 1);
}

// Timestamp rows far from the month are passed over on their stored bytes;
// odd stored values (before year 1, a stored zero, infinities, NaN) must
// come out as the conversion of each row would decide.
TEST_F(History, OddTimestampsOutsideTheMonthNeverCount)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double year1 = -693593; // 1 January of year 1
    WriteHistory({
        {Day(2008, 2, 10, 7), 1, 10},
        {year1 + 0.5, 1, 10},
        {-693594, 2, 10}, // stored as 0 ms, not NULL: day 0
        {-693600, 2, 10}, // before year 1: negative milliseconds
        {inf, 2, 10},
        {-inf, 2, 10},
        {std::nan(""), 2, 10},
        {1e12, 2, 10},
        {Day(2008, 3, 1), 2, 10},
    });
    struct Case {
        const char* what;
        Period period;
        std::int32_t song1, song2; // plays that count
    };
    const Case cases[] = {
        {"February 2008", MonthPeriod(2008, 2), 1, 0},
        {"January of the year 1", MonthPeriod(1, 1), 1, 0},
        {"2000-01-01 to 2008-02-29", RangePeriod({2000, 1, 1}, {2008, 2, 29}), 1, 0},
        // Holds day 0, so every row is converted: the stored zero is a day of
        // it, and both plays of song 1 count.
        {"0001-01-01 to 2008-02-29", RangePeriod({1, 1, 1}, {2008, 2, 29}), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFixture f(dir.str(), {10}, c.period);
        ASSERT_TRUE(Read_MusFile(f.in, f.result));
        f.count();
        EXPECT_EQ(f.song(1).PlayCount, c.song1);
        EXPECT_EQ(f.song(2).PlayCount, c.song2);
    }
}

TEST_F(History, UntickedCategoriesReadNothing)
{
    // No history table at all: with nothing ticked it is never opened.
    RunFixture f(dir.str(), {});
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    f.count();
    for (const auto& s : f.songs())
        EXPECT_EQ(s.PlayCount, 0);
    EXPECT_TRUE(f.progress.calls.empty());
}

TEST_F(History, PlaysOnlyFromUntickedCategoriesCountNothing)
{
    WriteHistory({{Day(2008, 2, 3), 1, 30}, {Day(2008, 2, 4), 2, 20}});
    RunFixture f(dir.str(), {10});
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    f.count();
    for (const auto& s : f.songs())
        EXPECT_EQ(s.PlayCount, 0);
}

// A period is a plain value: one made by hand that no builder would give
// is refused by the run before it reads the log.
TEST_F(History, InvalidPeriodIsADateError)
{
    WriteHistory({{Day(2008, 2, 3), 1, 10}});
    const std::int64_t jan1Year1 = DaySerial(1, 1, 1);
    const std::int64_t dec31Year9999 = DaySerial(9999, 12, 31);
    const Period feb2008 = MonthPeriod(2008, 2);
    const std::vector<std::pair<const char*, Period>> cases = {
        {"nothing chosen", Period{}},
        {"last day before the first", {PeriodKind::Range, feb2008.last, feb2008.first}},
        {"before the year 1", {PeriodKind::Range, jan1Year1 - 1, feb2008.last}},
        {"after the year 9999", {PeriodKind::Year, feb2008.first, dec31Year9999 + 1}},
    };
    for (const auto& [what, period] : cases) {
        SCOPED_TRACE(what);
        RunFixture f(dir.str(), {10}, period);
        ASSERT_TRUE(Read_MusFile(f.in, f.result));
        EXPECT_THROW(f.count(), DateError);
    }
    RunFixture f(dir.str(), {10}, {PeriodKind::Range, jan1Year1, dec31Year9999});
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    f.count();
    EXPECT_EQ(f.song(1).PlayCount, 1);
}

TEST_F(History, MissingPlayLogIsATableErrorNamingIt)
{
    RunFixture f(dir.str(), {10});
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    try {
        f.count();
        ADD_FAILURE() << "no error";
    } catch (const TableError& e) {
        EXPECT_NE(std::string(e.what()).find("SongHistory.DB"), std::string::npos) << e.what();
    }
}

TEST_F(History, HeaderRecordCountsAreOnlyHints)
{
    // A scheduler that keeps its tables open leaves stale counts in their
    // headers, a damaged header any count: the rows are those of the data
    // blocks, read without a message.
    for (const std::uint32_t count : {1u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(count);
        WriteHistory({{Day(2008, 2, 3), 2, 10}, {Day(2008, 2, 4), 2, 10}, {Day(2008, 2, 5), 3, 10}});
        for (const char* table : {"Song.DB", "SongHistory.DB"}) {
            std::fstream file(dir.path() / table, std::ios::in | std::ios::out | std::ios::binary);
            const char bytes[4] = {static_cast<char>(count), static_cast<char>(count >> 8),
                                   static_cast<char>(count >> 16), static_cast<char>(count >> 24)};
            file.seekp(6);
            file.write(bytes, 4);
        }
        RunFixture f(dir.str(), {10});
        ASSERT_TRUE(Read_MusFile(f.in, f.result));
        f.count();
        EXPECT_EQ(f.songs().size(), 3u);
        EXPECT_EQ(f.song(2).PlayCount, 2);
        EXPECT_EQ(f.song(3).PlayCount, 1);
        EXPECT_TRUE(f.messages.warnings.empty());
    }
}

TEST_F(History, PlayCountOverflowIsAnError)
{
    WriteHistory({{Day(2008, 2, 3), 2, 10}});
    RunFixture f(dir.str(), {10});
    ASSERT_TRUE(Read_MusFile(f.in, f.result));
    f.songs()[1].PlayCount = INT32_MAX;
    EXPECT_THROW(f.count(), OverflowError);
}

// A play reaches the song FindSongID finds for its SongID, however the
// catalogue's keys lie: close together (looked up in a table by key), far
// apart, repeated (searched as FindSongID searches), negative or at the
// ends of the 32-bit range.
TEST_F(History, PlaysFindTheirSongWhateverTheCatalogueKeys)
{
    struct Case {
        const char* what;
        std::vector<std::int64_t> keys;
    };
    std::vector<std::int64_t> dense;
    for (std::int64_t k = 100; k < 160; ++k)
        if (k % 7 != 0)
            dense.push_back(k);
    const std::vector<Case> cases = {
        {"close together, with gaps", dense},
        {"far apart", {1, 2, 1000000, 1000001, 2000000000}},
        {"repeated keys", {5, 5, 5, 7, 9, 9, 12, 12}},
        {"negative and extreme keys", {-2147483647, -5, 0, 3, 4, 2147483646, 2147483647}},
        {"one song", {42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<LongSong> songs;
        for (const std::int64_t k : c.keys)
            songs.push_back({k, "t" + std::to_string(k), "a", 1, 0});
        WriteLongRunTimeSongs(dir.path() / "Song.DB", songs);
        // Each key once, and twice more when it is even, and keys that are
        // not in the catalogue.
        std::vector<PlayRow> plays;
        std::vector<std::int32_t> ids;
        for (const std::int64_t k : c.keys)
            for (int n = 0; n < (k % 2 == 0 ? 3 : 1); ++n)
                ids.push_back(static_cast<std::int32_t>(k));
        for (const std::int32_t missing : {1, 6, 99, 160, 999999, 2147483645, -1})
            ids.push_back(missing);
        for (const std::int32_t id : ids)
            plays.push_back({Day(2008, 2, 10), id, 10});
        WriteHistory(plays);

        RunFixture f(dir.str(), {10});
        ASSERT_TRUE(Read_MusFile(f.in, f.result));
        std::vector<std::int32_t> expected(f.songs().size(), 0);
        std::int64_t unknown = 0;
        for (const std::int32_t id : ids) {
            const std::int32_t pos = id > 0 ? FindSongID(f.songs(), id) : -1;
            if (pos >= 0)
                ++expected[static_cast<std::size_t>(pos)];
            else
                ++unknown;
        }
        f.count();
        std::vector<std::int32_t> counted;
        for (const TSongRecord& song : f.songs())
            counted.push_back(song.PlayCount);
        EXPECT_EQ(counted, expected);
        EXPECT_EQ(f.result.tally.unknownSongPlays, unknown);
    }
}

// ---------------------------------------------------------------- what was left out

// The hand-worked station: each kind of play that the report leaves out is
// counted, with its performers or songs; plays of other days or of unticked
// categories are left out of nothing.
TEST(LeftOut, EveryKindOfSkippedPlayIsToldAndNothingElse)
{
    TempFolder dir;
    WriteSchedulerFolder(dir.path(), velt::testing::LeftOutStation());
    const std::string station = "Station", garage = "Garage Band", ghost = "Ghost",
                      guest = Utf8ToCp1251("Гость");
    struct Case {
        const char* what;
        std::vector<std::int32_t> ticked;
        Period period;
        PlayTally tally;
    };
    const std::vector<Case> cases = {
        {"March, the categories meant",
         {10, 20},
         MonthPeriod(2025, 3),
         {3, 2, 11, {{station, 5}, {garage, 2}, {ghost, 2}, {guest, 2}}, 6, 4}},
        {"March, the jingles too",
         {10, 20, 30},
         MonthPeriod(2025, 3),
         {3, 2, 14, {{station, 8}, {garage, 2}, {ghost, 2}, {guest, 2}}, 9, 4}},
        {"the first quarter: February's last plays join",
         {10, 20},
         QuarterPeriod(2025, 1),
         {3, 2, 12, {{station, 5}, {garage, 3}, {ghost, 2}, {guest, 2}}, 7, 4}},
        {"April", {10, 20}, MonthPeriod(2025, 4), {0, 0, 2, {{station, 2}}, 1, 1}},
        {"a month without plays", {10, 20}, MonthPeriod(2025, 5), {}},
        {"only the jingles", {30}, MonthPeriod(2025, 3), {0, 0, 3, {{station, 3}}, 3, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunFixture f(dir.str(), c.ticked, c.period);
        f.in.groupOf = [](std::string_view name) {
            if (name == Utf8ToCp1251("Кино"))
                return 0;
            if (name == "Michael Jackson")
                return 1;
            if (name == "Ghost")
                return 2; // no group of the lists: left out as well
            return -1;
        };
        const std::optional<ReportResult> result = Exec_Calculate(f.in);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->period, c.period);
        const PlayTally& t = result->tally;
        EXPECT_EQ(t.domestic, c.tally.domestic);
        EXPECT_EQ(t.foreign, c.tally.foreign);
        EXPECT_EQ(t.unclassifiedPlays, c.tally.unclassifiedPlays);
        EXPECT_EQ(t.unclassified, c.tally.unclassified);
        EXPECT_EQ(t.unknownSongPlays, c.tally.unknownSongPlays);
        EXPECT_EQ(t.unknownSongs, c.tally.unknownSongs);
        // The counted plays are those the report's tables are built from.
        std::int64_t domestic = 0, foreign = 0, left = 0;
        for (const TSongRecord& s : result->songs)
            (s.Group == 0 ? domestic : (s.Group == 1 ? foreign : left)) += s.PlayCount;
        EXPECT_EQ(domestic, t.domestic);
        EXPECT_EQ(foreign, t.foreign);
        EXPECT_EQ(left, t.unclassifiedPlays);
    }
}

TEST(Prepare_Accociate, EveryoneGetsTheGroupOfTheirPerformer)
{
    TSongArray songs(3);
    songs[0].Artist = "Known";
    songs[1].Artist = "Foreign";
    songs[2].Artist = "Nobody";
    for (auto& s : songs)
        s.Group = 7;
    ReportInputs in;
    ReportResult result{songs, {}, {}};
    in.groupOf = [](std::string_view n) { return n == "Known" ? 0 : (n == "Foreign" ? 1 : -1); };
    Prepare_Accociate(in, result);
    EXPECT_EQ(result.songs[0].Group, 0);
    EXPECT_EQ(result.songs[1].Group, 1);
    EXPECT_EQ(result.songs[2].Group, -1);
    in.groupOf = nullptr; // no association base: everyone undefined
    Prepare_Accociate(in, result);
    EXPECT_EQ(result.songs[0].Group, -1);
}

TEST(Prepare_Accociate, PerformersWithSeveralSongsGetTheirOwnGroupEachTime)
{
    // Names repeat, interleaved, and one is the beginning of another.
    const std::vector<std::string> names = {"B", "A", "B", "AB", "A", "", "AB", "B", ""};
    TSongArray songs(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        songs[i].Artist = names[i];
    ReportInputs in;
    ReportResult result{songs, {}, {}};
    in.groupOf = [](std::string_view n) { return n == "A" ? 0 : (n == "AB" ? 1 : -1); };
    Prepare_Accociate(in, result);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(result.songs[i].Group, in.groupOf(names[i])) << "song " << i << " by '" << names[i] << "'";
}

// ---------------------------------------------------------------- the run

using ReportRunStages = Tables;

TEST_F(ReportRunStages, NothingTickedWarnsAndReadsNoTable)
{
    RunFixture f((dir.path() / "no such folder").string(), {});
    bool output = false;
    EXPECT_FALSE(Exec_Calculate(f.in, [&](const ReportResult&) { output = true; }).has_value());
    EXPECT_EQ(f.messages.warnings, (std::vector<std::string>{"Нет разрешенных категорий!"}));
    EXPECT_EQ(f.progress.calls, (Calls{{"", -1}}));
    EXPECT_FALSE(output);
}

TEST_F(ReportRunStages, MissingSongTableEndsTheRunWithoutAResult)
{
    RunFixture f((dir.path() / "empty").string(), {20});
    bool output = false;
    EXPECT_FALSE(Exec_Calculate(f.in, [&](const ReportResult&) { output = true; }).has_value());
    ASSERT_EQ(f.messages.warnings.size(), 1u);
    EXPECT_EQ(f.messages.warnings[0].rfind("Не найдена база песен ", 0), 0u);
    EXPECT_EQ(f.progress.calls, (Calls{{"Загрузка базы песен", 0}, {"", -1}}));
    EXPECT_FALSE(output);
}

// The scheduler may write its tables while a report reads them. A table
// that stands otherwise after the reading than before it (size,
// modification time, the header's change counters) is read again, and the
// report is that of the tables as they now stand; one that changes again is
// the scheduler at work: an error saying so, and nothing is written.
TEST_F(ReportRunStages, ATableWrittenDuringTheRunIsReadAgainOnceThenRefused)
{
    const fs::path log = dir.path() / "SongHistory.DB";
    // The log rewritten with `plays` plays of song 2, and its time moved on,
    // so that the change shows whatever the grain of the file system's clock.
    const auto rewrite = [&](int plays, int step) {
        WriteHistory(std::vector<PlayRow>(static_cast<std::size_t>(plays), {Day(2008, 2, 3), 2, 10}));
        fs::last_write_time(log, fs::file_time_type(std::chrono::seconds(1'700'000'000 + step)));
    };
    rewrite(2, 0);
    {
        SCOPED_TRACE("written once");
        RunFixture f(dir.str(), {10});
        f.in.groupOf = [](std::string_view) { return 0; };
        std::vector<int> readings;
        f.in.afterTablesRead = [&](int reading) {
            readings.push_back(reading);
            if (reading == 1)
                rewrite(5, 1);
        };
        std::int64_t written = -1;
        const std::optional<ReportResult> result =
            Exec_Calculate(f.in, [&](const ReportResult& run) { written = run.tally.domestic; });
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(readings, (std::vector<int>{1, 2}));
        EXPECT_EQ(result->tally.domestic, 5);
        EXPECT_EQ(written, 5);
    }
    {
        SCOPED_TRACE("written on every reading");
        RunFixture f(dir.str(), {10});
        f.in.groupOf = [](std::string_view) { return 0; };
        f.in.afterTablesRead = [&](int reading) { rewrite(3 + reading, 10 + reading); };
        bool written = false;
        try {
            Exec_Calculate(f.in, [&](const ReportResult&) { written = true; });
            ADD_FAILURE() << "no error";
        } catch (const db::TableChangedError& e) {
            EXPECT_EQ(std::string(e.what()),
                      log.string() + ": the scheduler is writing the table: it changed while the report "
                                     "read it, and again while it was read once more; try again in a "
                                     "moment");
            EXPECT_EQ(e.path(), log.string());
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(f.progress.calls.back(), (std::pair<std::string, double>{"", -1}));
    }
    {
        SCOPED_TRACE("the header's change counter alone");
        RunFixture f(dir.str(), {10});
        f.in.groupOf = [](std::string_view) { return 0; };
        int readings = 0;
        f.in.afterTablesRead = [&](int) {
            ++readings;
            const fs::file_time_type time = fs::last_write_time(log);
            {
                std::fstream file(log, std::ios::in | std::ios::out | std::ios::binary);
                file.seekg(0x2D);
                const char counter = static_cast<char>(file.get() + 1);
                file.seekp(0x2D);
                file.put(counter);
            }
            // The same size and time: only the counter tells.
            fs::last_write_time(log, time);
        };
        EXPECT_THROW(Exec_Calculate(f.in), db::TableChangedError);
        EXPECT_EQ(readings, 2);
    }
}

TEST_F(ReportRunStages, FiveStagesInOrderThenTheWindowCloses)
{
    WriteHistory({{Day(2008, 2, 3), 2, 10}, {Day(2008, 2, 3), 2, 10}});
    RunFixture f(dir.str(), {10});
    f.in.groupOf = [](std::string_view) { return 0; };
    Calls atOutput;
    std::vector<std::string> artistsAtOutput;
    // The first look at the clock is due, later ones are not. The log is
    // counted beside the catalogue; stage 3 moves the gauge to the share of
    // the log read once the period has shown a play: here, by the end of
    // the count, the whole log.
    velt::testing::SetClock([] { return 40000.0; });
    const std::optional<ReportResult> result = Exec_Calculate(f.in, [&](const ReportResult& run) {
        atOutput = f.progress.calls;
        for (const auto& s : run.songs)
            artistsAtOutput.push_back(s.Artist.str());
    });
    ASSERT_TRUE(result.has_value());

    const Calls stages = {{"Загрузка базы песен", 0},    {"Обработка соответствий", 0},
                          {"Выполнение работы", 0},      {"", 100},
                          {"Сортировка результатов", 0}, {"Вывод данных", 0}};
    EXPECT_EQ(atOutput, stages);
    Calls all = stages;
    all.push_back({"", -1});
    EXPECT_EQ(f.progress.calls, all);
    // Report order: performer A, B, C; the output was given the same songs.
    const TSongArray& songs = result->songs;
    ASSERT_EQ(songs.size(), 3u);
    EXPECT_EQ(songs[0].Artist.str(), "A");
    EXPECT_EQ(songs[1].Artist.str(), "B");
    EXPECT_EQ(songs[1].PlayCount, 2);
    EXPECT_EQ(songs[1].Group, 0);
    EXPECT_EQ(artistsAtOutput, (std::vector<std::string>{"A", "B", "C"}));
}

// The run works the report order out while it counts the plays by SongID
// on another thread: its songs must be those the stages leave when run one
// after another with the plays counted the plain way (ReferenceCount),
// record for record, in a catalogue full of twins (equal performer and title) whose
// order the heap sort's ties decide, with plays and composers on them.
// With the songs' table in key order (the report order's keys are then made
// as the songs are read) and out of it (they are made afterwards).
TEST_F(ReportRunStages, TheWholeRunLeavesTheSongsOfTheStagesRunOneByOne)
{
    for (const bool inKeyOrder : {true, false}) {
        SCOPED_TRACE(inKeyOrder ? "songs in key order" : "songs out of key order");
        SchedulerData data;
        data.writeCategories = false;
        for (std::int32_t id = 1; id <= 600; ++id) {
            data.songs.push_back(
                {id, "t" + std::to_string(id * 7 % 5), "a" + std::to_string(id * 13 % 9), 3, id % 60});
            if (id % 4 != 0)
                data.composers.push_back({id, "c" + std::to_string(id)});
        }
        if (!inKeyOrder)
            std::reverse(data.songs.begin(), data.songs.end());
        for (int i = 0; i < 3000; ++i)
            data.plays.push_back({Day(2008, 2, 1 + i % 29), 1 + i * 37 % 650, i % 3 == 0 ? 20 : 10});
        WriteSchedulerFolder(dir.path(), data);
        const auto groupOf = [](std::string_view name) { return static_cast<int>(name.back() % 3) - 1; };

        RunFixture whole(dir.str(), {10});
        whole.in.groupOf = groupOf;
        const std::optional<ReportResult> run = Exec_Calculate(whole.in);
        ASSERT_TRUE(run.has_value());

        RunFixture stages(dir.str(), {10});
        stages.in.groupOf = groupOf;
        ASSERT_TRUE(Read_MusFile(stages.in, stages.result));
        Prepare_Accociate(stages.in, stages.result);
        ReferenceCount(stages.in, stages.result);
        Sort_Result(stages.result.songs);

        const auto records = [](const TSongArray& songs) {
            std::vector<std::string> out;
            for (const TSongRecord& s : songs)
                out.push_back(std::to_string(s.SongID) + " " + s.Artist.str() + " " + s.Title.str() + " " +
                              s.Composer.str() + " " + std::to_string(s.PlayCount) + " " +
                              std::to_string(s.Group) + " " + std::to_string(s.RunTime));
            return out;
        };
        ASSERT_EQ(run->songs.size(), 600u);
        EXPECT_EQ(records(run->songs), records(stages.result.songs));
        EXPECT_EQ(run->tally, stages.result.tally);
        EXPECT_FALSE(run->tally.unclassified.empty());

        // Without an association base every performer is unclassified.
        RunFixture bare(dir.str(), {10});
        const std::optional<ReportResult> unmarked = Exec_Calculate(bare.in);
        ASSERT_TRUE(unmarked.has_value());
        RunFixture bareStages(dir.str(), {10});
        ASSERT_TRUE(Read_MusFile(bareStages.in, bareStages.result));
        Prepare_Accociate(bareStages.in, bareStages.result);
        ReferenceCount(bareStages.in, bareStages.result);
        Sort_Result(bareStages.result.songs);
        EXPECT_EQ(records(unmarked->songs), records(bareStages.result.songs));
        EXPECT_EQ(unmarked->tally, bareStages.result.tally);
        EXPECT_EQ(unmarked->tally.domestic + unmarked->tally.foreign, 0);
    }
}

TEST_F(ReportRunStages, ErrorInAStageClosesTheWindowAndPropagates)
{
    // No SongHistory.DB: stage 3 fails.
    RunFixture f(dir.str(), {10});
    bool output = false;
    EXPECT_THROW(Exec_Calculate(f.in, [&](const ReportResult&) { output = true; }), TableError);
    ASSERT_FALSE(f.progress.calls.empty());
    EXPECT_EQ(f.progress.calls.back(), (std::pair<std::string, double>{"", -1}));
    EXPECT_EQ(f.progress.calls[f.progress.calls.size() - 2].first, "Выполнение работы");
    EXPECT_FALSE(output);

    // An error the output stage does not handle.
    WriteHistory({});
    RunFixture g(dir.str(), {10});
    EXPECT_THROW(
        Exec_Calculate(g.in, [](const ReportResult&) { throw SpreadsheetError("template.xlsx: damaged"); }),
        SpreadsheetError);
    EXPECT_EQ(g.progress.calls.back(), (std::pair<std::string, double>{"", -1}));
}

// The run, its error's message in error (left empty when there is none).
std::optional<ReportResult> RunCatching(const ReportInputs& in, std::string& error)
{
    try {
        return Exec_Calculate(in);
    } catch (const Error& e) {
        error = e.what();
    }
    return std::nullopt;
}

// The play log is read on another thread from the start of the run, yet
// each error comes at the stage that meets it, in the order of the stages:
// the catalogue's before the log's, nothing of the log's when the run is
// refused for want of Song.DB, the log's and the period's in stage 3.
TEST(ReportRunErrors, EachErrorComesAtItsStageWhicheverThreadMetIt)
{
    struct Case {
        const char* what;
        bool songTable;    // Song.DB there
        bool damagedSongs; // ... and damaged
        int history;       // 0 none, 1 good, 2 damaged
        bool validPeriod;
        std::string error;     // a piece of the error's message, empty: none
        std::string lastStage; // the last stage shown before the window closed
    };
    const std::vector<Case> cases = {
        {"a damaged catalogue and no log", true, true, 0, true, "Song.DB", "Загрузка базы песен"},
        {"no catalogue, no log, no valid period", false, false, 0, false, "", "Загрузка базы песен"},
        {"no log", true, false, 0, true, "SongHistory.DB: the play log was not found", "Выполнение работы"},
        {"a damaged log", true, false, 2, true, "SongHistory.DB", "Выполнение работы"},
        {"a period that is none", true, false, 1, false, "The report period", "Выполнение работы"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        SchedulerData data;
        data.writeSongs = c.songTable;
        data.writeHistory = c.history != 0;
        data.songs = {{1, "One", "A", 3, 0}, {2, "Two", "B", 2, 0}};
        data.plays = {{Day(2008, 2, 3), 2, 10}};
        WriteSchedulerFolder(dir.path(), data);
        if (c.damagedSongs)
            velt::testing::WriteBytes(dir / "Song.DB", std::string(3000, '\x7F'));
        if (c.history == 2)
            velt::testing::WriteBytes(dir / "SongHistory.DB", std::string(3000, '\x7F'));
        RunFixture f(dir.str(), {10});
        if (!c.validPeriod)
            f.in.period = Period{PeriodKind::Range, static_cast<std::int64_t>(Day(2008, 3, 1)),
                                 static_cast<std::int64_t>(Day(2008, 2, 1))};
        std::string error;
        const std::optional<ReportResult> result = RunCatching(f.in, error);
        if (c.error.empty()) {
            EXPECT_EQ(error, "");
            EXPECT_FALSE(result.has_value());
            EXPECT_EQ(f.messages.warnings.size(), 1u); // Song.DB was not found
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
        ASSERT_GE(f.progress.calls.size(), 2u);
        EXPECT_EQ(f.progress.calls.back(), (std::pair<std::string, double>{"", -1}));
        EXPECT_EQ(f.progress.calls[f.progress.calls.size() - 2].first, c.lastStage);
    }
}

// The front end's preparation (the command line's loading of the association
// table) runs once while the log is counted and the catalogue read: its
// error ends the run before any other, whatever else is wrong (a table
// missing or damaged, a warning due), with no message shown; when it
// succeeds the run goes on with what it prepared.
TEST(ReportRunErrors, TheFrontEndsPreparationComesBeforeEveryStage)
{
    struct Case {
        const char* what;
        bool songTable, history, ticked;
        bool composers = true, damagedSongs = false;
    };
    const std::vector<Case> cases = {
        {"everything there", true, true, true},
        {"no catalogue", false, true, true},
        {"no log", true, false, true},
        {"nothing ticked", true, true, false},
        {"no composer table", true, true, true, false},
        {"a damaged catalogue", true, true, true, true, true},
    };
    for (const Case& c : cases) {
        for (const bool fails : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fails ? ", the preparation fails" : ""));
            TempFolder dir;
            SchedulerData data;
            data.writeSongs = c.songTable;
            data.writeHistory = c.history;
            data.writeComposers = c.composers;
            data.songs = {{1, "One", "A", 3, 0}, {2, "Two", "B", 2, 0}};
            data.plays = {{Day(2008, 2, 3), 1, 10}, {Day(2008, 2, 4), 2, 10}};
            WriteSchedulerFolder(dir.path(), data);
            if (c.damagedSongs)
                std::filesystem::resize_file(dir.path() / "Song.DB", 100);
            RunFixture f(dir.str(), c.ticked ? std::vector<std::int32_t>{10} : std::vector<std::int32_t>{});
            int calls = 0;
            int group = -1; // what the preparation sets up for groupOf
            f.in.groupOf = [&group](std::string_view) { return group; };
            f.in.whileLogCounts = [&] {
                ++calls;
                if (fails)
                    throw TableError("associations.db: not an association table", "associations.db");
                group = 0;
            };
            std::string error;
            const std::optional<ReportResult> result = RunCatching(f.in, error);
            EXPECT_EQ(calls, 1);
            if (fails) {
                EXPECT_EQ(error, "associations.db: not an association table");
                EXPECT_TRUE(f.messages.warnings.empty());
                EXPECT_TRUE(f.messages.errors.empty());
            } else if (c.damagedSongs) {
                EXPECT_NE(error.find("Song.DB"), std::string::npos) << error;
            } else if (c.songTable && c.history && c.ticked) {
                ASSERT_TRUE(result.has_value()) << error;
                EXPECT_EQ(result->tally.domestic, 2); // the groups the preparation set up
                EXPECT_EQ(f.messages.warnings.size(), c.composers ? 0u : 1u);
            } else {
                EXPECT_FALSE(result.has_value() && error.empty());
            }
        }
    }
}

TEST_F(ReportRunStages, EmptyMonthStillRunsAllStagesAndASecondRunRepeatsTheFirst)
{
    WriteHistory({{Day(2008, 5, 3), 2, 10}});
    RunFixture f(dir.str(), {10});
    int outputs = 0;
    const auto output = [&](const ReportResult&) { ++outputs; };
    const std::optional<ReportResult> empty = Exec_Calculate(f.in, output);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(f.progress.calls.size(), 6u); // five stages and the close, no gauge moves
    for (const auto& s : empty->songs)
        EXPECT_EQ(s.PlayCount, 0);

    WriteHistory({{Day(2008, 2, 3), 2, 10}});
    const std::optional<ReportResult> first = Exec_Calculate(f.in, output);
    const std::optional<ReportResult> second = Exec_Calculate(f.in, output);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    ASSERT_EQ(second->songs.size(), first->songs.size());
    for (std::size_t i = 0; i < first->songs.size(); ++i) {
        EXPECT_EQ(second->songs[i].SongID, first->songs[i].SongID);
        EXPECT_EQ(second->songs[i].PlayCount, first->songs[i].PlayCount); // nothing carried over
    }
    EXPECT_EQ(second->songs[1].PlayCount, 1);
}

} // namespace
} // namespace velt
