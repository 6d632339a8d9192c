/*
 * Writes a SchedulerData's tables into a folder with the test-side Paradox writer, and turns civil
 * dates and times into the day serials those tables store. Each table is written only when its
 * write flag is set, so a test can leave any of them out. Rows go in the order their vectors hold
 * them, and each writer's finish() ends its file.
 */
#include "tests/support/SchedulerFolder.h"

#include "db/writer/ParadoxWriter.h"
#include "support/DaySerial.h"

namespace velt::testing {

using db::FieldType;
using db::ParadoxWriter;
using db::WriterValue;

namespace {

// Wraps an integer as a writer value, which keeps the row initialiser lists short.
WriterValue I(std::int64_t v)
{
    return WriterValue(v);
}

// Category.DB and Song.DB pass 1, so they are keyed on their first field; SongHistory.DB passes 0
// keys and 4 KB blocks.
db::WriterOptions Options(int keyFields, int blockSizeKb = 2)
{
    db::WriterOptions o;
    o.keyFields = keyFields;
    o.blockSizeKb = blockSizeKb;
    return o;
}

} // namespace

// Adds the time of day to DaySerial's whole day as a fraction of kSecondsPerDay; for 12:00:00 that
// is 43200 seconds divided by kSecondsPerDay.
double DateTime(int y, int m, int d, int hh, int mm, double ss)
{
    return static_cast<double>(DaySerial(y, static_cast<unsigned>(m), static_cast<unsigned>(d))) +
           (hh * 3600.0 + mm * 60.0 + ss) / kSecondsPerDay;
}

void WriteSchedulerFolder(const std::filesystem::path& dir, const SchedulerData& data)
{
    std::filesystem::create_directories(dir);
    if (data.writeCategories) {
        ParadoxWriter w(dir / "Category.DB",
                        {{"CategoryID", FieldType::Long},
                         {"CatName", FieldType::Alpha, 80},
                         {"CatColor", FieldType::Long}},
                        Options(1));
        // CatColor gets the same fixed value in every row.
        for (auto& c : data.categories)
            w.addRow({I(c.id), c.name, I(0x808080)});
        w.finish();
    }
    if (data.writeSongs) {
        ParadoxWriter w(dir / "Song.DB",
                        {{"SongID", FieldType::Long},
                         {"SongTitle", FieldType::Alpha, 80},
                         {"SongArtistDisplayText", FieldType::Alpha, 80},
                         {"SongRunTimeMins", FieldType::Short},
                         {"SongRunTimeSecs", FieldType::Short},
                         {"SongAddedDate", FieldType::Date},
                         {"SongTempo", FieldType::Short},
                         {"SongActive", FieldType::Logical}},
                        Options(1));
        for (auto& s : data.songs)
            w.addRow({I(s.id), s.title, s.artist, I(s.mins), I(s.secs), WriterValue(DateTime(2020, 1, 1)),
                      I(3), I(1)});
        w.finish();
    }
    if (data.writeComposers) {
        ParadoxWriter w(dir / "SongComposer.DB",
                        {{"SongID", FieldType::Long}, {"Composer", FieldType::Alpha, 80}});
        for (auto& c : data.composers)
            w.addRow({I(c.songId), c.composer});
        w.finish();
    }
    if (data.writeHistory) {
        ParadoxWriter w(dir / "SongHistory.DB",
                        {{"SongDatePlayed", data.historyAsDate ? FieldType::Date : FieldType::Timestamp},
                         {"SongID", FieldType::Long},
                         {"CategoryID", FieldType::Long}},
                        Options(0, 4));
        for (auto& p : data.plays)
            w.addRow({p.dateEmpty ? WriterValue() : WriterValue(p.datePlayed),
                      p.songIdEmpty ? WriterValue() : I(p.songId), I(p.categoryId)});
        w.finish();
    }
}

} // namespace velt::testing
