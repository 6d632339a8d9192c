// Table::scan over the block chain: streamed through a small buffer, blocks
// linked out of file order, and tables that a writer changes while they are
// read (the scheduler writes to its tables while the report reads them).
#include "db/Paradox.h"
#include "db/tests/TestTables.h"
#include "db/writer/ParadoxWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

namespace velt::db {
namespace {

using velt::testing::ReadBytes;
using velt::testing::TempFolder;

// 1K blocks, 50-byte records: 20 rows per block.
constexpr int kPerBlock = 20;

WriterOptions SmallBlocks(std::uint32_t encryption = 0)
{
    WriterOptions o;
    o.blockSizeKb = 1;
    o.encryption = encryption;
    return o;
}

// Rows `first`..`first + n - 1`, named after `tag`.
void WriteTable(const std::filesystem::path& file, int first, int n, const std::string& tag = "row",
                const WriterOptions& o = SmallBlocks())
{
    ParadoxWriter w(file, {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 46}}, o);
    for (int i = first; i < first + n; ++i)
        w.addRow({WriterValue(std::int64_t(i)), tag + " " + std::to_string(i)});
}

std::vector<std::string> Rows(const Table& t)
{
    std::vector<std::string> rows;
    t.scan([&](const Row& r) { rows.push_back(r.text(0) + "|" + r.text(1)); });
    return rows;
}

std::vector<std::string> Expected(int first, int n, const std::string& tag = "row")
{
    std::vector<std::string> rows;
    for (int i = first; i < first + n; ++i)
        rows.push_back(std::to_string(i) + "|" + tag + " " + std::to_string(i));
    return rows;
}

OpenOptions Streamed(std::size_t chunkBytes)
{
    OpenOptions o;
    o.wholeReadBytes = 0;
    o.scanChunkBytes = chunkBytes;
    return o;
}

TEST(Scan, StreamedReadsGiveTheSameRowsAsAWholeRead)
{
    TempFolder dir;
    WriteTable(dir / "Plain.DB", 0, 10 * kPerBlock + 7);
    WriteTable(dir / "Locked.DB", 0, 10 * kPerBlock + 7, "row", SmallBlocks(0x0A25E09Au));
    WriteTable(dir / "Empty.DB", 0, 0);
    for (const char* name : {"Plain.DB", "Locked.DB", "Empty.DB"}) {
        SCOPED_TRACE(name);
        const auto want = Rows(Table::open(dir / name));
        EXPECT_EQ(want.size(), std::string(name) == "Empty.DB" ? 0u : 207u);
        // Chunks of one block, of three (not a divisor of the 11 blocks),
        // of more than the file.
        for (std::size_t chunk : {1024u, 3072u, 100000u, 1u}) {
            int reads = 0;
            OpenOptions o = Streamed(chunk);
            o.afterScanRead = [&](int n) { reads = n; };
            EXPECT_EQ(Rows(Table::open(dir / name, o)), want) << "chunks of " << chunk;
            if (!want.empty()) {
                EXPECT_EQ(reads, chunk >= 3072 ? (11 + chunk / 1024 - 1) / (chunk / 1024) : 11)
                    << "chunks of " << chunk;
            }
        }
    }
}

// Rewrites a table so that its blocks lie in the file in `order` (order[k]
// = the chain position of the block stored k-th), links fixed up.
std::string Shuffle(const std::string& t, const std::vector<int>& order)
{
    const std::size_t hs =
        static_cast<unsigned char>(t[2]) | static_cast<std::size_t>(static_cast<unsigned char>(t[3])) << 8;
    const std::size_t bs = 1024;
    std::vector<int> at(order.size() + 1); // chain position -> file block number
    for (std::size_t k = 0; k < order.size(); ++k)
        at[static_cast<std::size_t>(order[k])] = static_cast<int>(k + 1);
    std::string out = t.substr(0, hs);
    auto put16 = [](std::string& s, std::size_t pos, int v) {
        s[pos] = static_cast<char>(v & 0xFF);
        s[pos + 1] = static_cast<char>(v >> 8 & 0xFF);
    };
    for (std::size_t k = 0; k < order.size(); ++k) {
        const int pos = order[k]; // 1-based chain position
        std::string b = t.substr(hs + static_cast<std::size_t>(pos - 1) * bs, bs);
        put16(b, 0, pos < static_cast<int>(order.size()) ? at[static_cast<std::size_t>(pos + 1)] : 0);
        put16(b, 2, pos > 1 ? at[static_cast<std::size_t>(pos - 1)] : 0);
        out += b;
    }
    put16(out, 0x0E, at[1]);            // first block
    put16(out, 0x10, at[order.size()]); // last block
    return out;
}

TEST(Scan, BlocksLinkedOutOfFileOrder)
{
    TempFolder dir;
    WriteTable(dir / "T.DB", 0, 12 * kPerBlock - 3);
    const std::string plain = ReadBytes(dir / "T.DB");
    const auto want = Expected(0, 12 * kPerBlock - 3);
    // Backwards; two runs swapped; a scatter; in order but starting late.
    const std::vector<std::vector<int>> orders = {{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
                                                  {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6},
                                                  {3, 9, 1, 12, 5, 7, 2, 11, 4, 8, 10, 6}};
    for (const auto& order : orders) {
        const std::string bytes = Shuffle(plain, order);
        for (const OpenOptions& o : {OpenOptions{}, Streamed(1024), Streamed(4096)}) {
            int reads = 0;
            OpenOptions counted = o;
            counted.afterScanRead = [&](int n) { reads = n; };
            const Table t = Table::openMemory(bytes, "T.DB", counted);
            EXPECT_EQ(Rows(t), want) << "order starting " << order[0] << ", chunks of " << o.scanChunkBytes;
            // At most one read per block of the chain, however it jumps.
            EXPECT_LE(reads, 12);
        }
    }
}

// One way a writer changes T.DB (200 rows, 10 blocks) while it is read.
struct Change {
    const char* what;
    std::function<void(const std::filesystem::path&)> apply;
    std::vector<std::string> after; // the rows of the changed table
};

std::vector<Change> Changes()
{
    return {
        {"rows appended", [](const auto& f) { WriteTable(f, 0, 300); }, Expected(0, 300)},
        {"rows removed", [](const auto& f) { WriteTable(f, 0, 50); }, Expected(0, 50)},
        // Same size, same header: only the modification time tells. A quick
        // rewrite may land in the same tick of the file system's clock, so
        // the new stamp is set a little later than the old one.
        {"rows rewritten in place",
         [](const auto& f) {
             const auto before = std::filesystem::last_write_time(f);
             WriteTable(f, 0, 200, "new");
             std::filesystem::last_write_time(f, before + std::chrono::seconds(2));
         },
         Expected(0, 200, "new")},
    };
}

TEST(Scan, ChangeBetweenChunksRestartsWithACallback)
{
    for (const Change& c : Changes()) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const auto file = dir / "T.DB";
        WriteTable(file, 0, 200);
        OpenOptions o = Streamed(2048);
        bool changed = false;
        o.afterScanRead = [&](int reads) {
            if (reads == 2 && !changed) { // blocks 1-4 were read
                changed = true;
                c.apply(file);
            }
        };
        const Table t = Table::open(file, o);
        std::vector<std::string> rows;
        int restarts = 0;
        t.scan([&](const Row& r) { rows.push_back(r.text(0) + "|" + r.text(1)); },
               [&] {
                   ++restarts;
                   rows.clear();
               });
        EXPECT_TRUE(changed);
        EXPECT_EQ(restarts, 1);
        EXPECT_EQ(rows, c.after);
        EXPECT_EQ(rows, Rows(Table::open(file))); // a fresh scan of the new file
    }
}

TEST(Scan, ChangeBetweenChunksWithoutCallbackIsAnError)
{
    for (const Change& c : Changes()) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const auto file = dir / "SongHistory.DB";
        WriteTable(file, 0, 200);
        OpenOptions o = Streamed(2048);
        bool changed = false;
        o.afterScanRead = [&](int reads) {
            if (reads == 2 && !changed) {
                changed = true;
                c.apply(file);
            }
        };
        const Table t = Table::open(file, o);
        try {
            t.scan([](const Row&) {});
            ADD_FAILURE() << "no error";
        } catch (const TableChangedError& e) {
            EXPECT_STREQ(e.what(), "SongHistory.DB: the table changed while it was being read; try again");
        }
        // Once the writer is done, the table reads again.
        EXPECT_EQ(Rows(t), c.after);
    }
}

