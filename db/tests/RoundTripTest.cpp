// The test writer and the reader must agree with a third party: every table
// written here is also read through pxlib, so writer and reader cannot share
// a misunderstanding of the format.
#include "db/Paradox.h"
#include "db/tests/TestTables.h"
#include "db/writer/ParadoxWriter.h"
#include "tests/support/SchedulerFolder.h"
#include "tests/support/TempFolder.h"
#include "tools/SampleScheduler.h"

#include <fstream>
#include <sstream>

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

using velt::testing::DateTime;
using velt::testing::ReadBytes;
using velt::testing::TempFolder;

#ifdef VELT_HAVE_PXLIB
// One cell as pxlib sees it, in the reader's units.
struct PxCell {
    // A cell starts as NULL and stays so unless pxlib reports a value.
    bool null = true;
    std::string text;
    double number = 0;
};

// Handed to PX_new2 as the error handler; it ignores every argument.
void PxSilent(pxdoc_t*, int, const char*, void*) {}

// Reads a whole table through pxlib's record API (no blob file attached).
std::vector<std::vector<PxCell>> ReadWithPxlib(const std::filesystem::path& file)
{
    // Calls pxlib's setup before each read, so every use of ReadWithPxlib stands on its own.
    PX_boot();
    pxdoc_t* doc = PX_new2(PxSilent, nullptr, nullptr, nullptr);
    EXPECT_EQ(PX_open_file(doc, file.c_str()), 0) << file;
    std::vector<std::vector<PxCell>> rows;
    // Rows are counted by pxlib's own view of the header, not by the reader under test.
    const int n = PX_get_num_records(doc), nf = PX_get_num_fields(doc);
    pxfield_t* fields = PX_get_fields(doc);
    // Holds one record; PX_get_record fills it for each row in turn.
    std::vector<char> rec(static_cast<std::size_t>(PX_get_recordsize(doc)));
    for (int r = 0; r < n; ++r) {
        EXPECT_NE(PX_get_record(doc, r, rec.data()), nullptr);
        std::vector<PxCell> row;
        // Fields sit back to back in the record, so each field's data starts at the sum of the
        // lengths before it.
        int off = 0;
        for (int c = 0; c < nf; ++c) {
            PxCell cell;
            char* d = rec.data() + off;
            const int len = fields[c].px_flen;
            switch (fields[c].px_ftype) {
            case pxfAlpha: {
                char* s = nullptr;
                // A result above zero means a value is present. The string pxlib returns is
                // released through the document's own free function.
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
                    // Dates are shifted by a fixed day count, and Times are divided from
                    // milliseconds to seconds. For example, row 7's Time of 430500 ms becomes
                    // 430.5, which is 7 * 61.5 as written.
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
                    // The timestamp in milliseconds is divided by 86400000 to give days, then
                    // shifted by the same day count as Date.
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
                // BCD is decoded by its decimal count (px_fdc), not its length. The text is kept
                // for comparison, and its number is kept too.
                if (PX_get_data_bcd(doc, reinterpret_cast<unsigned char*>(d), fields[c].px_fdc, &s) > 0 &&
                    s) {
                    cell = {false, s, std::strtod(s, nullptr)};
                    doc->free(doc, s);
                }
                break;
            }
            case pxfBytes: {
                char* s = nullptr;
                if (PX_get_data_bytes(doc, d, len, &s) > 0 && s) {
                    // Exactly len bytes are copied because byte values may contain zeros, such as
                    // the "\x01\x02\0\x04" written by WriterVariants.
                    cell = {false, std::string(s, static_cast<std::size_t>(len)), 0};
                    doc->free(doc, s);
                }
                break;
            }
            default:
                break;
            }
            // Every field pushes a cell, including unhandled types, which stay NULL. This keeps
            // px[r][c] aligned with field c.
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
    // pxlib reads the file completely before the reader under test opens it.
    const auto px = ReadWithPxlib(file);
    const Table t = Table::open(file);
    std::size_t r = 0;
    t.scan([&](const Row& row) {
        // Stops this row if the reader yields more rows than pxlib counted, rather than indexing
        // past px.
        ASSERT_LT(r, px.size());
        for (std::size_t c = 0; c < t.fields().size(); ++c) {
            const auto& f = t.fields()[c];
            const PxCell& cell = px[r][c];
            SCOPED_TRACE(file.filename().string() + " row " + std::to_string(r) + " field " + f.name);
            const bool isLongish = f.type == FieldType::Long || f.type == FieldType::Date ||
                                   f.type == FieldType::Time || f.type == FieldType::AutoInc;
            // pxlib reports NULL Longs as a value (see SOURCES.md); skip those.
            if (row.isNull(static_cast<int>(c)) && isLongish)
                continue;
            // NULL must agree for every type except the Long-like ones skipped just above.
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
            case FieldType::Bcd: {
                // For example, pxlib's "12." is compared as "12".
                std::string px = cell.text; // pxlib ends a value without decimals with "."
                if (!px.empty() && px.back() == '.')
                    px.pop_back();
                EXPECT_EQ(row.text(static_cast<int>(c)), px);
                break;
            }
            case FieldType::Timestamp:
                // Milliseconds divided into days can differ in the last bits, so timestamps are
                // compared within 1e-9 days.
                EXPECT_NEAR(row.number(static_cast<int>(c)), cell.number, 1e-9);
                break;
            default:
                EXPECT_EQ(row.number(static_cast<int>(c)), cell.number);
            }
        }
        ++r;
    });
    // Catches the reader yielding fewer rows than pxlib.
    EXPECT_EQ(r, px.size());
}
#endif

TEST(RoundTrip, SchedulerFolderReadsBackAndMatchesPxlib)
{
    TempFolder dir;
    velt::testing::SchedulerData d;
    // Mixes raw non-ASCII bytes, plain ASCII and a 70-character name.
    d.categories = {{1, "\xd5\xe8\xf2\xfb"}, {2, "Rock"}, {7, std::string(70, 'C')}};
    d.songs = {{10, "\xcf\xe5\xf1\xed\xff", "\xc0\xeb\xeb\xe0", 3, 75},
               {3, "Song", std::string(72, 'A'), 4, 5},
               {11, "", "", 0, 0}};
    d.composers = {{10, "\xca\xee\xec\xef"}, {99, "Nobody"}};
    // Covers the last millisecond before a month ends, a leap day and a negative song id.
    d.plays = {{DateTime(2026, 1, 1, 0, 0, 0), 10, 1},
               {DateTime(2026, 1, 31, 23, 59, 59.999), 3, 2},
               {DateTime(2024, 2, 29, 12, 30), -5, 7}};
    velt::testing::WriteSchedulerFolder(dir.path(), d);

    const Table songs = Table::open(dir / "Song.DB");
    EXPECT_TRUE(songs.keyed());
    EXPECT_EQ(songs.recordCount(), 3);
    // The names differ from the written ones only in case, so column() must match them without
    // regard to case.
    const int id = songs.column("songid"), title = songs.column("SongTitle"),
              artist = songs.column("SONGARTISTDISPLAYTEXT");
    const int mins = songs.column("SongRunTimeMins"), secs = songs.column("SongRunTimeSecs");
    std::vector<std::string> got;
    songs.scan([&](const Row& r) {
        got.push_back(std::to_string(r.integer(id)) + "|" + r.text(title) + "|" + r.text(artist) + "|" +
                      std::to_string(r.integer(mins)) + ":" + std::to_string(r.integer(secs)));
    });
    ASSERT_EQ(got.size(), 3u);
    // Rows come back in the order written (10, 3, 11), even though the table is keyed.
    EXPECT_EQ(got[0], "10|\xcf\xe5\xf1\xed\xff|\xc0\xeb\xeb\xe0|3:75");
    EXPECT_EQ(got[1], "3|Song|" + std::string(72, 'A') + "|4:5");
    EXPECT_EQ(got[2], "11|||0:0");

    const Table hist = Table::open(dir / "SongHistory.DB");
    const int date = hist.column("SongDatePlayed"), sid = hist.column("SongID"),
              cat = hist.column("CategoryID");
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
    // The .999 seconds must not round the play into the next day.
    EXPECT_LT(dates[1], DateTime(2026, 2, 1));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{10, 3, -5}));
    EXPECT_EQ(cats, (std::vector<std::int64_t>{1, 2, 7}));

    EXPECT_THROW(hist.column("Nope"), TableError);
