#pragma once
// Fixtures of the report tests: a temporary scheduler folder, a report
// run's inputs over it with three categories, and one table the shared folder
// builder cannot make (running times in Long columns that can overflow).
#include "db/writer/ParadoxWriter.h"
#include "report/ReportRun.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/SchedulerFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velt::reporttest {

namespace fs = std::filesystem;
using testing::DateTime;
using testing::SchedulerData;
using testing::TempFolder;
using testing::WriteSchedulerFolder;

// An unkeyed Song.DB with Long running-time columns, rows in the order given.
struct LongSong {
    std::int64_t id;
    std::string title, artist; // Windows-1251
    std::int64_t mins, secs;
};
inline void WriteLongRunTimeSongs(const fs::path& file, const std::vector<LongSong>& rows)
{
    using db::FieldType;
    db::ParadoxWriter w(file, {{"SongID", FieldType::Long},
                               {"SongTitle", FieldType::Alpha, 100},
                               {"SongArtistDisplayText", FieldType::Alpha, 100},
                               {"SongRunTimeMins", FieldType::Long},
                               {"SongRunTimeSecs", FieldType::Long}});
    for (const auto& r : rows)
        w.addRow({r.id, r.title, r.artist, r.mins, r.secs});
    w.finish();
}

// A report run's inputs over `folder` with three categories (ids 10, 20,
// 30) of which the given ones are ticked, for a period (February 2008
// unless told), and a result for the stages to fill.
struct RunFixture {
    std::vector<TCategoryEntry> categories; // the folder's, as Category.DB would list them
    testing::FakeMessages messages;
    testing::RecordingProgress progress;
    ReportInputs in;
    ReportResult result;

    RunFixture(const std::string& folder, std::vector<std::int32_t> ticked,
               Period period = MonthPeriod(2008, 2))
    {
        for (std::int32_t id : {10, 20, 30}) {
            TCategoryEntry e;
            e.CategoryID = id;
            e.CatName = "cat" + std::to_string(id);
            categories.push_back(e);
            for (auto t : ticked)
                if (t == id)
                    in.categoryIds.push_back(id);
        }
        in.folder = folder;
        in.period = period;
        in.messages = &messages;
        in.progress = &progress;
    }
    TSongArray& songs() { return result.songs; }
    // Stages 2 and 3 over the catalogue read, as the run makes them: the
    // groups marked, the play log scanned on its own thread and its plays
    // taken to the songs. Nothing with no category ticked.
    void count()
    {
        result.period = in.period;
        result.tally = PlayTally();
        if (in.categoryIds.empty())
            return;
        LogScan scan(in);
        const Performers performers = Prepare_Accociate(in, result);
        Exec_History(in, result, scan, SongKeys(result.songs), performers);
    }
    // The song with this key; only while the catalogue is in key order.
    const TSongRecord& song(std::int32_t id) const
    {
        const std::int32_t pos = FindSongID(result.songs, id);
        EXPECT_GE(pos, 0) << "song " << id;
        return result.songs.at(static_cast<std::size_t>(pos < 0 ? 0 : pos));
    }
};

} // namespace velt::reporttest
