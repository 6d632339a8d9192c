// Damaged and hostile inputs: each must end in a TableError that names the
// file and what is wrong, never a crash, a hang or a huge allocation. Odd but
// readable states (a stale header count, stray bytes) read without an error.
#include "db/Paradox.h"
#include "db/ParadoxFormat.h"
#include "db/ParadoxJson.h"
#include "db/tests/TestTables.h"
#include "db/writer/ParadoxWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

namespace velt::db {
namespace {

using velt::testing::ReadBytes;
using velt::testing::TempFolder;

void Put16(std::string& s, std::size_t at, unsigned v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i) & 0xFF);
}

void Spit(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A sound table of 3 blocks (1K blocks, 50-byte records, 20 per block, 45 rows).
std::string GoodTable()
{
    TempFolder dir;
    WriterOptions o;
    o.blockSizeKb = 1;
    {
        ParadoxWriter w(dir / "T.DB", {{"Id", FieldType::Long}, {"Name", FieldType::Alpha, 46}}, o);
        for (int i = 0; i < 45; ++i)
            w.addRow({WriterValue(std::int64_t(i)), std::string("row ") + std::to_string(i)});
    }
    return ReadBytes(dir / "T.DB");
}

// Offset of data block n (1-based) in GoodTable().
std::size_t BlockAt(const std::string& t, int n)
{
    const std::size_t header =
        static_cast<unsigned char>(t[2]) | static_cast<std::size_t>(static_cast<unsigned char>(t[3])) << 8;
    return header + static_cast<std::size_t>(n - 1) * 1024;
}

// Opens and scans; returns the error text ("" when everything read).
std::string ReadAll(const std::string& bytes, const std::string& name = "SongHistory.DB",
                    const OpenOptions& options = {})
{
    try {
        const Table t = Table::openMemory(bytes, name, options);
        std::int64_t sum = 0;
        t.scan([&](const Row& r) {
            for (int c = 0; c < static_cast<int>(t.fields().size()); ++c)
                sum += static_cast<std::int64_t>(r.text(c).size());
        });
        return "";
    } catch (const TableError& e) {
        return e.what();
    }
}

// Read whole (the default for small tables), and streamed one block and
// two blocks per read.
std::vector<OpenOptions> ReadModes()
{
    std::vector<OpenOptions> modes(3);
    modes[1].wholeReadBytes = modes[2].wholeReadBytes = 0;
    modes[1].scanChunkBytes = 1024;
    modes[2].scanChunkBytes = 2048;
    return modes;
}

struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* fragment;
};

TEST(BrokenTables, EachDamageGivesAClearError)
{
    const std::string good = GoodTable();
    ASSERT_EQ(ReadAll(good), "");
    const Case cases[] = {
        {"empty file", [](std::string& s) { s.clear(); },
         "the file is empty (0 bytes); another program may be writing it, so trying again may help"},
        {"a few bytes", [](std::string& s) { s.resize(40); }, "too short to be a Paradox table (40 bytes)"},
        {"text file", [](std::string& s) { s = std::string(300, 'x'); }, "not a Paradox table"},
        {"unknown version", [](std::string& s) { s[0x39] = 2; }, "unknown version byte 2"},
        {"index file", [](std::string& s) { s[4] = 1; }, "index file (file type 1)"},
        {"block size 0", [](std::string& s) { s[5] = 0; }, "impossible block size (0 KB)"},
        {"record size 0", [](std::string& s) { Put16(s, 0, 0); }, "record size 0"},
        {"record size too big", [](std::string& s) { Put16(s, 0, 5000); }, "do not fit into blocks"},
        {"record size disagrees", [](std::string& s) { Put16(s, 0, 51); },
         "the fields take 50 bytes, the record size is 51"},
        {"no fields", [](std::string& s) { Put16(s, 0x21, 0); }, "0 fields"},
        {"unknown field type", [](std::string& s) { s[0x78] = 0x33; }, "field 1 has an unknown type (0x33)"},
        {"wrong fixed size", [](std::string& s) { s[0x79] = 3; }, "field 1 (Long) has size 3 instead of 4"},
        {"header larger than file", [](std::string& s) { Put16(s, 2, 0xF000); }, "is larger than the file"},
        {"header cut in the names",
         [](std::string& s) {
             s.resize(0x78 + 4 + 4 + 8 + 261 + 3);
             Put16(s, 2, static_cast<unsigned>(s.size()));
         },
         "ends inside the field names"},
        {"first block past the end", [](std::string& s) { Put16(s, 0x0E, 9); },
         "the header points past the end of the file (block 9, size"},
        {"truncated in block 3", [](std::string& s) { s.resize(BlockAt(s, 3) + 100); },
         "block 2 points past the end of the file (block 3, size"},
        {"chain loops", [](std::string& s) { Put16(s, BlockAt(s, 3), 1); },
         "the block chain loops (block 3 links to block 1"},
        {"block links to itself", [](std::string& s) { Put16(s, BlockAt(s, 1), 1); },
         "the block chain loops"},
        {"too many records in a block", [](std::string& s) { Put16(s, BlockAt(s, 1) + 4, 50 * 25); },
         "block 1 claims 26 records, more than fit (20)"},
        {"odd record area", [](std::string& s) { Put16(s, BlockAt(s, 1) + 4, 77); },
         "not a multiple of the record size 50"},
    };
    // The same words whether the table is read whole or streamed a block
    // or two at a time.
    for (const OpenOptions& o : ReadModes()) {
        SCOPED_TRACE("whole read up to " + std::to_string(o.wholeReadBytes) + " bytes, chunks of " +
                     std::to_string(o.scanChunkBytes));
        for (const auto& c : cases) {
            std::string bytes = good;
            c.damage(bytes);
            const std::string err = ReadAll(bytes, "SongHistory.DB", o);
            EXPECT_NE(err.find("SongHistory.DB: "), std::string::npos) << c.what << ": " << err;
            EXPECT_NE(err.find(c.fragment), std::string::npos) << c.what << ": got \"" << err << "\"";
        }
    }
}

