#include "excel/PartCompressor.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velt::excel {
namespace {

// The bytes a deflated part stands for (empty when it is not a valid
// stream of exactly `size` bytes).
std::string Inflate(const std::string& deflated, std::size_t size)
{
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    std::string out(size, '\0');
    std::size_t got = 0;
    const auto r =
        libdeflate_deflate_decompress(d.get(), deflated.data(), deflated.size(), out.data(), size, &got);
    return r == LIBDEFLATE_SUCCESS && got == size ? out : std::string("not a stream of that size");
}

// Sheet-like rows (compressible), or bytes that hardly compress.
std::string Text(std::size_t size, bool noise)
{
    std::string t;
    t.reserve(size + 64);
    std::uint32_t x = 12345;
    for (int i = 0; t.size() < size; ++i) {
        if (noise) {
            x = x * 1103515245u + 12345u;
            t += static_cast<char>(x >> 24);
        } else {
            t += "<row r=\"" + std::to_string(i) + "\"><c r=\"C" + std::to_string(i) +
                 "\" s=\"7\" t=\"s\"><v>" + std::to_string(i * 7 % 1000) + "</v></c></row>";
        }
    }
    t.resize(size);
    return t;
}

CompressedPart InPieces(const std::string& text, std::size_t piece)
{
    PartCompressor c("book.xlsx", "xl/part.xml");
    for (std::size_t at = 0; at < text.size(); at += piece) {
        c.text().append(text, at, piece);
        c.pass();
    }
    return c.finish();
}

// Whatever pieces a part's bytes come in, they give the same compressed
// bytes, which stand for the part (checksum and size included): small parts
// (up to a megabyte, compressed whole), the sizes around that bound and
// around a chunk, large parts of many chunks, compressible or not (the
// output then outgrows its first buffer).
TEST(PartCompressor, ThePiecesDoNotMatterAndThePartComesBack)
{
    const std::size_t M = PartCompressor::kLargePart, K = PartCompressor::kChunk;
    struct Case {
        std::size_t size;
        bool noise;
    };
    const std::vector<Case> cases = {
        {0, false},     {1, false},         {5000, false},        {M, false}, {M + 1, false},
        {M + K, false}, {M + K + 1, false}, {3 * M + 123, false}, {M, true},  {3 * M + 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + (c.noise ? " bytes of noise" : " bytes of rows"));
        const std::string text = Text(c.size, c.noise);
        PartCompressor whole("book.xlsx", "xl/part.xml");
        whole.add(text);
        const CompressedPart expected = whole.finish();
        EXPECT_EQ(expected.size, text.size());
        EXPECT_EQ(expected.crc, libdeflate_crc32(0, text.data(), text.size()));
        EXPECT_TRUE(Inflate(expected.deflated, text.size()) == text);
        if (!c.noise && c.size > 1000) {
            EXPECT_LT(expected.deflated.size(), text.size() / 4);
        }
        for (const std::size_t piece : {std::size_t{997}, K, K + 1, std::size_t{3} << 20}) {
            const CompressedPart got = InPieces(text, piece);
            EXPECT_TRUE(got.deflated == expected.deflated) << "pieces of " << piece;
            EXPECT_EQ(got.crc, expected.crc);
            EXPECT_EQ(got.size, expected.size);
        }
    }
}

// A part of at most a megabyte is compressed whole at libdeflate's usual
// level, as the workbook's small parts always were.
TEST(PartCompressor, SmallPartsKeepTheUsualLevel)
{
    const std::string text = Text(200000, false);
    PartCompressor c("book.xlsx", "xl/styles.xml");
    c.add(text);
    const CompressedPart part = c.finish();
    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> six(
        libdeflate_alloc_compressor(6), libdeflate_free_compressor);
    std::string out(libdeflate_deflate_compress_bound(six.get(), text.size()), '\0');
    out.resize(libdeflate_deflate_compress(six.get(), text.data(), text.size(), out.data(), out.size()));
    EXPECT_TRUE(part.deflated == out);
}

} // namespace
} // namespace velt::excel
