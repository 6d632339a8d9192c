#include "support/Text.h"

#include "support/Error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace velt {

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns false on malformed input.
bool DecodeUtf8(std::string_view s, std::size_t& i, char32_t& cp) noexcept
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + static_cast<std::size_t>(extra) >= s.size())
        return false;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    i += extra + 1;
    return true;
}

#ifdef _WIN32

// The Windows code page an iconv name stands for (CP1251, WINDOWS-1251,
// IBM866, KOI8-R, ISO-8859-5, ...); 0 when it names none.
unsigned CodePageOf(std::string name)
{
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto number = [](std::string_view digits) -> unsigned {
        unsigned v = 0;
        if (digits.empty() || digits.size() > 5)
            return 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return 0;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        return v;
    };
    const std::string_view n = name;
    for (std::string_view prefix : {"WINDOWS-", "CP-", "CP", "IBM", "MS"})
        if (n.substr(0, prefix.size()) == prefix)
            if (const unsigned cp = number(n.substr(prefix.size())))
                return cp;
    if (n.substr(0, 9) == "ISO-8859-" || n.substr(0, 9) == "ISO_8859-")
        if (const unsigned part = number(n.substr(9)); part >= 1 && part <= 16)
            return 28590 + part;
    if (n == "KOI8-R")
        return 20866;
    if (n == "KOI8-U")
        return 21866;
    if (n == "MACCYRILLIC" || n == "MAC-CYRILLIC" || n == "X-MAC-CYRILLIC")
        return 10007;
    if (n == "LATIN1")
        return 28591;
    if (n == "UTF-8" || n == "UTF8")
        return CP_UTF8;
    return 0;
}

// Unicode of each byte of a single-byte code page, through the system's
// conversion.
std::array<char32_t, 256> BuildTable(const std::string& name)
{
    const unsigned cp = CodePageOf(name);
    CPINFO info{};
    if (cp == 0 || !GetCPInfo(cp, &info))
        throw Error("Unknown text encoding \"" + name + "\"");
    if (info.MaxCharSize != 1)
        throw Error("Text encoding \"" + name + "\" is not a single-byte code page");
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const char in = static_cast<char>(b);
        wchar_t out[2] = {};
        const int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &in, 1, out, 2);
        table[b] = n == 1 ? static_cast<char32_t>(out[0]) : 0xFFFD;
    }
#else

// Unicode of each byte of a single-byte code page, through iconv.
std::array<char32_t, 256> BuildTable(const std::string& name)
{
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Error("Unknown text encoding \"" + name + "\"");
    std::array<char32_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char outBuf[16];
        char* inp = &in;
        size_t inLeft = 1;
        char* outp = reinterpret_cast<char*>(outBuf);
        size_t outLeft = sizeof outBuf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
        const size_t produced = sizeof outBuf - outLeft;
        if (r == static_cast<size_t>(-1) || produced != 4) {
            if (r != static_cast<size_t>(-1) && produced > 4) {
                iconv_close(cd);
                throw Error("Text encoding \"" + name + "\" is not a single-byte code page");
            }
            table[b] = 0xFFFD;
        } else {
            table[b] = static_cast<char32_t>(outBuf[0] | (outBuf[1] << 8) | (outBuf[2] << 16) |
                                             (static_cast<char32_t>(outBuf[3]) << 24));
        }
    }
    iconv_close(cd);
#endif
    int undefinedHigh = 0;
    for (int b = 0x80; b < 256; ++b)
        undefinedHigh += table[b] == 0xFFFD;
    if (undefinedHigh == 128) // multi-byte encodings cannot decode a lone high byte
        throw Error("Text encoding \"" + name + "\" is not a single-byte code page");
    return table;
}

// A byte the code page leaves undefined in 0x80..0x9F stands for the C1
// control of the same number (Windows-1251's 0x98 is U+0098), as the
// platform's own code-page conversion has it, so that such a byte survives a
// trip through Unicode instead of turning into a '?' that no longer matches
// it. A code point the code page already gives to another byte is not reused.
std::array<char32_t, 256> WithC1ForUndefined(std::array<char32_t, 256> table)
{
    for (int b = 0x80; b < 0xA0; ++b) {
        if (table[b] != 0xFFFD)
            continue;
        const auto c1 = static_cast<char32_t>(b);
        if (std::find(table.begin(), table.end(), c1) == table.end())
            table[b] = c1;
    }
    return table;
}

