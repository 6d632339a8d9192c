#include "excel/PartCompressor.h"
#include "tests/support/SpreadsheetTools.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velt::excel {
namespace {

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
        EXPECT_TRUE(testing::Inflate(expected.deflated, expected.size, expected.crc) == text);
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

// A part of at most a megabyte is compressed whole at zlib's usual level,
// a larger one at its fastest: each is the stream zlib makes of the whole
// part at that level.
TEST(PartCompressor, SmallPartsAtTheUsualLevelLargeOnesAtTheFastest)
{
    const auto deflated = [](const std::string& text, int level) {
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        z.avail_in = static_cast<uInt>(text.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(z.total_out);
        deflateEnd(&z);
        return out;
    };
    for (const auto& [size, level] :
         {std::pair{std::size_t{200000}, 6}, std::pair{PartCompressor::kLargePart, 6},
          std::pair{PartCompressor::kLargePart + 1, 1}, std::pair{3 * PartCompressor::kLargePart, 1}}) {
        SCOPED_TRACE(size);
        const std::string text = Text(size, false);
        PartCompressor c("book.xlsx", "xl/part.xml");
        c.add(text);
        EXPECT_TRUE(c.finish().deflated == deflated(text, level));
    }
}

} // namespace
} // namespace velt::excel