TEST(Scan, TableThatKeepsChangingGivesUp)
{
    TempFolder dir;
    const auto file = dir / "SongHistory.DB";
    WriteTable(file, 0, 200);
    int writes = 0;
    for (const bool streamed : {true, false}) {
        SCOPED_TRACE(streamed ? "streamed" : "read whole");
        OpenOptions o = streamed ? Streamed(2048) : OpenOptions{};
        o.scanAttempts = 3;
        o.afterScanRead = [&](int) { WriteTable(file, 0, 200 + ++writes); };
        const Table t = Table::open(file, o);
        int restarts = 0;
        try {
            t.scan([](const Row&) {}, [&] { ++restarts; });
            ADD_FAILURE() << "no error";
        } catch (const TableChangedError& e) {
            EXPECT_NE(std::string(e.what()).find(
                          "SongHistory.DB: the table kept changing while it was read (3 attempts)"),
                      std::string::npos)
                << e.what();
        }
        // A streamed scan starts again twice; a whole read retries on its
        // own, before any row.
        EXPECT_EQ(restarts, streamed ? 2 : 0);
    }
}

TEST(Scan, SmallTableChangedDuringItsWholeReadIsReadAgainQuietly)
{
    TempFolder dir;
    const auto file = dir / "Category.DB";
    WriteTable(file, 0, 200);
    OpenOptions o; // 10 blocks: read whole
    int reads = 0;
    o.afterScanRead = [&](int n) {
        reads = n;
        if (n == 1)
            WriteTable(file, 0, 230);
    };
    const Table t = Table::open(file, o);
    EXPECT_EQ(Rows(t), Expected(0, 230)); // no callback needed, no error
    EXPECT_EQ(reads, 2);
}

TEST(Scan, DamageFoundAfterRowsWereHandedOutIsStillAnError)
{
    // A streamed scan hands out the rows of the first blocks before it meets
    // the loop; the table did not change, so the loop is the error.
    TempFolder dir;
    WriteTable(dir / "T.DB", 0, 200);
    std::string bytes = ReadBytes(dir / "T.DB");
    const std::size_t hs = static_cast<unsigned char>(bytes[2]) |
                           static_cast<std::size_t>(static_cast<unsigned char>(bytes[3])) << 8;
    bytes[hs + 7 * 1024] = 3; // block 8 links back to block 3
    bytes[hs + 7 * 1024 + 1] = 0;
    const Table t = Table::openMemory(bytes, "T.DB", Streamed(2048));
    int rows = 0;
    int restarts = 0;
    try {
        t.scan([&](const Row&) { ++rows; }, [&] { ++restarts; });
        ADD_FAILURE() << "no error";
    } catch (const TableChangedError& e) {
        ADD_FAILURE() << e.what();
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(),
                     "T.DB: the block chain loops (block 8 links to block 3, which was already read)");
    }
    EXPECT_EQ(rows, 8 * kPerBlock);
    EXPECT_EQ(restarts, 0);
}

} // namespace
} // namespace velt::db
