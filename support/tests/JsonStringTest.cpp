// The one JSON string writer, checked against nlohmann's, the reference:
// UTF-8 texts as they are with the control characters escaped, and
// Windows-1251 texts written as their UTF-8 form would be.
#include "support/JsonString.h"
#include "support/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace velt {
namespace {

std::string Reference(const std::string& utf8)
{
    return nlohmann::json(utf8).dump();
}

TEST(JsonString, Utf8TextsWithControlCharactersEscaped)
{
    struct Case {
        std::string text, json;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"Группа крови", "\"Группа крови\""},                             // UTF-8 as it is
        {"Beyoncé & \xF0\x9F\x8E\xB5", "\"Beyoncé & \xF0\x9F\x8E\xB5\""}, // four-byte sequences too
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {std::string(1, '\0'), R"("\u0000")"},
        {"\x7f", "\"\x7f\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::string out;
        AppendJsonString(out, c.text);
        EXPECT_EQ(out, c.json);
        EXPECT_EQ(out, Reference(c.text));
    }
}

// Every byte alone, and random texts mixing escapes, ASCII and high bytes.
TEST(JsonString, Windows1251TextsWrittenAsTheirUtf8Form)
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
        std::string out;
        AppendJsonString1251(out, t);
        ASSERT_EQ(out, Reference(Cp1251ToUtf8(t))) << "bytes of " << Cp1251ToUtf8(t);
        std::string viaUtf8;
        AppendJsonString(viaUtf8, Cp1251ToUtf8(t));
        ASSERT_EQ(out, viaUtf8);
    }
}

} // namespace
} // namespace velt
