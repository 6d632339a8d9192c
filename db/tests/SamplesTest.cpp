// The reader against real Paradox tables written by other software, compared
// value by value with the reference dumps beside them (made with pxlib). The
// tables live outside the repository (see db/tests/TestTables.h).
#include "db/Paradox.h"
#include "db/ParadoxJson.h"
#include "db/tests/TestTables.h"
#include "support/Text.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace velt::db {
namespace {

// Objects keep their keys in the order of the text, which is compared too.
using Json = nlohmann::ordered_json;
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

// Numbers compare as numbers, whether written as integers or not.
bool SameKind(const Json& a, const Json& b)
{
    return a.is_number() ? b.is_number() : a.type() == b.type();
}

void ExpectSame(const Json& want, const Json& got, const std::string& where)
{
    SCOPED_TRACE(where);
    if (want.is_object() && want.contains("error")) {
        ASSERT_TRUE(got.is_object());
        EXPECT_TRUE(got.contains("error")) << "pxlib failed here; the reader should report an error too";
        return;
    }
    ASSERT_TRUE(SameKind(want, got)) << want.type_name() << " expected, " << got.type_name() << " read";
    if (want.is_number()) {
        const double w = want.get<double>(), g = got.get<double>();
        EXPECT_NEAR(w, g, std::max(1e-9, std::fabs(w) * 1e-13));
    } else if (want.is_array()) {
        ASSERT_EQ(want.size(), got.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            ExpectSame(want[i], got[i], where + "[" + std::to_string(i) + "]");
    } else if (want.is_object()) {
        ASSERT_EQ(want.size(), got.size());
        for (auto w = want.begin(), g = got.begin(); w != want.end(); ++w, ++g) {
            EXPECT_EQ(w.key(), g.key());
            ExpectSame(w.value(), g.value(), where + "." + w.key());
        }
    } else {
        EXPECT_EQ(want, got); // null, true or false, a string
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
    const Json header = Json::parse(ReadBytes(stemPath.string() + ".header.json"));
    const auto expected = Lines(ReadBytes(stemPath.string() + ".expected.jsonl"));
    VELT_NEED_ENCODING(header.at("decoded_as").get<std::string>());
    const SingleByteCodePage decoder(header.at("decoded_as").get<std::string>());

    const Table t = Table::open(file);
    EXPECT_EQ(t.recordCount(), header.at("num_records").get<std::int64_t>());
    EXPECT_EQ(t.versionByte(), header.at("version_byte").get<int>());
    EXPECT_EQ(t.encrypted(), header.at("encrypted").get<bool>());
    ASSERT_EQ(t.fields().size(), header.at("fields").size());

    std::vector<std::string> ours;
    t.scan([&](const Row& r) {
        std::ostringstream os;
        WriteRowJson(os, t, r, &decoder);
        ours.push_back(os.str());
    });
    ASSERT_EQ(ours.size(), expected.size());
    const std::string name = file.filename().string();
    for (std::size_t i = 0; i < ours.size(); ++i) {
        Json want = Json::parse(expected[i]);
        const Json got = Json::parse(ours[i]);
        for (auto field = want.begin(); field != want.end(); ++field)
            if (const char* o = FindOverride(name, static_cast<int>(i), field.key()))
                field.value() = Json::parse(o);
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

// The blob values' digests, against the published test vectors: the empty
// text, one block, the length whose padding needs a second block, and a
// million bytes.
TEST(Samples, BlobDigestIsSha256)
{
    const struct {
        std::string data;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha256Hex(c.data), c.hex) << c.data.size() << " bytes";
}

} // namespace
} // namespace velt::db