struct Cp1251Tables {
    std::array<char32_t, 256> toUnicode;
    std::unordered_map<char32_t, unsigned char> fromUnicode;
    // Each byte's UTF-8 form (at most three bytes) and its length.
    std::array<std::array<char, 3>, 256> utf8{};
    std::array<std::uint8_t, 256> utf8Size{};
};

const Cp1251Tables& Tables1251()
{
    static const Cp1251Tables t = [] {
        Cp1251Tables r;
        r.toUnicode = WithC1ForUndefined(BuildTable("CP1251"));
        for (int b = 255; b >= 0; --b)
            if (r.toUnicode[b] != 0xFFFD)
                r.fromUnicode[r.toUnicode[b]] = static_cast<unsigned char>(b);
        for (int b = 0; b < 256; ++b) {
            std::string u;
            AppendUtf8(u, r.toUnicode[static_cast<std::size_t>(b)]);
            if (u.size() > 3)
                throw Error("Windows-1251 byte " + std::to_string(b) +
                            " has no character of the first plane");
            std::copy(u.begin(), u.end(), r.utf8[static_cast<std::size_t>(b)].begin());
            r.utf8Size[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(u.size());
        }
        return r;
    }();
    return t;
}

} // namespace

bool IsValidUtf8(std::string_view s) noexcept
{
    std::size_t i = 0;
    char32_t cp;
    while (i < s.size())
        if (!DecodeUtf8(s, i, cp))
            return false;
    return true;
}

std::string Cp1251ToUtf8(std::string_view cp1251)
{
    std::string out;
    AppendCp1251AsUtf8(out, cp1251);
    return out;
}

void AppendCp1251AsUtf8(std::string& out, std::string_view cp1251)
{
    const Cp1251Tables& t = Tables1251();
    const std::size_t start = out.size();
    out.resize(start + cp1251.size() * 3);
    char* p = out.data() + start;
    for (const char c : cp1251) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            *p++ = c;
        } else {
            std::memcpy(p, t.utf8[b].data(), 3);
            p += t.utf8Size[b];
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::string Utf8ToCp1251(std::string_view utf8)
{
    const auto& from = Tables1251().fromUnicode;
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, i, cp)) {
            out.push_back('?');
            ++i;
            continue;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        auto it = from.find(cp);
        out.push_back(it == from.end() ? '?' : static_cast<char>(it->second));
    }
    return out;
}

std::optional<char32_t> FirstCharOutside1251(std::string_view utf8)
{
    const auto& from = Tables1251().fromUnicode;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        if (!DecodeUtf8(utf8, i, cp))
            return U'\uFFFD';
        if (cp >= 0x80 && from.find(cp) == from.end())
            return cp;
    }
    return std::nullopt;
}

SingleByteCodePage::SingleByteCodePage(const std::string& iconvName) : name_(iconvName)
{
    const std::array<char32_t, 256> defined = BuildTable(iconvName);
    unicode_ = WithC1ForUndefined(defined);
    const auto& from = Tables1251().fromUnicode;
    identity1251_ = true;
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = defined[b];
        unsigned char m = '?';
        if (cp == 0xFFFD)
            m = static_cast<unsigned char>(b); // undefined in the source: keep the byte
        else if (cp < 0x80)
            m = static_cast<unsigned char>(cp);
        else if (auto it = from.find(cp); it != from.end())
            m = it->second;
        to1251_[b] = m;
        if (m != b)
            identity1251_ = false;
    }
}

std::string SingleByteCodePage::recodeTo1251(std::string_view s) const
{
    std::string out(s);
    if (!identity1251_)
        for (auto& c : out)
            c = static_cast<char>(to1251_[static_cast<unsigned char>(c)]);
    return out;
}

std::string SingleByteCodePage::toUtf8(std::string_view s) const
{
    std::string out;
    out.reserve(s.size() * 2);
    for (unsigned char b : s)
        AppendUtf8(out, unicode_[b] == 0xFFFD ? U'?' : unicode_[b]);
    return out;
}

} // namespace velt
