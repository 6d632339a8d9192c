// What a text written "as if typed" becomes, one line per case.
#include "excel/TypedInput.h"

#include <gtest/gtest.h>

namespace velt::excel {
namespace {

// One expected reading per input. The number is checked only for Number and the text only for
// Text. The format is encoded as 415 builds it.
struct TypedCase {
    const char* input;
    TypedValue::Kind kind;
    double number;
    const char* text;   // text value (Text kind)
    const char* format; // format code given to a General cell, "" none
    bool quotePrefix;
};

TEST(TypedInput, FollowsTheSpreadsheetRules)
{
    // Times are fractions of a day: "03:25" is (3·3600 + 25·60) / 86400 = 12300 / 86400 ≈ 0.1424.
    const double day = 86400.0;
    // "1e5" gets built-in format 11. "1e999" overflows a double and stays text. A leading
    // apostrophe forces text and sets quotePrefix; only the first apostrophe is removed, so
    // "''quoted" keeps one.
    const TypedCase cases[] = {
        {"", TypedValue::Empty, 0, "", "", false},
        {"1999", TypedValue::Number, 1999, "", "", false},
        {"007", TypedValue::Number, 7, "", "", false},
        {"-3", TypedValue::Number, -3, "", "", false},
        {"+7", TypedValue::Number, 7, "", "", false},
        {" 42 ", TypedValue::Number, 42, "", "", false},
        {"3.14", TypedValue::Number, 3.14, "", "", false},
        {".5", TypedValue::Number, 0.5, "", "", false},
        {"1e5", TypedValue::Number, 1e5, "", "#11", false},
        {"03:25", TypedValue::Number, (3 * 3600 + 25 * 60) / day, "", "h:mm", false},
        {"13:40", TypedValue::Number, (13 * 3600 + 40 * 60) / day, "", "h:mm", false},
        {"00:00:00", TypedValue::Number, 0, "", "h:mm:ss", false},
        {"26:03:04", TypedValue::Number, (26 * 3600 + 3 * 60 + 4) / day, "", "[h]:mm:ss", false},
        {"1563:04", TypedValue::Number, (1563 * 3600 + 4 * 60) / day, "", "[h]:mm:ss", false},
        {"3:25.5", TypedValue::Number, (3 * 60 + 25.5) / day, "", "mm:ss.0", false},
        {"75:30.0", TypedValue::Number, (75 * 60 + 30) / day, "", "[mm]:ss.0", false},
        {"10:75", TypedValue::Text, 0, "10:75", "", false},       // minutes past 59
        {"12345:00", TypedValue::Text, 0, "12345:00", "", false}, // more than 4 hour digits
        {"1/2", TypedValue::Text, 0, "1/2", "", false},           // dates are not recognised
        {"12.05.2005", TypedValue::Text, 0, "12.05.2005", "", false},
        {"abc", TypedValue::Text, 0, "abc", "", false},
        {"-", TypedValue::Text, 0, "-", "", false},
        {"=SUM(A1)", TypedValue::Text, 0, "=SUM(A1)", "", false},
        {"'1999", TypedValue::Text, 0, "1999", "", true},
        {"''quoted", TypedValue::Text, 0, "'quoted", "", true},
        {"'", TypedValue::Text, 0, "", "", true},
        {"1e999", TypedValue::Text, 0, "1e999", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const TypedValue v = ParseTypedInput(c.input);
        EXPECT_EQ(v.kind, c.kind);
        if (c.kind == TypedValue::Number) {
            // A tolerance is used because day fractions such as 12300/86400 are not exact in
            // binary.
            EXPECT_NEAR(v.number, c.number, 1e-12);
        }
        if (c.kind == TypedValue::Text) {
            EXPECT_EQ(v.text, c.text);
        }
        // numFmtId −1 means a custom code in numFmtCode, 0 means General with no format, and any
        // other id is written as "#" plus the id, e.g. 11 gives "#11".
        const std::string format = v.numFmtId == -1  ? std::string(v.numFmtCode)
                                   : v.numFmtId == 0 ? std::string()
                                                     : "#" + std::to_string(v.numFmtId);
        EXPECT_EQ(format, c.format);
        // Only inputs that began with an apostrophe carry quotePrefix.
        EXPECT_EQ(v.quotePrefix, c.quotePrefix);
    }
}

} // namespace
} // namespace velt::excel
