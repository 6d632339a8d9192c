// The texts around the performer lists, and the saved ticks' setting.
#include "app/core/ListCaptions.h"
#include "app/core/ReportForm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velt {
namespace {

// The grouping separator every expected text is built from; GroupedNumber puts it between each
// group of three digits counted from the right, and keeps a minus sign in front of the first
// group.
const std::string nb = "\u00A0"; // no-break space

TEST(ListCaptions, CountsAreGroupedByThousands)
{
    const std::pair<std::int64_t, std::string> numbers[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1" + nb + "000"},
        {1234, "1" + nb + "234"},
        {20000, "20" + nb + "000"},
        {123456, "123" + nb + "456"},
        {1234567, "1" + nb + "234" + nb + "567"},
        {-1234, "-1" + nb + "234"},
    };
    for (const auto& [n, text] : numbers)
        EXPECT_EQ(GroupedNumber(n), text) << n;

    // Without a search only the total is shown, grouped, and the first count is ignored; with one
    // the text is "shown из total", so 12 of 1234 reads "12 из 1 234".
    EXPECT_EQ(ListCountText(12, 1234, false), "1" + nb + "234"); // no search: the total alone
    EXPECT_EQ(ListCountText(12, 1234, true), "12 из 1" + nb + "234");
    EXPECT_EQ(ListCountText(0, 0, true), "0 из 0");
    EXPECT_EQ(ListCaptionText("Отечественное", "12 из 1" + nb + "234"),
              "Отечественное — 12 из 1" + nb + "234");
    // The grouped play count in parentheses, after one leading blank.
    EXPECT_EQ(PlaysDetail(37), " (37)");
    EXPECT_EQ(PlaysDetail(1500), " (1" + nb + "500)");
}

// Caption fitting with a measure of 6 pixels per character.
TEST(ListCaptions, CaptionsAreCutInTheirWordsNeverInTheirCount)
{
    // Counts characters, not bytes: a byte whose top two bits are not 10 starts a UTF-8 character,
    // so each two-byte Cyrillic letter counts once and the no-break space counts once.
    const auto measure = [](std::string_view utf8) {
        int chars = 0;
        for (const char c : utf8)
            chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return chars * 6;
    };
    const std::string words = "Неопределенное (пропустить)"; // 27 characters
    const std::string count = "12 из 20" + nb + "000";       // 11
    struct Case {
        int width;
        std::string shown;
    };
    // Widths are characters times 6, where 3 is " — " and 12 is the count's length. One pixel
    // short of the full width drops the last letter for "…". At 15 characters the blank after
    // "Неопределенное" is dropped before the "…". Below 1 + 3 + 12 only the count is left.
    const Case cases[] = {
        {(27 + 3 + 12) * 6, words + " — " + count},                       // it fits
        {(27 + 3 + 12) * 6 - 1, "Неопределенное (пропустит… — " + count}, // one character short
        {(15 + 3 + 12) * 6, "Неопределенное… — " + count},                // the blank before the cut goes
        {(14 + 3 + 12) * 6, "Неопределенно… — " + count},
        {(2 + 3 + 12) * 6, "Н… — " + count},
        {(1 + 3 + 12) * 6, "… — " + count},
        {(1 + 3 + 12) * 6 - 1, count}, // the count alone
        {0, count},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitListCaption(words, count, c.width, measure), c.shown) << c.width;
}

// The counts choose the Russian plural forms: 1 takes the singular, 4 the form for two to four,
// and 11 and 0 the genitive plural.
TEST(ListCaptions, OnAirToolTipSaysTheReportLeavesTheseOut)
{
    EXPECT_EQ(OnAirUndefinedToolTip("Март 2025", 4, 11),
              "Исполнители без группы, прозвучавшие за Март 2025 в отмеченных категориях: ровно те, "
              "чьи исполнения отчет пропустит (4 исполнителя, 11 исполнений).");
    EXPECT_NE(OnAirUndefinedToolTip("2025 год", 1, 1).find("(1 исполнитель, 1 исполнение)"),
              std::string::npos);
    EXPECT_NE(OnAirUndefinedToolTip("2025 год", 0, 0).find("(0 исполнителей, 0 исполнений)"),
              std::string::npos);
}

// Reading back trims blanks around each part, skips empty parts, drops any part that is not a
// whole number without a sign "+" or that is outside 32 bits, and keeps duplicates.
TEST(CategoriesSetting, WrittenAndReadBack)
{
    EXPECT_EQ(CategoriesSettingText({1, 5, 8}), "1,5,8");
    EXPECT_EQ(CategoriesSettingText({}), "");
    EXPECT_EQ(CategoriesSettingText({-3, 2147483647}), "-3,2147483647");
    struct Case {
        std::string text;
        std::vector<std::int32_t> ids;
    };
    const Case cases[] = {
        {"1,5,8", {1, 5, 8}},
        {" 1 , 5,\t8 ", {1, 5, 8}}, // blanks around the numbers
        {"", {}},
        {",,", {}},
        {"1,x,5", {1, 5}},                              // a part that is no number is left out
        {"1,5x,2.0,+3,7", {1, 7}},                      // and so are half numbers
        {"-3,2147483647,2147483648", {-3, 2147483647}}, // past 32 bits
        {"4,4", {4, 4}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCategoriesSetting(c.text), c.ids) << c.text;
}

} // namespace
} // namespace velt
