#pragma once
// Byte-level facts of the Paradox file format shared by the reader and the
// test writer. Header integers are little-endian; field values are
// big-endian with the top bit flipped so that the bytes sort.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velt::db::format {

inline constexpr int kBlockHeader = 6;         // next, prev, addDataSize
inline constexpr int kMbBlock = 4096;          // .MB files are made of 4K blocks
inline constexpr int kDelphiEpochDay = 693594; // Paradox day of 1899-12-30 (1 = 0001-01-01)

inline std::uint16_t Le16(const unsigned char* p) noexcept
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t Le32(const unsigned char* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Short/Long/Date/Time/AutoInc: big-endian, top bit flipped.
inline std::int32_t DecodeInt16(const unsigned char* p) noexcept
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((p[0] ^ 0x80) << 8 | p[1]));
}
inline std::int32_t DecodeInt32(const unsigned char* p) noexcept
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] ^ 0x80) << 24 |
                                     static_cast<std::uint32_t>(p[1]) << 16 |
                                     static_cast<std::uint32_t>(p[2]) << 8 | p[3]);
}
// Number/Money/Timestamp: big-endian IEEE double; positives have the sign
// bit set, negatives are stored with every bit inverted.
inline double DecodeDouble(const unsigned char* p) noexcept
{
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = bits << 8 | p[i];
    if (bits & 0x8000000000000000ull)
        bits &= 0x7FFFFFFFFFFFFFFFull;
    else
        bits = ~bits;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

// The block cipher of encrypted tables (key: the header's encryption code).
void DecryptBlock(unsigned char* block, std::size_t size, std::uint32_t code, std::uint32_t blockNo) noexcept;
void EncryptBlock(unsigned char* block, std::size_t size, std::uint32_t code, std::uint32_t blockNo) noexcept;
void DecryptMbBlock(unsigned char* block, std::size_t size, std::uint32_t code) noexcept;
void EncryptMbBlock(unsigned char* block, std::size_t size, std::uint32_t code) noexcept;

} // namespace velt::db::format
