// The test writer and the reader must agree with a third party: every table
// written here is also read through pxlib, so writer and reader cannot share
// a misunderstanding of the format.
#include "db/Paradox.h"
#include "db/tests/TestTables.h"
#include "db/writer/ParadoxWriter.h"
#include "tests/support/SchedulerFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#ifdef VELT_HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

namespace velt::db {
namespace {

using testing::ScratchDir;
using velt::testing::DateTime;

#ifdef VELT_HAVE_PXLIB
// One cell as pxlib sees it, in the reader's units.
struct PxCell {
    bool null = true;
    std::string text;
    double number = 0;
};

void PxSilent(pxdoc_t*, int, const char*, void*) {}

// Reads a whole table through pxlib's record API (no blob file attached).
std::vector<std::vector<PxCell>> ReadWithPxlib(const std::filesystem::path& file)
{
    PX_boot();
    pxdoc_t* doc = PX_new2(PxSilent, nullptr, nullptr, nullptr);
    EXPECT_EQ(PX_open_file(doc, file.c_str()), 0) << file;
    std::vector<std::vector<PxCell>> rows;
    const int n = PX_get_num_records(doc), nf = PX_get_num_fields(doc);
    pxfield_t* fields = PX_get_fields(doc);
    std::vector<char> rec(static_cast<std::size_t>(PX_get_recordsize(doc)));
    for (int r = 0; r < n; ++r) {
        EXPECT_NE(PX_get_record(doc, r, rec.data()), nullptr);
        std::vector<PxCell> row;
        int off = 0;
        for (int c = 0; c < nf; ++c) {
            PxCell cell;
            char* d = rec.data() + off;
            const int len = fields[c].px_flen;
            switch (fields[c].px_ftype) {
            case pxfAlpha: {
                char* s = nullptr;
                if (PX_get_data_alpha(doc, d, len, &s) > 0 && s) {
                    cell = {false, s, 0};
                    doc->free(doc, s);
                }
                break;
            }
            case pxfShort: {
                short v;
                if (PX_get_data_short(doc, d, len, &v) > 0)
                    cell = {false, "", static_cast<double>(v)};
                break;
            }
            case pxfLong:
            case pxfAutoInc:
            case pxfDate:
            case pxfTime: {
                long v;
                if (PX_get_data_long(doc, d, len, &v) > 0) {
                    double x = static_cast<double>(static_cast<int>(v));
                    if (fields[c].px_ftype == pxfDate)
                        x -= 693594;
                    if (fields[c].px_ftype == pxfTime)
                        x /= 1000.0;
                    cell = {false, "", x};
                }
                break;
            }
            case pxfNumber:
            case pxfCurrency:
            case pxfTimestamp: {
                double v;
                if (PX_get_data_double(doc, d, len, &v) > 0) {
                    if (fields[c].px_ftype == pxfTimestamp)
                        v = v / 86400000.0 - 693594;
                    cell = {false, "", v};
                }
                break;
            }
            case pxfLogical: {
                char v;
                if (PX_get_data_byte(doc, d, len, &v) > 0)
                    cell = {false, "", v ? 1.0 : 0.0};
                break;
            }
            case pxfBCD: {
                char* s = nullptr;
                if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(d), fields[c].px_fdc, &s) > 0 && s) {
                    cell = {false, s, std::strtod(s, nullptr)};
                    doc->free(doc, s);
                }
                break;
            }
            case pxfBytes: {
                char* s = nullptr;
                if (PX_get_data_bytes(doc, d, len, &s) > 0 && s) {
                    cell = {false, std::string(s, static_cast<std::size_t>(len)), 0};
                    doc->free(doc, s);
                }
                break;
            }
            default:
                break;
            }
            row.push_back(cell);
            off += len;
        }
        rows.push_back(std::move(row));
    }
    PX_close(doc);
    PX_delete(doc);
    return rows;
}