#ifdef VELT_HAVE_PXLIB
    for (const char* name : {"Category.DB", "Song.DB", "SongComposer.DB", "SongHistory.DB"})
        ExpectSameAsPxlib(dir / name);
#endif
}

// Every non-blob type, in every header version, block size and key state,
// plain and encrypted: our reader and pxlib must read the same values.
struct Variant {
    // Header version byte passed to the writer and checked back through versionByte().
    int versionByte;
    int blockKb;
    int keyFields;
    // 0 means a plain table; any other value makes encrypted() true.
    std::uint32_t encryption;
};

// Runs AllTypesMatchPxlib once for each Variant listed in INSTANTIATE_TEST_SUITE_P.
class WriterVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(WriterVariants, AllTypesMatchPxlib)
{
    const Variant v = GetParam();
    TempFolder dir;
    WriterOptions o;
    o.versionByte = v.versionByte;
    o.blockSizeKb = v.blockKb;
    o.keyFields = v.keyFields;
    o.encryption = v.encryption;
    // With code page 1251, the Name bytes are expected back exactly as written.
    o.codePage = 1251;
    const auto file = dir / "ALLTYPES.DB";
    const std::vector<WriterField> fields = {
        {"Name", FieldType::Alpha, 20}, {"S", FieldType::Short},    {"L", FieldType::Long},
        {"A", FieldType::AutoInc},      {"N", FieldType::Number},   {"M", FieldType::Money},
        {"B", FieldType::Logical},      {"D", FieldType::Date},     {"T", FieldType::Time},
        {"TS", FieldType::Timestamp},   {"BCD", FieldType::Bcd, 2}, {"BY", FieldType::Bytes, 6}};
    // 700 rows spread over several blocks at every block size in the list.
    const int rows = 700; // several blocks even with 32K blocks
    {
        ParadoxWriter w(file, fields, o);
        for (int i = 0; i < rows; ++i) {
            // Odd rows get the negative values, so signs are covered in each numeric type.
            const double sign = i % 2 ? -1.0 : 1.0;
            // Row 7, for example: S = -7, L = -700000, N = -7/7 = -1, M = -0.07, B = 1, D = (1907,
            // 8, 8), T = 430.5, TS = 2026-08-08 07:07:07, BCD = -8.75 with 2 decimals, and BY is 4
            // bytes padded to the field's 6.
            w.addRow(
                {std::string("\xc8\xec\xff ") + std::to_string(i), WriterValue(std::int64_t(i % 2 ? -i : i)),
                 WriterValue(std::int64_t(i) * 100000 * (i % 2 ? -1 : 1)), WriterValue(std::int64_t(i + 1)),
                 WriterValue(sign * i / 7.0), WriterValue(sign * i * 0.01), WriterValue(std::int64_t(i % 2)),
                 WriterValue(DateTime(1900 + i % 200, 1 + i % 12, 1 + i % 28)), WriterValue(i * 61.5),
                 WriterValue(DateTime(2026, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60)),
                 WriterValue(sign * i * 1.25), std::string("\x01\x02\0\x04", 4)});
        }
        // The final row is NULL in every field except AutoInc, which takes 701 to continue the i +
        // 1 sequence.
        w.addRow({std::monostate{}, std::monostate{}, std::monostate{}, WriterValue(std::int64_t(rows + 1)),
                  std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{},
                  std::monostate{}, std::monostate{}, std::monostate{}});
        w.finish();
    }
    const Table t = Table::open(file);
    // 700 rows plus the NULL row.
    EXPECT_EQ(t.recordCount(), rows + 1);
    EXPECT_EQ(t.versionByte(), v.versionByte);
    EXPECT_EQ(t.blockSize(), v.blockKb * 1024);
    EXPECT_EQ(t.keyed(), v.keyFields > 0);
    EXPECT_EQ(t.encrypted(), v.encryption != 0);
    int n = 0;
    t.scan([&](const Row& r) {
        // These expectations match the values traced for row 7 at the addRow call above.
        if (n == 7) {
            EXPECT_EQ(r.text(0), "\xc8\xec\xff 7");
            EXPECT_EQ(r.integer(1), -7);
            EXPECT_EQ(r.integer(2), -700000);
            EXPECT_DOUBLE_EQ(r.number(4), -1.0);
            EXPECT_EQ(r.integer(6), 1);
            EXPECT_EQ(r.text(7), "1907-08-08");
            EXPECT_DOUBLE_EQ(r.number(8), 7 * 61.5);
            EXPECT_EQ(r.text(9), "2026-08-08T07:07:07.000");
            EXPECT_EQ(r.text(10), "-8.75");
            EXPECT_EQ(r.blob(11), std::string("\x01\x02\0\x04\0\0", 6));
        }
        // NULL fields read as an empty string, 0 or 0.0, so callers must check isNull() to tell
        // NULL from zero.
        if (n == rows) {
            for (int c : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11})
                EXPECT_TRUE(r.isNull(c)) << c;
            EXPECT_EQ(r.text(0), "");
            EXPECT_EQ(r.integer(2), 0);
            EXPECT_EQ(r.number(9), 0.0);
        }
        ++n;
    });
    EXPECT_EQ(n, rows + 1);
