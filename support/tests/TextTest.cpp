#include "support/Text.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace velt {
namespace {

TEST(CompareBytes, UnsignedBytewisePrefixFirst)
{
    struct Case {
        std::string a, b;
        int sign;
    };
    const std::vector<Case> cases = {
        {"ABBA", "Abba", -1},                     // capitals first, case matters
        {"Abba", "Abba", 0},  {"Ab", "Abba", -1}, // a prefix sorts first
        {"9", "A", -1},                           // digits before capital Latin
        {"Z", "a", -1},                           // capital before small Latin
        {"z", "\xC0", -1},                        // Latin before Cyrillic (А = 0xC0)
        {"\xDF", "\xE0", -1},                     // Я before а
        {"\xA8", "\xC0", -1},                     // Ё before А
        {"\xB8", "\xC0", -1},                     // ё before А
        {"", "", 0},          {"", "a", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareBytes(c.a, c.b), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareBytes(c.b, c.a), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(FixedText, CutsToCapacity)
{
    const std::string seventy(70, 'x');
    Name64 n(seventy);
    EXPECT_EQ(n.size(), 64u);
    EXPECT_EQ(n.view(), seventy.substr(0, 64));
    n = "short";
    EXPECT_EQ(n.str(), "short");
    EXPECT_TRUE(Name64().empty());
}

TEST(Cp1251, RoundTripsCyrillicAndReplacesTheRest)
{
    const std::string utf8 = "Ёлка ёж АБВ абв Я я № — €";
    const std::string cp = Utf8ToCp1251(utf8);
    EXPECT_EQ(cp, "\xA8\xEB\xEA\xE0 \xB8\xE6 \xC0\xC1\xC2 \xE0\xE1\xE2 \xDF \xFF \xB9 \x97 \x88");
    EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
    EXPECT_EQ(Utf8ToCp1251("日本"), "??");
    EXPECT_EQ(Utf8ToCp1251("a\xFF"
                           "b"),
              "a?b");                         // malformed UTF-8
    EXPECT_EQ(Utf8ToCp1251("\xC2\x81"), "?"); // U+0081: Windows-1251's 0x81 is U+0403
    EXPECT_EQ(FirstCharOutside1251("Ёлка\xC2\x98 日本"), U'日');
    EXPECT_EQ(FirstCharOutside1251("Ёлка\xC2\x98 €"), std::nullopt);
}

TEST(Cp1251, EveryByteHasItsOwnCharacterAndComesBack)
{
    // Byte 0x98, which the code page leaves undefined, is U+0098 (as the
    // platform's conversion has it), not a '?' that would no longer match.
    EXPECT_EQ(Cp1251ToUtf8("Jack La\x98"
                           "e"),
              "Jack La\xC2\x98"
              "e");
    EXPECT_EQ(Utf8ToCp1251("Jack La\xC2\x98"
                           "e"),
              "Jack La\x98"
              "e");
    EXPECT_NE(Cp1251ToUtf8("La\x98"
                           "e"),
              Cp1251ToUtf8("La?e"));

    std::string all;
    std::set<std::string> characters;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string utf8 = Cp1251ToUtf8(one);
        EXPECT_TRUE(IsValidUtf8(utf8)) << b;
        EXPECT_EQ(Utf8ToCp1251(utf8), one) << b;
        EXPECT_EQ(FirstCharOutside1251(utf8), std::nullopt) << b;
        characters.insert(utf8);
        all += one;
    }
    EXPECT_EQ(characters.size(), 256u); // no two bytes share a character
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
    // A table read with an explicit Windows-1251 decoder gives the same text.
    const SingleByteCodePage cp1251("CP1251");
    EXPECT_EQ(cp1251.toUtf8(all), Cp1251ToUtf8(all));
    EXPECT_EQ(cp1251.recodeTo1251(all), all);
}

TEST(Utf8, Validation)
{
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("Привет"));
    EXPECT_FALSE(IsValidUtf8("\xCF\xF0\xE8")); // Windows-1251 bytes
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));     // overlong
    EXPECT_FALSE(IsValidUtf8("\xE2\x82"));     // cut short
}

TEST(SingleByteCodePage, Cp866ToCp1251)
{
    SingleByteCodePage cp866("CP866");
    EXPECT_FALSE(cp866.isIdentityTo1251());
    // "Привет" in CP866
    EXPECT_EQ(cp866.recodeTo1251("\x8F\xE0\xA8\xA2\xA5\xE2"), Utf8ToCp1251("Привет"));
    EXPECT_EQ(cp866.toUtf8("\x8F\xE0\xA8\xA2\xA5\xE2"), "Привет");
    EXPECT_TRUE(SingleByteCodePage("CP1251").isIdentityTo1251());
    EXPECT_THROW(SingleByteCodePage("NO-SUCH-CODEPAGE"), Error);
    EXPECT_THROW(SingleByteCodePage("UTF-8"), Error);
}

} // namespace
} // namespace velt
