// The `table` sub-command in-process: output compared with reference dumps,
// rows streamed as they are read, and every failure (of the table or of the
// output) a message on stderr with a non-zero exit.
#include "app/cli/Cli.h"
#include "app/tests/CliTestTools.h"
#include "db/ParadoxJson.h"
#include "db/tests/TestTables.h"
#include "db/writer/ParadoxWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

namespace velt::cli {
namespace {

using testing::FullOutput;
using testing::ReadBytes;
using testing::TempFolder;

const std::filesystem::path kSamples = db::testing::SamplesDir();

struct Case {
    const char* table;
    const char* encoding; // as the dump's header.json "decoded_as"
    const char* dump;
};

// Tables whose dumps our output reproduces byte for byte (integers, text,
// dates, memos; no derived floating-point figures).
TEST(TableCommand, PrintsTheReferenceDumpForm)
{
    VELT_NEED_SAMPLES();
    const Case cases[] = {
        {"grigoryvp-pyparadox/test.db", "CP1251", "grigoryvp-pyparadox/test.expected.jsonl"},
        {"leonhad-paradoxdriver/STATES.DB", "CP437", "leonhad-paradoxdriver/STATES.expected.jsonl"},
        {"leonhad-paradoxdriver/NOTE1251.DB", "CP1251", "leonhad-paradoxdriver/NOTE1251.expected.jsonl"},
        {"leonhad-paradoxdriver/ROMAN8.db", "HP-ROMAN8", "leonhad-paradoxdriver/ROMAN8.expected.jsonl"},
        {"celebithil-Rparadox/of_cp866.db", "CP866", "celebithil-Rparadox/of_cp866.expected.jsonl"},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        // Windows converts through its own code pages, which lack HP Roman-8.
        if (!db::testing::SystemConverts(c.encoding))
            continue;
#endif
        std::ostringstream out, err;
        const int rc = RunTable({"--encoding", c.encoding, (kSamples / c.table).string()}, out, err);
        EXPECT_EQ(rc, 0) << c.table << ": " << err.str();
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(out.str(), ReadBytes(kSamples / c.dump)) << c.table;
    }
}

TEST(TableCommand, DefaultEncodingTakesCyrillicDosHeadersAs866)
{
    VELT_NEED_SAMPLES();
    // of_cp866.db says code page 866: the default decoding already gets it right.
    std::ostringstream out, err;
    ASSERT_EQ(RunTable({(kSamples / "celebithil-Rparadox/of_cp866.db").string()}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), ReadBytes(kSamples / "celebithil-Rparadox/of_cp866.expected.jsonl"));
}

TEST(TableCommand, EveryWindows1251ByteReachesTheJsonAsItsOwnCharacter)
{
    // Byte 0x98, undefined in Windows-1251, comes out as U+0098, not as a '?'
    // that would be taken for the next row's "La?e".
    const TempFolder dir;
    {
        db::ParadoxWriter w(dir / "T.DB", {{"Name", db::FieldType::Alpha, 20}});
        w.addRow({std::string("La\x98"
                              "e")});
        w.addRow({std::string("La?e")});
        w.finish();
    }
    const std::string expected = "{\"Name\": \"La\xC2\x98"
                                 "e\"}\n{\"Name\": \"La?e\"}\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{(dir / "T.DB").string()},
          std::vector<std::string>{"--encoding", "CP1251", (dir / "T.DB").string()}}) {
        std::ostringstream out, err;
        ASSERT_EQ(RunTable(args, out, err), 0) << err.str();
        EXPECT_EQ(out.str(), expected) << args.size();
    }
}

// Rows `0`..`n - 1` of a small table (1K blocks, 20 rows per block).
void WriteTable(const std::filesystem::path& file, int n)
{
    db::WriterOptions o;
    o.blockSizeKb = 1;
    db::ParadoxWriter w(file, {{"Id", db::FieldType::Long}, {"Name", db::FieldType::Alpha, 46}}, o);
    for (int i = 0; i < n; ++i)
        w.addRow({db::WriterValue(std::int64_t(i)), "row " + std::to_string(i)});
}