#ifdef VELT_HAVE_PXLIB
    ExpectSameAsPxlib(file);
#endif
}

// Spans version bytes 3 to 12, block sizes 1 to 32 KB, 0 to 2 key fields, and plain or encrypted
// tables.
INSTANTIATE_TEST_SUITE_P(Formats, WriterVariants,
                         ::testing::Values(Variant{12, 2, 0, 0}, Variant{12, 4, 1, 0}, Variant{12, 32, 0, 0},
                                           Variant{12, 16, 2, 0}, Variant{11, 1, 0, 0},
                                           Variant{11, 2, 0, 0x0a25e09au}, Variant{9, 3, 1, 0},
                                           Variant{9, 8, 0, 0x12345678u}, Variant{4, 2, 0, 0},
                                           Variant{4, 1, 0, 0x0badf00du}, Variant{3, 1, 1, 0}));

// Blob values (pxlib cannot attach a .MB on this system): in the record's
// leader, in shared small blocks and in blocks of their own, plain and
// encrypted.
TEST(RoundTrip, BlobsInRecordSmallBlocksAndOwnBlocks)
{
    // Runs once for a plain table and once for an encrypted one.
    for (std::uint32_t code : {0u, 0x0a25e09au}) {
        TempFolder dir;
        WriterOptions o;
        o.encryption = code;
        const auto file = dir / "Blobs.DB";
        std::vector<std::string> values;
        for (int i = 0; i < 150; ++i) {
            std::string s;
            // There are three length classes: i bytes (0 for row 0, giving an empty memo), 100 +
            // 7i bytes (107 for i = 1) and 3000 + 131i bytes (3262 for i = 2).
            const std::size_t len = i % 3 == 0 ? i : (i % 3 == 1 ? 100 + i * 7 : 3000 + i * 131);
            // The content depends on both k and i, so a value read from the wrong place or offset
            // differs.
            for (std::size_t k = 0; k < len; ++k)
                s.push_back(static_cast<char>('a' + (k * 7 + i) % 26));
            values.push_back(s);
        }
        {
            ParadoxWriter w(file, {{"Id", FieldType::Long},
                                   {"Memo", FieldType::Memo, 40},
                                   {"Pic", FieldType::Graphic, 20},
                                   {"Bin", FieldType::Blob, 10}});
            // Rotating the values across columns puts every length class into each blob column.
            for (int i = 0; i < 150; ++i)
                w.addRow(
                    {WriterValue(std::int64_t(i)), values[i], values[(i + 1) % 150], values[(i + 2) % 150]});
            w.finish();
        }
        // Blob values that do not fit in the record must have produced the .MB.
        ASSERT_TRUE(std::filesystem::exists(dir / "Blobs.MB"));
        int i = 0;
        {
            // Closed before its .MB is removed: on Windows a file another
            // handle still holds keeps its name after being deleted.
            const Table t = Table::open(file);
            t.scan([&](const Row& r) {
                SCOPED_TRACE("row " + std::to_string(i));
                EXPECT_EQ(r.text(1), values[i]);
                EXPECT_EQ(r.blob(2), values[(i + 1) % 150]);
                EXPECT_EQ(r.blob(3), values[(i + 2) % 150]);
                // Only the empty value, from row 0, reads as NULL.
                EXPECT_EQ(r.isNull(1), values[i].empty());
                ++i;
            });
            EXPECT_EQ(i, 150);
        }

        // Without the .MB only values kept in the record can still be read.
        std::filesystem::remove(dir / "Blobs.MB");
        const Table t2 = Table::open(file);
        i = 0;
        t2.scan([&](const Row& r) {
            // By this threshold, values up to 30 bytes stay inside the 40-byte Memo field and need
            // no .MB.
            if (values[i].size() <= 30) {
                EXPECT_EQ(r.text(1), values[i]);
            } else {
                try {
                    (void)r.text(1);
                    ADD_FAILURE() << "row " << i << ": no error without the .MB";
                } catch (const TableError& e) {
                    // The error must name the missing .MB, not report damage.
                    EXPECT_NE(std::string(e.what()).find("Blobs.MB, which is missing"), std::string::npos)
                        << e.what();
                }
            }
            ++i;
        });
    }
}