// Compares our reader with pxlib cell by cell (both see the same units).
void ExpectSameAsPxlib(const std::filesystem::path& file)
{
    const auto px = ReadWithPxlib(file);
    const Table t = Table::open(file);
    std::size_t r = 0;
    t.scan([&](const Row& row) {
        ASSERT_LT(r, px.size());
        for (std::size_t c = 0; c < t.fields().size(); ++c) {
            const auto& f = t.fields()[c];
            const PxCell& cell = px[r][c];
            SCOPED_TRACE(file.filename().string() + " row " + std::to_string(r) + " field " + f.name);
            const bool isLongish = f.type == FieldType::Long || f.type == FieldType::Date || f.type == FieldType::Time
                || f.type == FieldType::AutoInc;
            // pxlib reports NULL Longs as a value (see SOURCES.md); skip those.
            if (row.isNull(static_cast<int>(c)) && isLongish)
                continue;
            EXPECT_EQ(row.isNull(static_cast<int>(c)), cell.null);
            if (cell.null)
                continue;
            switch (f.type) {
            case FieldType::Alpha:
                EXPECT_EQ(row.text(static_cast<int>(c)), cell.text);
                break;
            case FieldType::Bytes:
                EXPECT_EQ(row.blob(static_cast<int>(c)), cell.text);
                break;
            case FieldType::Bcd:
                EXPECT_EQ(row.text(static_cast<int>(c)), cell.text);
                break;
            case FieldType::Timestamp:
                EXPECT_NEAR(row.number(static_cast<int>(c)), cell.number, 1e-9);
                break;
            default:
                EXPECT_EQ(row.number(static_cast<int>(c)), cell.number);
            }
        }
        ++r;
    });
    EXPECT_EQ(r, px.size());
}
#endif

TEST(RoundTrip, SchedulerFolderReadsBackAndMatchesPxlib)
{
    ScratchDir dir;
    velt::testing::SchedulerData d;
    d.categories = {{1, "\xd5\xe8\xf2\xfb"}, {2, "Rock"}, {7, std::string(70, 'C')}};
    d.songs = {{10, "\xcf\xe5\xf1\xed\xff", "\xc0\xeb\xeb\xe0", 3, 75}, {3, "Song", std::string(72, 'A'), 4, 5},
        {11, "", "", 0, 0}};
    d.composers = {{10, "\xca\xee\xec\xef"}, {99, "Nobody"}};
    d.plays = {{DateTime(2026, 1, 1, 0, 0, 0), 10, 1}, {DateTime(2026, 1, 31, 23, 59, 59.999), 3, 2},
        {DateTime(2024, 2, 29, 12, 30), -5, 7}};
    velt::testing::WriteSchedulerFolder(dir.path(), d);

    const Table songs = Table::open(dir / "Song.DB");
    EXPECT_TRUE(songs.keyed());
    EXPECT_EQ(songs.recordCount(), 3);
    const int id = songs.column("songid"), title = songs.column("SongTitle"), artist = songs.column("SONGARTISTDISPLAYTEXT");
    const int mins = songs.column("SongRunTimeMins"), secs = songs.column("SongRunTimeSecs");
    std::vector<std::string> got;
    songs.scan([&](const Row& r) {
        got.push_back(std::to_string(r.integer(id)) + "|" + r.text(title) + "|" + r.text(artist) + "|"
            + std::to_string(r.integer(mins)) + ":" + std::to_string(r.integer(secs)));
    });
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "10|\xcf\xe5\xf1\xed\xff|\xc0\xeb\xeb\xe0|3:75");
    EXPECT_EQ(got[1], "3|Song|" + std::string(72, 'A') + "|4:5");
    EXPECT_EQ(got[2], "11|||0:0");

    const Table hist = Table::open(dir / "SongHistory.DB");
    const int date = hist.column("SongDatePlayed"), sid = hist.column("SongID"), cat = hist.column("CategoryID");
    std::vector<double> dates;
    std::vector<std::int64_t> ids, cats;
    hist.scan([&](const Row& r) {
        dates.push_back(r.number(date));
        ids.push_back(r.integer(sid));
        cats.push_back(r.integer(cat));
    });
    ASSERT_EQ(dates.size(), 3u);
    EXPECT_NEAR(dates[0], DateTime(2026, 1, 1), 1e-9);
    EXPECT_NEAR(dates[1], DateTime(2026, 1, 31, 23, 59, 59.999), 1e-9);
    EXPECT_LT(dates[1], DateTime(2026, 2, 1));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{10, 3, -5}));
    EXPECT_EQ(cats, (std::vector<std::int64_t>{1, 2, 7}));

    EXPECT_THROW(hist.column("Nope"), TableError);
#ifdef VELT_HAVE_PXLIB
    for (const char* name : {"Category.DB", "Song.DB", "SongComposer.DB", "SongHistory.DB"})
        ExpectSameAsPxlib(dir / name);
#endif
}

} // namespace
} // namespace velt::db