// The dump as the rows' JSON lines, one after the other.
std::string Dump(const std::filesystem::path& file)
{
    const db::Table t = db::Table::open(file);
    std::ostringstream out;
    t.scan([&](const db::Row& r) {
        db::WriteRowJson(out, t, r, nullptr);
        out << '\n';
    });
    return out.str();
}

TEST(TableCommand, ErrorsGoToStderrWithNonZeroExit)
{
    const TempFolder dir;
    const std::filesystem::path missing = dir / "velt-no-such-table.DB";
    const std::filesystem::path notTable = dir / "NOTES.txt";
    std::ofstream(notTable) << "not a table, but long enough to be taken for one at first sight: "
                               "more than eighty-eight bytes of plain text\n";
    const std::filesystem::path empty = dir / "SongHistory.DB";
    std::ofstream{empty};
    WriteTable(dir / "Category.DB", 3);
    struct Bad {
        std::vector<std::string> args;
        std::string fragment;
    };
    const Bad bad[] = {
        {{missing.string()}, "does not exist"},
        {{notTable.string()}, "NOTES.txt: not a Paradox table"},
        {{empty.string()}, "SongHistory.DB: the file is empty (0 bytes); another program may be writing it"},
        {{"--encoding", "NO-SUCH-CODEPAGE", (dir / "Category.DB").string()}, "NO-SUCH-CODEPAGE"},
        {{}, "Usage"},
        {{"--encoding"}, "--encoding"},
    };
    for (const auto& b : bad) {
        std::ostringstream out, err;
        EXPECT_NE(RunTable(b.args, out, err), 0);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(b.fragment), std::string::npos) << err.str();
    }
}

TEST(TableCommand, PrintsEachRowInOrderThroughAnyNumberOfWrites)
{
    // Some 250 KB of output: written in several pieces, the same bytes as
    // the rows' JSON one after the other.
    const TempFolder dir;
    WriteTable(dir / "SongHistory.DB", 8000);
    std::ostringstream out, err;
    ASSERT_EQ(RunTable({(dir / "SongHistory.DB").string()}, out, err), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_GT(out.str().size(), 200000u);
    EXPECT_TRUE(out.str() == Dump(dir / "SongHistory.DB"));
}

TEST(TableCommand, StaleHeaderCountIsAWarningOnStderr)
{
    const TempFolder dir;
    const auto file = dir / "SongHistory.DB";
    WriteTable(file, 45);
    const std::string rows = Dump(file);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(6);
        f.write("\x2A\0\0\0", 4); // 42 records
    }
    std::ostringstream out, err;
    EXPECT_EQ(RunTable({file.string()}, out, err), 0);
    EXPECT_EQ(out.str(), rows);
    EXPECT_EQ(err.str(), "warning: SongHistory.DB: the header says 42 records, the data blocks hold 45; "
                         "read what the blocks hold\n");
}

TEST(TableCommand, OutputThatDoesNotArriveIsAnErrorAndStopsTheDump)
{
    const TempFolder dir;
    const auto file = dir / "SongHistory.DB";
    WriteTable(file, 20000); // some 650 KB of output
    {
        // A full device, through the file stream a program would use.
        std::ofstream full("/dev/full");
        ASSERT_TRUE(full.is_open());
        std::ostringstream err;
        EXPECT_EQ(RunTable({file.string()}, full, err), 1);
        EXPECT_EQ(err.str(), "table: writing the output failed (No space left on device)\n");
    }
    for (const std::size_t room : {std::size_t{0}, std::size_t{100000}}) {
        SCOPED_TRACE(room);
        FullOutput sink(room);
        std::ostream out(&sink);
        std::ostringstream err;
        EXPECT_EQ(RunTable({file.string()}, out, err), 1);
        EXPECT_EQ(err.str().rfind("table: writing the output failed", 0), 0u) << err.str();
        // The dump stopped soon after the output failed, not at its end.
        EXPECT_LT(sink.offered, room + 200000);
    }
}

} // namespace
} // namespace velt::cli