// samples/scheduler is committed; regenerating it must give the same bytes,
// and pxlib must read what is there.
TEST(SampleScheduler, RegeneratesByteForByteAndPxlibReadsIt)
{
    TempFolder dir;
    // Writes a fresh copy so it can be compared with the files under samples/scheduler.
    velt::tools::MakeSampleScheduler(dir.path());
    const auto committed = std::filesystem::path(VELT_SOURCE_DIR) / "samples" / "scheduler";
    for (const char* name : {"Category.DB", "Song.DB", "SongComposer.DB", "SongHistory.DB"}) {
        SCOPED_TRACE(name);
        const std::string fresh = ReadBytes(dir / name);
        ASSERT_FALSE(fresh.empty());
        // EXPECT_TRUE on == avoids printing two large binary strings when the files differ.
        EXPECT_TRUE(fresh == ReadBytes(committed / name))
            << "samples/scheduler is out of date: run make-sample-scheduler";
#ifdef VELT_HAVE_PXLIB
        ExpectSameAsPxlib(committed / name);
#endif
    }
    const Table hist = Table::open(committed / "SongHistory.DB");
    // The history must be large, not a handful of rows.
    EXPECT_GT(hist.recordCount(), 15000);
    // The seeds lie outside any real date, so the first row replaces both.
    double first = 1e9, last = 0;
    const int date = hist.column("SongDatePlayed");
    hist.scan([&](const Row& r) {
        first = std::min(first, r.number(date));
        last = std::max(last, r.number(date));
    });
    // Every play must fall within 2026.
    EXPECT_GE(first, DateTime(2026, 1, 1));
    EXPECT_LT(last, DateTime(2027, 1, 1));
}

} // namespace
} // namespace velt::db
