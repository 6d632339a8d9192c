#include "support/NameFilter.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velt {
namespace {

std::string W(const char* utf8)
{
    return Utf8ToCp1251(utf8);
}

// Unicode's small letter of a character of the Basic Multilingual Plane, as
// the system's case mapping has it: the C library's in the C.UTF-8 locale,
// or Windows' invariant locale.
#ifdef _WIN32
struct Lower {
    char32_t operator()(char32_t u) const
    {
        wchar_t in = static_cast<wchar_t>(u), out = in;
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, &in, 1, &out, 1, nullptr, nullptr, 0);
        return out;
    }
    bool ready() const { return true; }
};
#else
struct Lower {
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    ~Lower()
    {
        if (utf8)
            freelocale(utf8);
    }
    char32_t operator()(char32_t u) const
    {
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(u), utf8));
    }
    bool ready() const { return utf8 != locale_t(0); }
};
#endif

// Every byte folds to the small letter that Unicode gives its character,
// when the code page holds that letter, and to itself otherwise. The
// system's case mapping is the reference.
TEST(NameFilter, FoldAgreesWithUnicodeLowerCaseForEveryByte)
{
    const Lower toLower;
    ASSERT_TRUE(toLower.ready()) << "the C.UTF-8 locale is needed as the reference";
    const SingleByteCodePage cp("CP1251");
    int folded = 0;
    for (int b = 0; b < 256; ++b) {
        const char32_t u = cp.toUnicode(static_cast<unsigned char>(b));
        const char32_t lower = toLower(u);
        unsigned char expected = static_cast<unsigned char>(b);
        if (lower != u) {
            std::string text;
            AppendUtf8(text, lower);
            const std::string back = Utf8ToCp1251(text);
            if (back.size() == 1 && back != "?")
                expected = static_cast<unsigned char>(back[0]);
        }
        EXPECT_EQ(FoldCase1251(static_cast<unsigned char>(b)), expected) << "byte " << b;
        if (expected != b)
            ++folded;
    }
    // 26 Latin, 33 Russian (Ё among them), 14 other Cyrillic capitals.
    EXPECT_EQ(folded, 26 + 33 + 14);
}

TEST(NameFilter, MatchesSubstringsWithoutRegardToCase)
{
    struct Case {
        std::string filter, name;
        bool match;
    };
    const std::string longName = std::string(300, 'x') + "Needle" + std::string(10, 'y');
    const std::vector<Case> cases = {
        {"", "anything", true},
        {"", "", true},
        {"frost", "Jack Frost", true},       // at the end
        {"JACK", "Jack Frost", true},        // at the start, capitals typed
        {"k f", "Jack Frost", true},         // across the blank
        {"frosty", "Jack Frost", false},     // longer than what follows
        {"Jack Frost!", "Jack", false},      // longer than the name
        {W("кино"), W("Группа КИНО"), true}, // Cyrillic both ways
        {W("ГРУППА"), W("группа кино"), true},
        {W("ёлка"), W("Ёлка"), true}, // Ё and ё are one letter
        {W("ЁЛКА"), W("ёлка"), true},
        {W("елка"), W("Ёлка"), false}, // Е and Ё are not
        {W("ёлка"), W("Елка"), false},
        {W("ЯЩИК"), W("ящик"), true}, // the last letters of the alphabet
        {W("АБВ"), W("абв"), true},   // and the first
        {W("ЇЖАК"), W("їжак"), true}, // Ukrainian letters outside А..Я
        {W("ґ"), W("Ґанок"), true},
        {"aab", "aaab", true}, // the first byte met twice before the match
        {"aab", "abab", false},
        {"needle", longName, true}, // a name longer than the search buffer
        {"needles", longName, false},
        {std::string("a\0b", 3), std::string("xA\0By", 5), true}, // bytes are bytes
        {"a", "\xC0", false},                                     // А is not a
    };
    for (const Case& c : cases) {
        const NameFilter f(c.filter);
        EXPECT_EQ(f.matches(c.name), c.match)
            << '"' << Cp1251ToUtf8(c.filter) << "\" in \"" << Cp1251ToUtf8(c.name) << '"';
        EXPECT_EQ(f.empty(), c.filter.empty());
    }
}

} // namespace
} // namespace velt