TEST(BrokenTables, HeaderRecordCountThatDisagreesIsAWarning)
{
    // The writer updates the count when it closes the table: a table left
    // open shows the blocks' rows with a stale count. The rows are those of
    // the chain, in every read mode; the count only earns a warning.
    const std::string good = GoodTable();
    struct Stale {
        const char* what;
        std::function<void(std::string&)> change;
        int rows;
        const char* warning;
    };
    const Stale cases[] = {
        {"count one too high", [](std::string& s) { Put32(s, 6, 46); }, 45,
         "SongHistory.DB: the header says 46 records, the data blocks hold 45; read what the blocks hold"},
        {"count zero", [](std::string& s) { Put32(s, 6, 0); }, 45,
         "SongHistory.DB: the header says 0 records, the data blocks hold 45; read what the blocks hold"},
        {"count all ones", [](std::string& s) { Put32(s, 6, 0xFFFFFFFFu); }, 45,
         "SongHistory.DB: the header says 4294967295 records, more than its 3 data blocks can hold (60), "
         "the data blocks hold 45; read what the blocks hold"},
        {"no first block", [](std::string& s) { Put16(s, 0x0E, 0); }, 0,
         "SongHistory.DB: the header says 45 records, the data blocks hold 0; read what the blocks hold"},
        {"sound", [](std::string&) {}, 45, nullptr},
    };
    for (const OpenOptions& o : ReadModes()) {
        SCOPED_TRACE("chunks of " + std::to_string(o.scanChunkBytes));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::string bytes = good;
            c.change(bytes);
            const Table t = Table::openMemory(bytes, "SongHistory.DB", o);
            EXPECT_EQ(t.recordCapacity(), 60);
            std::vector<std::int64_t> ids;
            const ScanReport report = t.scan([&](const Row& r) { ids.push_back(r.integer(0)); });
            ASSERT_EQ(ids.size(), static_cast<std::size_t>(c.rows));
            for (std::size_t i = 0; i < ids.size(); ++i)
                EXPECT_EQ(ids[i], static_cast<std::int64_t>(i));
            EXPECT_EQ(report.rows, c.rows);
            if (c.warning)
                EXPECT_EQ(report.warnings, std::vector<std::string>{c.warning});
            else
                EXPECT_TRUE(report.warnings.empty());
        }
    }
}

TEST(BrokenTables, EveryTruncationIsAnErrorOrAFullRead)
{
    // Cutting the file anywhere must never crash: every cut short of the
    // end is an error, and the whole file reads.
    const std::string good = GoodTable();
    for (const OpenOptions& o : ReadModes()) {
        for (std::size_t n = 0; n < good.size(); n += 7) {
            const std::string err = ReadAll(good.substr(0, n), "SongHistory.DB", o);
            EXPECT_FALSE(err.empty()) << "cut at " << n << ", chunks of " << o.scanChunkBytes;
        }
        for (std::size_t n = good.size() - 3; n < good.size(); ++n) // the last bytes count too
            EXPECT_FALSE(ReadAll(good.substr(0, n), "SongHistory.DB", o).empty()) << "cut at " << n;
        EXPECT_EQ(ReadAll(good, "SongHistory.DB", o), "") << "chunks of " << o.scanChunkBytes;
    }
}

