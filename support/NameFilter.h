#pragma once
// The performer lists' search: a name matches when it holds the typed text
// anywhere, without regard to letter case. Both are Windows-1251 bytes, and
// case is folded byte by byte through one table: Latin A-Z, the Russian
// alphabet А-Я with Ё (which lies outside it in the code page), and the
// other Cyrillic capitals of the code page (Ukrainian, Belarusian, Serbian,
// Macedonian). Nothing else is equated: Е and Ё stay different letters.
#include <string>
#include <string_view>

namespace velt {

// The small letter of a Windows-1251 byte; any other byte as it is.
unsigned char FoldCase1251(unsigned char b) noexcept;
// The text with every byte folded.
std::string FoldCase1251(std::string_view cp1251);

class NameFilter {
  public:
    NameFilter() = default;
    // `cp1251`: the typed text; an empty text matches every name.
    explicit NameFilter(std::string_view cp1251);

    bool empty() const noexcept { return folded_.empty(); }
    const std::string& folded() const noexcept { return folded_; }
    // Whether `name` (Windows-1251) holds the text, case folded.
    bool matches(std::string_view name) const;

  private:
    std::string folded_;
};

} // namespace velt
