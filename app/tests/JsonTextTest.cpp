// The command line's JSON layout over nlohmann values: what the report's
// --json has always printed, and a refusal, never a silent change, for a
// text that is not UTF-8.
#include "app/cli/JsonText.h"
#include "support/Error.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velt {
namespace {

using Json = nlohmann::ordered_json;

TEST(JsonText, LayoutKeyOrderAndNumbers)
{
    struct Case {
        const char* what;
        Json value;
        std::string text;
    };
    const Case cases[] = {
        {"keys in the order given", Json{{"rows", 1}, {"b", 2}, {"a", 3}}, R"({"rows": 1, "b": 2, "a": 3})"},
        {"nested", Json{{"rows", Json::array({Json::array({"x", 2}), Json::array({"y", 3})})}, {"n", 0}},
         R"({"rows": [["x", 2], ["y", 3]], "n": 0})"},
        {"empty array and object", Json{{"rows", Json::array()}, {"o", Json::object()}},
         R"({"rows": [], "o": {}})"},
        {"empty array alone", Json::array(), "[]"},
        {"whole numbers",
         Json::array({std::int32_t{-7}, std::numeric_limits<std::int64_t>::max(),
                      std::numeric_limits<std::int64_t>::min()}),
         "[-7, 9223372036854775807, -9223372036854775808]"},
        {"a key that needs escaping", Json{{"a\"b\\c", "d"}}, R"({"a\"b\\c": "d"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cli::JsonText(c.value), c.text);
    }
}

TEST(JsonText, StringsAreUtf8WithControlCharactersEscaped)
{
    struct Case {
        std::string text, json;
    };
    const Case cases[] = {
        {"Группа крови", "\"Группа крови\""},                             // UTF-8 as it is
        {"Beyoncé & \xF0\x9F\x8E\xB5", "\"Beyoncé & \xF0\x9F\x8E\xB5\""}, // four-byte sequences too
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\n\r\t", R"("\n\r\t")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string(1, '\0'), R"("\u0000")"},
        {"\x7f", "\"\x7f\""},
        {"\xC2\x98", "\"\xC2\x98\""}, // Windows-1251 0x98, kept as U+0098
        // The short forms for backspace and form feed (the hand-written
        // writer before nlohmann spelled them \u0008 and \u000c).
        {"\b\f", R"("\b\f")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(cli::JsonText(Json::array({c.text})), "[" + c.json + "]");
    }
}

// The report's tables are written straight from Windows-1251 texts; each
// string must come out as JsonText writes the text's UTF-8 form: every byte
// alone, and random texts mixing escapes, ASCII and high bytes.
TEST(JsonText, Windows1251StringsWrittenAsJsonTextWritesTheirUtf8)
{
    std::vector<std::string> texts = {"", "Группа крови"};
    for (int b = 0; b < 256; ++b)
        texts.emplace_back(1, static_cast<char>(b));
    std::mt19937 rng(1251);
    for (int i = 0; i < 2000; ++i) {
        std::string t(std::uniform_int_distribution<std::size_t>(0, 12)(rng), '\0');
        for (char& c : t)
            c = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        const std::string expected = cli::JsonText(Json::array({Cp1251ToUtf8(t)}));
        std::string out = "[";
        cli::AppendJsonString1251(out, t);
        out += "]";
        ASSERT_EQ(out, expected) << "bytes of " << Cp1251ToUtf8(t);
    }
}

TEST(JsonText, InvalidUtf8IsAnErrorNotAReplacement)
{
    for (const std::string& bad : {std::string("\xC0\xC1"), std::string("ok \x98"), std::string("\xD0")}) {
        SCOPED_TRACE(bad);
        const Json value{{"rows", Json::array({Json::array({"fine", bad})})}};
        try {
            cli::JsonText(value);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("not valid UTF-8"), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace velt
