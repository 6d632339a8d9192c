// The `table` sub-command in-process: output compared with reference dumps,
// and errors on stderr with a non-zero exit.
#include "app/cli/Cli.h"
#include "db/tests/TestTables.h"
#include "db/writer/ParadoxWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velt::cli {
namespace {

// The reference-table folder; each test that reads it starts with VELT_NEED_SAMPLES, which skips
// or fails when the folder is missing.
const std::filesystem::path kSamples = db::testing::SamplesDir();

// Reads in binary, so the comparison is byte for byte, line endings included. A file that cannot
// be opened gives an empty string, which then fails the comparison.
std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The encoding is passed as --encoding, so the output is decoded the way the dump was.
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
        std::ostringstream out, err;
        // RunTable takes the arguments without the program name and writes to the given streams
        // instead of stdout and stderr. It returns the exit code.
        const int rc = RunTable({"--encoding", c.encoding, (kSamples / c.table).string()}, out, err);
        EXPECT_EQ(rc, 0) << c.table << ": " << err.str();
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(out.str(), Slurp(kSamples / c.dump)) << c.table;
    }
}

// No --encoding is given here, so the command's default decoding is used.
TEST(TableCommand, DefaultEncodingTakesCyrillicDosHeadersAs866)
{
    VELT_NEED_SAMPLES();
    // of_cp866.db says code page 866: the default decoding already gets it right.
    std::ostringstream out, err;
    ASSERT_EQ(RunTable({(kSamples / "celebithil-Rparadox/of_cp866.db").string()}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), Slurp(kSamples / "celebithil-Rparadox/of_cp866.expected.jsonl"));
}

// Rows `0`..`n - 1` of a small table (1K blocks, 20 rows per block).
void WriteTable(const std::filesystem::path& file, int n)
{
    db::WriterOptions o;
    o.blockSizeKb = 1;
    // The writer has no explicit finish(): its destructor completes the file when w goes out of
    // scope, before WriteTable returns.
    db::ParadoxWriter w(file, {{"Id", db::FieldType::Long}, {"Name", db::FieldType::Alpha, 46}}, o);
    for (int i = 0; i < n; ++i)
        w.addRow({db::WriterValue(std::int64_t(i)), "row " + std::to_string(i)});
}

TEST(TableCommand, ErrorsGoToStderrWithNonZeroExit)
{
    const db::testing::ScratchDir dir;
    const std::filesystem::path missing = dir / "velt-no-such-table.DB";
    const std::filesystem::path notTable = dir / "NOTES.txt";
    // The text is longer than 88 bytes, so the expected error is "not a Paradox table" rather than
    // a complaint about a short file.
    std::ofstream(notTable) << "not a table, but long enough to be taken for one at first sight: "
                               "more than eighty-eight bytes of plain text\n";
    const std::filesystem::path empty = dir / "SongHistory.DB";
    // The temporary stream creates a zero-byte file and closes it at once.
    std::ofstream{empty};
    // A valid table, so in its case only the unknown encoding can fail.
    WriteTable(dir / "Category.DB", 3);
    struct Bad {
        std::vector<std::string> args;
        std::string fragment;
    };
    // The last two cases check argument parsing: no arguments print usage, and a dangling
    // --encoding names the option.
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
        // Nothing may reach stdout on any error, so piped output never holds a partial table.
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find(b.fragment), std::string::npos) << err.str();
    }
}

} // namespace
} // namespace velt::cli
