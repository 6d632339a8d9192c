#pragma once
// Text helpers. Inside the logic every name read from a database (performer,
// title, composer, category, association entry) is single-byte Windows-1251;
// user-facing messages and file paths are UTF-8. Conversion happens at the
// edges (screen, spreadsheet, SQLite, JSON).
#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace velt {

// Byte-wise order over unsigned codes, a prefix before the longer text,
// case-sensitive, no locale. Returns <0, 0, >0.
inline int CompareBytes(std::string_view a, std::string_view b) noexcept
{
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (n != 0) {
        const int c = std::memcmp(a.data(), b.data(), n); // memcmp compares unsigned chars
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The text without leading and trailing blanks (spaces and tabs).
inline std::string_view TrimBlanks(std::string_view s) noexcept
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A text with a fixed capacity of N single-byte characters, held inline. A
// longer value is cut to its first N bytes when stored, without notice.
template <std::size_t N> class FixedText {
    static_assert(N > 0 && N < 256);

  public:
    FixedText() = default;
    FixedText(std::string_view s) { assign(s); } // NOLINT: implicit by design

    void assign(std::string_view s) noexcept
    {
        len_ = static_cast<std::uint8_t>(s.size() < N ? s.size() : N);
        if (len_)
            std::memcpy(data_.data(), s.data(), len_);
    }
    FixedText& operator=(std::string_view s) noexcept
    {
        assign(s);
        return *this;
    }

    std::string_view view() const noexcept { return {data_.data(), len_}; }
    std::string str() const { return std::string(view()); }
    std::size_t size() const noexcept { return len_; }
    bool empty() const noexcept { return len_ == 0; }
    static constexpr std::size_t capacity() noexcept { return N; }

    friend bool operator==(const FixedText& a, const FixedText& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const FixedText& a, std::string_view b) noexcept { return a.view() == b; }

  private:
    std::uint8_t len_ = 0;
    std::array<char, N> data_{};
};

using Name64 = FixedText<64>;

// Windows-1251 <-> UTF-8, the one mapping every edge of the program uses
// (association table, TSV, JSON, screen, sheet). Every byte has its own
// character, byte 0x98 (which the code page leaves undefined) being U+0098,
// so Cp1251ToUtf8 followed by Utf8ToCp1251 gives back the same bytes.
// The other way, characters that Windows-1251 cannot hold, and malformed
// UTF-8, become '?'.
std::string Cp1251ToUtf8(std::string_view cp1251);
// The same, appended to out.
void AppendCp1251AsUtf8(std::string& out, std::string_view cp1251);
std::string Utf8ToCp1251(std::string_view utf8);
// The first character of UTF-8 text that Windows-1251 cannot hold, or
// nothing when it holds them all (malformed UTF-8 counts as U+FFFD).
std::optional<char32_t> FirstCharOutside1251(std::string_view utf8);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view s) noexcept;

// A single-byte code page as a 256-entry table, built once through iconv.
// recodeTo1251() maps a text in this code page to Windows-1251 (unrepresentable -> '?').
class SingleByteCodePage {
  public:
    // Throws velt::Error when iconv does not know the name or it is not single-byte.
    explicit SingleByteCodePage(const std::string& iconvName);
    const std::string& name() const noexcept { return name_; }
    // Unicode code point of each byte. A byte the code page leaves undefined
    // is the C1 control of the same number when it lies in 0x80..0x9F (as
    // Windows-1251's 0x98 is U+0098), else 0xFFFD.
    char32_t toUnicode(unsigned char b) const noexcept { return unicode_[b]; }
    // Windows-1251 byte of each byte of this code page ('?' where none; an
    // undefined byte is kept as it is).
    unsigned char toCp1251(unsigned char b) const noexcept { return to1251_[b]; }
    bool isIdentityTo1251() const noexcept { return identity1251_; }
    std::string recodeTo1251(std::string_view s) const;
    std::string toUtf8(std::string_view s) const;

  private:
    std::string name_;
    std::array<char32_t, 256> unicode_{};
    std::array<unsigned char, 256> to1251_{};
    bool identity1251_ = false;
};

// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

} // namespace velt