TEST(BrokenTables, FilesAndColumnsThatAreNotThere)
{
    TempFolder dir;
    try {
        Table::open(dir / "Song.DB");
        ADD_FAILURE() << "no error";
    } catch (const TableError& e) {
        EXPECT_NE(std::string(e.what()).find("Song.DB: the file does not exist"), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(Table::open(dir.path()), TableError);
    {
        ParadoxWriter w(dir / "Song.DB", {{"SongID", FieldType::Long}});
    }
    const Table t = Table::open(dir / "Song.DB");
    try {
        t.column("SongTitle");
        ADD_FAILURE() << "no error";
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "Song.DB: no column \"SongTitle\"");
    }
    int rows = 0;
    t.scan([&](const Row&) { ++rows; });
    EXPECT_EQ(rows, 0);
}

TEST(BrokenTables, OnlyRegularFilesAreOpenedAndNothingWaits)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "named pipes in the file system are POSIX-only (Windows devices are refused in ReadOnlyFile's "
           "tests)";
#else
    TempFolder dir;
    const auto fifo = dir / "SongHistory.DB";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Should the reader wait for a writer on the pipe, this one comes after a
    // while, so that the test fails instead of hanging.
    std::atomic<bool> done{false}, hadToUnblock{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!done) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                hadToUnblock = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::string err;
    try {
        Table::open(fifo);
    } catch (const TableError& e) {
        err = e.what();
    }
    done = true;
    watchdog.join();
    EXPECT_FALSE(hadToUnblock) << "opening the named pipe waited for a writer";
    EXPECT_EQ(err,
              fifo.string() + ": not a regular file (a named pipe); a table can only be read from a file");

    std::filesystem::create_directory(dir / "Song.DB");
    try {
        Table::open(dir / "Song.DB");
        ADD_FAILURE() << "no error";
    } catch (const TableError& e) {
        EXPECT_EQ(std::string(e.what()), (dir / "Song.DB").string() + ": not a file");
    }
    EXPECT_THROW(Table::open("/dev/null"), TableError);
#endif
}

TEST(BrokenTables, AlphaTextEndsAtTheFirstZeroByte)
{
    // Stray bytes after a zero first byte (leftovers of an earlier value)
    // make no text: such a field is NULL, as an all-zero one is.
    TempFolder dir;
    {
        ParadoxWriter w(dir / "Song.DB", {{"Id", FieldType::Long}, {"Title", FieldType::Alpha, 15}});
        for (int i = 0; i < 4; ++i)
            w.addRow({WriterValue(std::int64_t(i)), std::string("title")});
    }
    std::string bytes = ReadBytes(dir / "Song.DB");
    const std::size_t rec = BlockAt(bytes, 1) + 6, rs = 19;
    const std::string fields[] = {std::string(15, '\0'), std::string(13, '\0') + "Fe",
                                  std::string("Ab\0Fe", 5) + std::string(10, '\0'), "Fifteen letters"};
    for (std::size_t i = 0; i < 4; ++i)
        bytes.replace(rec + i * rs + 4, 15, fields[i]);
    const Table t = Table::openMemory(bytes, "Song.DB");
    std::vector<std::string> json;
    t.scan([&](const Row& r) {
        std::ostringstream os;
        WriteRowJson(os, t, r, nullptr);
        json.push_back(os.str());
        EXPECT_EQ(r.isNull(1), r.integer(0) < 2) << "row " << r.integer(0);
        std::string scratch;
        for (const int col : {0, 1})
            EXPECT_EQ(r.text(col, scratch), r.text(col)) << "row " << r.integer(0) << ", column " << col;
    });
    EXPECT_EQ(json, (std::vector<std::string>{"{\"Id\": 0, \"Title\": null}", "{\"Id\": 1, \"Title\": null}",
                                              "{\"Id\": 2, \"Title\": \"Ab\"}",
                                              "{\"Id\": 3, \"Title\": \"Fifteen letters\"}"}));
}

// The text of a row without a copy is the text with one, whatever the
// table's code page: Windows-1251 bytes as they are, others recoded.
TEST(BrokenTables, TextWithoutACopyIsTheSameText)
{
    for (const int codePage : {1251, 866}) {
        SCOPED_TRACE(codePage);
        TempFolder dir;
        WriterOptions o;
        o.codePage = codePage;
        {
            ParadoxWriter w(dir / "Song.DB", {{"Id", FieldType::Long}, {"Title", FieldType::Alpha, 20}}, o);
            w.addRow({WriterValue(std::int64_t(1)), std::string("\x80\x8F\xA0\xAF\xE0\xEF and more")});
            w.addRow({WriterValue(std::int64_t(2)), std::string("")});
            w.addRow({WriterValue(std::int64_t(3)), std::string("twenty letters, full")});
        }
        const Table t = Table::open(dir / "Song.DB");
        int rows = 0;
        std::string scratch;
        t.scan([&](const Row& r) {
            ++rows;
            for (const int col : {0, 1})
                EXPECT_EQ(r.text(col, scratch), r.text(col)) << "row " << r.integer(0) << ", column " << col;
        });
        EXPECT_EQ(rows, 3);
    }
}

