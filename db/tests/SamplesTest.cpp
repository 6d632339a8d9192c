// The reader against real Paradox tables written by other software, compared
// value by value with the reference dumps beside them (made with pxlib). The
// tables live outside the repository (see db/tests/TestTables.h).
#include "db/Paradox.h"
#include "db/ParadoxJson.h"
#include "db/tests/MiniJson.h"
#include "db/tests/TestTables.h"
#include "support/Text.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace velt::db {
namespace {

using testing::Json;
using testing::ParseJson;
using velt::testing::ReadBytes;

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// Where pxlib could not give a value but the bytes show it, the value read
// by hand from the bytes (JSON text); an empty entry means "our reader must
// report an error too".
struct Override {
    const char* table;
    int row;
    const char* field;
    const char* value;
};
const Override kOverrides[] = {
    // `06 00 ...`: the NULL form of a BCD (no sign and no "valid" bit).
    {"TypSammlung.DB", 1, "BCD", "null"},
};

const char* FindOverride(const std::string& table, int row, const std::string& field)
{
    for (auto& o : kOverrides)
        if (table == o.table && row == o.row && field == o.field)
            return o.value;
    return nullptr;
}

void ExpectSame(const Json& want, const Json& got, const std::string& where)
{
    SCOPED_TRACE(where);
    if (want.kind == Json::Object && want.get("error")) {
        ASSERT_EQ(got.kind, Json::Object);
        EXPECT_NE(got.get("error"), nullptr) << "pxlib failed here; the reader should report an error too";
        return;
    }
    ASSERT_EQ(want.kind, got.kind);
    switch (want.kind) {
    case Json::Null:
        break;
    case Json::Bool:
        EXPECT_EQ(want.b, got.b);
        break;
    case Json::Number:
        EXPECT_NEAR(want.num, got.num, std::max(1e-9, std::fabs(want.num) * 1e-13));
        break;
    case Json::String:
        EXPECT_EQ(want.str, got.str);
        break;
    case Json::Array:
        ASSERT_EQ(want.items.size(), got.items.size());
        for (std::size_t i = 0; i < want.items.size(); ++i)
            ExpectSame(want.items[i], got.items[i], where + "[" + std::to_string(i) + "]");
        break;
    case Json::Object:
        ASSERT_EQ(want.members.size(), got.members.size());
        for (std::size_t i = 0; i < want.members.size(); ++i) {
            EXPECT_EQ(want.members[i].first, got.members[i].first);
            ExpectSame(want.members[i].second, got.members[i].second, where + "." + want.members[i].first);
        }
        break;
    }
}

// Called while the tests are listed: a missing or unreadable folder gives no
// tables (ReferenceFolderHoldsTables says so), never an exception.
std::vector<std::filesystem::path> SampleTables()
{
    std::vector<std::filesystem::path> out;
    if (!testing::HaveSamples())
        return out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(testing::SamplesDir(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string ext = it->path().extension().string();
        if (ext == ".DB" || ext == ".db")
            out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Samples, ReferenceFolderHoldsTables)
{
    VELT_NEED_SAMPLES();
    EXPECT_FALSE(SampleTables().empty()) << "no tables in " << testing::SamplesDir();
}

class Sample : public ::testing::TestWithParam<std::filesystem::path> {};
// Without the reference folder there is nothing to instantiate it with.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Sample);

TEST_P(Sample, MatchesReferenceDump)
{
    const auto file = GetParam();
    auto stemPath = file;
    stemPath.replace_extension();
    const Json header = ParseJson(ReadBytes(stemPath.string() + ".header.json"));
    const auto expected = Lines(ReadBytes(stemPath.string() + ".expected.jsonl"));
    const SingleByteCodePage decoder(header.get("decoded_as")->str);

    const Table t = Table::open(file);
    EXPECT_EQ(t.recordCount(), static_cast<std::int64_t>(header.get("num_records")->num));
    EXPECT_EQ(t.versionByte(), static_cast<int>(header.get("version_byte")->num));
    EXPECT_EQ(t.encrypted(), header.get("encrypted")->b);
    ASSERT_EQ(t.fields().size(), header.get("fields")->items.size());

    std::vector<std::string> ours;
    t.scan([&](const Row& r) {
        std::ostringstream os;
        WriteRowJson(os, t, r, &decoder);
        ours.push_back(os.str());
    });
    ASSERT_EQ(ours.size(), expected.size());
    const std::string name = file.filename().string();
    for (std::size_t i = 0; i < ours.size(); ++i) {
        Json want = ParseJson(expected[i]);
        const Json got = ParseJson(ours[i]);
        for (auto& [key, value] : want.members)
            if (const char* o = FindOverride(name, static_cast<int>(i), key))
                value = ParseJson(o);
        ExpectSame(want, got, name + " row " + std::to_string(i));
    }
}

INSTANTIATE_TEST_SUITE_P(Paradox, Sample, ::testing::ValuesIn(SampleTables()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& p) {
                             std::string n =
                                 p.param.parent_path().filename().string() + "_" + p.param.stem().string();
                             for (auto& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace
} // namespace velt::db
