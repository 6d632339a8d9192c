/*
 * Turns text typed into a cell into a TypedValue. A leading apostrophe keeps the rest as text with
 * quotePrefix. Otherwise the trimmed string is tried as a number, then, if it starts with a digit,
 * as a time stored as a fraction of a day with an explicit format code. Anything else stays as the
 * untrimmed text.
 */
#include "excel/TypedInput.h"

#include "support/DaySerial.h"
#include "support/Text.h"

#include <charconv>
#include <cstdint>

namespace velt::excel {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?
bool ParseNumber(std::string_view s, double& v, bool& exponent)
{
    // The grammar is scanned by hand before from_chars, which on its own would also accept forms
    // such as "inf" or "nan"; those stay text.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    exponent = false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t ed = 0;
        while (i < s.size() && IsDigit(s[i]))
            ++i, ++ed;
        if (ed == 0)
            return false;
        exponent = true;
    }
    if (i != s.size())
        return false;
    // from_chars refuses a leading plus, so it is dropped: "+1.5e3" is parsed as "1.5e3".
    std::string_view body = s[0] == '+' ? s.substr(1) : s;
    double out = 0;
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), out);
    if (ec != std::errc() || p != body.data() + body.size())
        return false; // out of the double range: stays text
    v = out;
    return true;
}

// Digits into an integer; false when none or more than maxDigits.
bool ReadInt(std::string_view s, std::size_t& i, std::size_t maxDigits, std::int64_t& v)
{
    std::size_t n = 0;
    v = 0;
    while (i < s.size() && IsDigit(s[i])) {
        // The digit cap also keeps v far from int64 overflow, since callers allow at most 9
        // digits.
        if (++n > maxDigits)
            return false;
        v = v * 10 + (s[i++] - '0');
    }
    return n > 0;
}

// Time formats are written with their codes: readers that map the built-in
// ids through their own locale would otherwise show "03:25:00 AM".
void SetFormat(TypedValue& v, const char* code)
{
    v.numFmtId = -1;
    v.numFmtCode = code;
}

bool ParseTime(std::string_view s, TypedValue& out)
{
    std::size_t i = 0;
    std::int64_t a = 0, b = 0, c = 0;
    // The first field takes up to 4 digits; the later fields take 1 or 2 digits and must be below
    // 60.
    if (!ReadInt(s, i, 4, a) || i >= s.size() || s[i] != ':')
        return false;
    ++i;
    if (!ReadInt(s, i, 2, b) || b >= 60)
        return false;
    if (i == s.size()) { // h:mm
        // "1:30" gives (3600 + 1800) / kSecondsPerDay. From 24 hours on, bracketed hours are used
        // so the display does not wrap past a day.
        out.number = static_cast<double>(a * 3600 + b * 60) / kSecondsPerDay;
        SetFormat(out, a < 24 ? "h:mm" : "[h]:mm:ss");
        return true;
    }
    // Here a counts minutes and b seconds. For "2:05.5", frac is 5, divided once by 10, so the
    // value is 125.5 seconds.
    if (s[i] == '.') { // m:ss.f
        ++i;
        const std::size_t start = i;
        std::int64_t frac = 0;
        if (!ReadInt(s, i, 9, frac) || i != s.size())
            return false;
        double f = static_cast<double>(frac);
        for (std::size_t k = start; k < i; ++k)
            f /= 10;
        out.number = (static_cast<double>(a * 60 + b) + f) / kSecondsPerDay;
        SetFormat(out, a < 60 ? "mm:ss.0" : "[mm]:ss.0");
        return true;
    }
    if (s[i] != ':')
        return false;
    ++i;
    if (!ReadInt(s, i, 2, c) || c >= 60 || i != s.size())
        return false;
    out.number = static_cast<double>(a * 3600 + b * 60 + c) / kSecondsPerDay;
    SetFormat(out, a < 24 ? "h:mm:ss" : "[h]:mm:ss");
    return true;
}

} // namespace

TypedValue ParseTypedInput(std::string_view s)
{
    TypedValue v;
    if (s.empty())
        return v;
    if (s[0] == '\'') {
        v.kind = TypedValue::Text;
        v.text = s.substr(1);
        v.quotePrefix = true;
        return v;
    }
    const std::string_view t = TrimBlanks(s);
    bool exponent = false;
    if (!t.empty() && ParseNumber(t, v.number, exponent)) {
        v.kind = TypedValue::Number;
        // Input written with an exponent gets built-in format 11 rather than 0 (General).
        v.numFmtId = exponent ? 11 : 0;
        return v;
    }
    // Only digit-led strings are tried as times, so "-1:30" or ":30" stays text.
    if (!t.empty() && IsDigit(t[0]) && ParseTime(t, v)) {
        v.kind = TypedValue::Number;
        return v;
    }
    // The reset drops any number or format that a failed ParseTime left in v.
    v = TypedValue{};
    v.kind = TypedValue::Text;
    v.text = s;
    return v;
}

} // namespace velt::excel
