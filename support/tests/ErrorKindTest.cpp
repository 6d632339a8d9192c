#include "support/ErrorKind.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <string_view>

namespace velt {
namespace {

// The placeholders {1}..{9} a text uses.
std::set<int> Placeholders(std::string_view text)
{
    std::set<int> found;
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}')
            found.insert(text[i + 1] - '0');
    return found;
}

bool HasCyrillic(std::string_view text)
{
    // Cyrillic letters are U+0400..U+04FF: lead bytes 0xD0..0xD3 in UTF-8.
    for (unsigned char c : text)
        if (c >= 0xD0 && c <= 0xD3)
            return true;
    return false;
}

bool HasLatinLetter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}') {
            i += 2;
            continue;
        }
        const char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            return true;
    }
    return false;
}

// Every kind there is: both texts, the same placeholders numbered from 1
// without a gap, and a Russian text that is Russian (or has no words at all,
// as "{1}: {2}"). Format names such as Paradox, BCD, SQLite, FName or KB may
// stay Latin inside a Russian sentence.
TEST(ErrorKindTest, EveryKindHasBothTextsWithTheSamePlaceholders)
{
    std::set<std::string_view> names;
    for (int k = 0; k < static_cast<int>(ErrorKind::Count); ++k) {
        const ErrorKindInfo& info = ErrorKindTexts(static_cast<ErrorKind>(k));
        SCOPED_TRACE(std::string(info.name));
        EXPECT_FALSE(info.name.empty());
        EXPECT_TRUE(names.insert(info.name).second) << "name given twice";
        ASSERT_FALSE(info.english.empty());
        ASSERT_FALSE(info.russian.empty());
        const std::set<int> english = Placeholders(info.english);
        EXPECT_EQ(english, Placeholders(info.russian));
        int expected = 1;
        for (int n : english)
            EXPECT_EQ(n, expected++) << "placeholders must be {1}, {2}, ... without a gap";
        if (HasLatinLetter(info.english) && k != static_cast<int>(ErrorKind::Text)) {
            EXPECT_TRUE(HasCyrillic(info.russian)) << "Russian text: " << info.russian;
            EXPECT_NE(info.english, info.russian);
        }

        // Filled with as many arguments as it names, nothing is left over.
        ErrorArgs args;
        for (std::size_t i = 0; i < english.size(); ++i)
            args.push_back(
                ErrorArg::Both("<en" + std::to_string(i + 1) + ">", "<ru" + std::to_string(i + 1) + ">"));
        const ErrorMessage message(static_cast<ErrorKind>(k), args);
        EXPECT_TRUE(Placeholders(message.english()).empty()) << message.english();
        EXPECT_TRUE(Placeholders(message.russian()).empty()) << message.russian();
        for (std::size_t i = 0; i < english.size(); ++i) {
            EXPECT_NE(message.english().find("<en" + std::to_string(i + 1) + ">"), std::string::npos);
            EXPECT_NE(message.russian().find("<ru" + std::to_string(i + 1) + ">"), std::string::npos);
        }
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(ErrorKind::Count));
}

TEST(ErrorKindTest, ErrorCarriesItsKindAndBothTexts)
{
    const ErrorMessage cause(ErrorKind::TableHeaderLargerThanFile, {2048, std::uint64_t{100}});
    const Error e(ErrorKind::InFile, {"Category.DB", cause}, "/data/Category.DB");
    EXPECT_STREQ(e.what(), "Category.DB: the header size (2048) is larger than the file (size 100)");
    EXPECT_EQ(e.russian(), "Category.DB: размер заголовка (2048) больше размера файла (100)");
    EXPECT_EQ(e.kind(), ErrorKind::InFile);
    EXPECT_EQ(e.path(), "/data/Category.DB");
    // Nested again, each language keeps its own.
    const Error outer(ErrorKind::StoreOldUnreadable, {e.message()});
    EXPECT_EQ(outer.russian(), "не удалось прочитать таблицу старого формата: " + e.russian());

    // A free text is the same in both; the kinded error without a path has none.
    const Error plain("something odd");
    EXPECT_EQ(plain.kind(), ErrorKind::Text);
    EXPECT_EQ(plain.russian(), "something odd");
    EXPECT_TRUE(Error(ErrorKind::TableEmpty, {}).path().empty());
}

TEST(ErrorKindTest, FormattingTable)
{
    struct Case {
        std::string_view pattern;
        ErrorArgs args;
        const char* english;
        const char* russian;
    };
    const Case cases[] = {
        {"{1}", {"a"}, "a", "a"},
        {"{2} before {1}", {1, 2}, "2 before 1", "2 before 1"},
        {"{1}{1}", {ErrorArg::Both("x", "х")}, "xx", "хх"},
        {"missing {3}", {1}, "missing {3}", "missing {3}"},
        {"{0} {x} {", {1}, "{0} {x} {", "{0} {x} {"},
        {"{1}", {std::int64_t{-5}}, "-5", "-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern));
        EXPECT_EQ(FormatErrorText(c.pattern, c.args, ErrorLanguage::English), c.english);
        EXPECT_EQ(FormatErrorText(c.pattern, c.args, ErrorLanguage::Russian), c.russian);
    }
}

TEST(ErrorKindTest, SystemErrorsKeepTheSystemsEnglishText)
{
    for (int errnum : {ENOENT, EACCES, ENOSPC, EIO, EXDEV}) {
        const ErrorArg a = ErrorArg::SystemError(errnum);
        EXPECT_EQ(a.text(ErrorLanguage::English), std::generic_category().message(errnum));
    }
    EXPECT_EQ(ErrorArg::SystemError(EACCES).text(ErrorLanguage::Russian), "нет прав на доступ");
    // A number without a Russian text of its own keeps the system's.
    EXPECT_EQ(ErrorArg::SystemError(EXDEV).text(ErrorLanguage::Russian),
              std::generic_category().message(EXDEV));
}

} // namespace
} // namespace velt