// A file that fails with EIO on its `failAt`-th call (counting from 0) and
// on every call after it.
class FailingSource : public FileSource {
  public:
    FailingSource(std::unique_ptr<FileSource> real, int failAt) : real_(std::move(real)), failAt_(failAt) {}
    std::uint64_t size() const override { return check(), real_->size(); }
    std::int64_t mtime() const override { return check(), real_->mtime(); }
    std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const override
    {
        check();
        return real_->readAt(offset, n, out);
    }
    int calls() const { return calls_; }

  private:
    void check() const
    {
        if (calls_++ >= failAt_)
            throw std::system_error(EIO, std::generic_category());
    }
    std::unique_ptr<FileSource> real_;
    int failAt_;
    mutable int calls_ = 0;
};

TEST(BrokenTables, IoErrorsReachTheCallerAsSuch)
{
    // Every call into the file fails in turn, in every read mode: each
    // failure is a TableReadError naming the file and the system's cause,
    // never "too short", a changed table or damage.
    TempFolder dir;
    Spit(dir / "SongHistory.DB", GoodTable());
    for (OpenOptions o : ReadModes()) {
        for (const bool restartable : {false, true}) {
            SCOPED_TRACE("chunks of " + std::to_string(o.scanChunkBytes) +
                         (restartable ? ", restartable" : ""));
            bool finished = false;
            for (int failAt = 0; failAt < 100 && !finished; ++failAt) {
                o.openFile = [&](const std::filesystem::path& p) {
                    return std::make_unique<FailingSource>(FileSource::open(p), failAt);
                };
                try {
                    const Table t = Table::open(dir / "SongHistory.DB", o);
                    int rows = 0;
                    if (restartable)
                        t.scan([&](const Row&) { ++rows; }, [&] { rows = 0; });
                    else
                        t.scan([&](const Row&) { ++rows; });
                    EXPECT_EQ(rows, 45);
                    finished = true;
                } catch (const TableReadError& e) {
                    EXPECT_STREQ(e.what(), "SongHistory.DB: cannot be read (Input/output error)") << failAt;
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "failing at call " << failAt << ": " << e.what();
                }
            }
            EXPECT_TRUE(finished);
        }
    }
}

// A memo table on disk: rows whose values live in blocks of their own in
// the .MB (3000 bytes each).
struct MemoTable {
    TempFolder dir;
    std::filesystem::path db = dir / "Notes.DB", mb = dir / "Notes.MB";
    std::vector<std::string> values;
    std::vector<std::uint64_t> blockAt; // offset of each value's first .MB block

    explicit MemoTable(int rows)
    {
        {
            ParadoxWriter w(db, {{"Id", FieldType::Long}, {"Note", FieldType::Memo, 20}});
            for (int i = 0; i < rows; ++i) {
                values.push_back(std::string(3000, static_cast<char>('a' + i % 26)));
                w.addRow({WriterValue(std::int64_t(i)), values.back()});
            }
        }
        Table::open(db).scan([&](const Row& r) {
            const auto* tail = reinterpret_cast<const unsigned char*>(r.raw(1).data()) + 10;
            blockAt.push_back(format::Le32(tail) & 0xFFFFFF00u);
        });
    }
    // Sets the block count in the head of every value's first block.
    void claimBlocks(unsigned blocks)
    {
        std::string bytes = ReadBytes(mb);
        for (std::uint64_t at : blockAt)
            Put16(bytes, static_cast<std::size_t>(at) + 1, blocks);
        Spit(mb, bytes);
    }
};

// Counts the bytes read through it.
class CountingSource : public FileSource {
  public:
    CountingSource(std::unique_ptr<FileSource> real, std::uint64_t& count)
        : real_(std::move(real)), count_(count)
    {
    }
    std::uint64_t size() const override { return real_->size(); }
    std::int64_t mtime() const override { return real_->mtime(); }
    std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const override
    {
        count_ += n;
        return real_->readAt(offset, n, out);
    }

  private:
    std::unique_ptr<FileSource> real_;
    std::uint64_t& count_;
};

