#include "support/NameFilter.h"

#include <array>
#include <cstring>

namespace velt {

namespace {

// Capital -> small letter for the bytes that have one; the identity
// elsewhere. Built at compile time, so it is there before any static
// initialiser could ask.
constexpr std::array<unsigned char, 256> MakeFoldTable()
{
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b);
    for (int b = 'A'; b <= 'Z'; ++b)
        t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b + 0x20);
    for (int b = 0xC0; b <= 0xDF; ++b) // А..Я -> а..я
        t[static_cast<std::size_t>(b)] = static_cast<unsigned char>(b + 0x20);
    // The capitals that lie outside А..Я, each with its small letter.
    constexpr unsigned char pairs[][2] = {
        {0xA8, 0xB8}, // Ё ё
        {0x80, 0x90}, // Ђ ђ
        {0x81, 0x83}, // Ѓ ѓ
        {0x8A, 0x9A}, // Љ љ
        {0x8C, 0x9C}, // Њ њ
        {0x8D, 0x9D}, // Ќ ќ
        {0x8E, 0x9E}, // Ћ ћ
        {0x8F, 0x9F}, // Џ џ
        {0xA1, 0xA2}, // Ў ў
        {0xA3, 0xBC}, // Ј ј
        {0xA5, 0xB4}, // Ґ ґ
        {0xAA, 0xBA}, // Є є
        {0xAF, 0xBF}, // Ї ї
        {0xB2, 0xB3}, // І і
        {0xBD, 0xBE}, // Ѕ ѕ
    };
    for (const auto& p : pairs)
        t[p[0]] = p[1];
    return t;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

} // namespace

unsigned char FoldCase1251(unsigned char b) noexcept
{
    return kFold[b];
}

std::string FoldCase1251(std::string_view cp1251)
{
    std::string out(cp1251.size(), '\0');
    for (std::size_t i = 0; i < cp1251.size(); ++i)
        out[i] = static_cast<char>(kFold[static_cast<unsigned char>(cp1251[i])]);
    return out;
}

NameFilter::NameFilter(std::string_view cp1251) : folded_(FoldCase1251(cp1251)) {}

bool NameFilter::matches(std::string_view name) const
{
    const std::size_t n = folded_.size();
    if (n == 0)
        return true;
    if (name.size() < n)
        return false;
    // Names are short (the lists hold at most 64 bytes of each): folded into
    // a buffer on the stack, then searched for the first byte with memchr
    // and compared whole where it is found.
    char small[128];
    std::string large;
    char* text = small;
    if (name.size() > sizeof small) {
        large.resize(name.size());
        text = large.data();
    }
    for (std::size_t i = 0; i < name.size(); ++i)
        text[i] = static_cast<char>(kFold[static_cast<unsigned char>(name[i])]);
    const char first = folded_[0];
    const char* const end = text + name.size() - n + 1; // last place a match may start, plus one
    for (const char* p = text; p < end;) {
        const void* hit = std::memchr(p, first, static_cast<std::size_t>(end - p));
        if (!hit)
            return false;
        const char* at = static_cast<const char*>(hit);
        if (std::memcmp(at + 1, folded_.data() + 1, n - 1) == 0)
            return true;
        p = at + 1;
    }
    return false;
}

} // namespace velt
