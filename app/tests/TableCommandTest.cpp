// The `table` sub-command in-process: output compared with reference dumps.
#include "app/cli/Cli.h"
#include "db/tests/TestTables.h"
#include "db/writer/ParadoxWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace velt::cli {
namespace {

const std::filesystem::path kSamples = std::filesystem::path(VELT_SHARED_DIR) / "paradox-samples";

std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Case {
    const char* table;
    const char* encoding; // as the dump's header.json "decoded_as"
    const char* dump;
};

// Tables whose dumps our output reproduces byte for byte (integers, text,
// dates, memos; no derived floating-point figures).
TEST(TableCommand, PrintsTheReferenceDumpForm)
{
    const Case cases[] = {
        {"grigoryvp-pyparadox/test.db", "CP1251", "grigoryvp-pyparadox/test.expected.jsonl"},
        {"leonhad-paradoxdriver/STATES.DB", "CP437", "leonhad-paradoxdriver/STATES.expected.jsonl"},
        {"leonhad-paradoxdriver/NOTE1251.DB", "CP1251", "leonhad-paradoxdriver/NOTE1251.expected.jsonl"},
        {"leonhad-paradoxdriver/ROMAN8.db", "HP-ROMAN8", "leonhad-paradoxdriver/ROMAN8.expected.jsonl"},
        {"celebithil-Rparadox/of_cp866.db", "CP866", "celebithil-Rparadox/of_cp866.expected.jsonl"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        const int rc = RunTable({"--encoding", c.encoding, (kSamples / c.table).string()}, out, err);
        EXPECT_EQ(rc, 0) << c.table << ": " << err.str();
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(out.str(), Slurp(kSamples / c.dump)) << c.table;
    }
}

TEST(TableCommand, DefaultEncodingTakesCyrillicDosHeadersAs866)
{
    // of_cp866.db says code page 866: the default decoding already gets it right.
    std::ostringstream out, err;
    ASSERT_EQ(RunTable({(kSamples / "celebithil-Rparadox/of_cp866.db").string()}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(), Slurp(kSamples / "celebithil-Rparadox/of_cp866.expected.jsonl"));
}

TEST(TableCommand, EveryWindows1251ByteReachesTheJsonAsItsOwnCharacter)
{
    // Byte 0x98, undefined in Windows-1251, comes out as U+0098, not as a '?'
    // that would be taken for the next row's "La?e".
    const db::testing::ScratchDir dir;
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

TEST(TableCommand, ErrorsGoToStderrWithNonZeroExit)
{
    const db::testing::ScratchDir dir; // empty: the table below is surely not there
    const std::filesystem::path missing = dir / "velt-no-such-table.DB";
    const std::filesystem::path notTable = kSamples / "SOURCES.md";
    struct Bad {
        std::vector<std::string> args;
        std::string fragment;
    };
    const Bad bad[] = {
        {{missing.string()}, "does not exist"},
        {{notTable.string()}, "SOURCES.md: "},
        {{"--encoding", "NO-SUCH-CODEPAGE", (kSamples / "grigoryvp-pyparadox/test.db").string()},
         "NO-SUCH-CODEPAGE"},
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

} // namespace
} // namespace velt::cli