TEST(BrokenTables, BlobValuesReadTheirLengthNotTheirClaimedBlocks)
{
    // Each value claims the largest run there is (65535 blocks) in a sparse
    // .MB that is large enough: only the value's own bytes are read.
    MemoTable m(8);
    m.claimBlocks(0xFFFF);
    std::filesystem::resize_file(m.mb, m.blockAt.back() + std::uint64_t{0xFFFF} * format::kMbBlock);
    std::uint64_t mbBytes = 0;
    OpenOptions o;
    o.openFile = [&](const std::filesystem::path& p) -> std::unique_ptr<FileSource> {
        if (p.extension() == ".MB")
            return std::make_unique<CountingSource>(FileSource::open(p), mbBytes);
        return FileSource::open(p);
    };
    const Table t = Table::open(m.db, o);
    int i = 0;
    t.scan([&](const Row& r) { EXPECT_EQ(r.text(1), m.values[static_cast<std::size_t>(i++)]); });
    EXPECT_EQ(i, 8);
    // Per value: its first block, then its head and bytes.
    EXPECT_LE(mbBytes, 8u * (format::kMbBlock + 9 + 3000));
}

TEST(BrokenTables, BlobClaimsOutsideTheFileAreErrorsOfTheValue)
{
    struct Claim {
        unsigned blocks;
        const char* error; // after "Notes.MB: the value at offset <n> "
    };
    const Claim claims[] = {
        {0xFFFF, "claims 65535 blocks (268431360 bytes), past the end of the file (size "},
        {0, "(3000 bytes) runs past its 0 blocks"},
    };
    for (const Claim& c : claims) {
        MemoTable m(2);
        m.claimBlocks(c.blocks);
        const Table t = Table::open(m.db);
        int rows = 0;
        t.scan([&](const Row& r) {
            const std::string prefix = "Notes.MB: the value at offset " +
                                       std::to_string(m.blockAt[static_cast<std::size_t>(rows++)]) + " ";
            try {
                (void)r.text(1);
                ADD_FAILURE() << "no error";
            } catch (const TableError& e) {
                EXPECT_EQ(std::string(e.what()).rfind(prefix + c.error, 0), 0u) << e.what();
            }
            // The rest of the row still reads.
            std::ostringstream os;
            WriteRowJson(os, t, r, nullptr);
            EXPECT_NE(os.str().find("{\"error\": \"" + prefix + c.error), std::string::npos) << os.str();
        });
        EXPECT_EQ(rows, 2);
    }
}

TEST(BrokenTables, IoErrorInTheBlobFileIsNoValueError)
{
    // A value whose .MB cannot be read is no damaged value: the error
    // reaches the caller, also through the JSON form.
    MemoTable m(1);
    OpenOptions o;
    o.openFile = [&](const std::filesystem::path& p) -> std::unique_ptr<FileSource> {
        return std::make_unique<FailingSource>(FileSource::open(p), p.extension() == ".MB" ? 1 : 1000);
    };
    const Table t = Table::open(m.db, o);
    t.scan([&](const Row& r) {
        try {
            (void)r.text(1);
            ADD_FAILURE() << "no error";
        } catch (const TableReadError& e) {
            EXPECT_STREQ(e.what(), "Notes.MB: cannot be read (Input/output error)");
        }
        std::ostringstream os;
        EXPECT_THROW(WriteRowJson(os, t, r, nullptr), TableReadError);
    });
}

TEST(FindTableFile, MatchesCaseInsensitivelyExactFirst)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "needs a file system that tells SONG.DB from Song.DB (Windows' does not: there the system "
           "matches without regard to case itself)";
#endif
    TempFolder dir;
    std::ofstream(dir / "SONG.DB") << "x";
    std::ofstream(dir / "songcomposer.db") << "x";
    std::filesystem::create_directory(dir / "Category.DB"); // a folder is not a table
    EXPECT_EQ(FindTableFile(dir.path(), "Song.DB"), dir / "SONG.DB");
    EXPECT_EQ(FindTableFile(dir.path(), "SongComposer.DB"), dir / "songcomposer.db");
    EXPECT_EQ(FindTableFile(dir.path(), "Category.DB"), std::nullopt);
    EXPECT_EQ(FindTableFile(dir.path(), "SongHistory.DB"), std::nullopt);
    std::ofstream(dir / "Song.DB") << "x";
    EXPECT_EQ(FindTableFile(dir.path(), "Song.DB"), dir / "Song.DB");
    EXPECT_EQ(FindTableFile(dir / "missing", "Song.DB"), std::nullopt);
}

} // namespace
} // namespace velt::db
