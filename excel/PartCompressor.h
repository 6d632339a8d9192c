#pragma once
// A part of the archive compressed as it is written: its text is appended
// piece by piece and compressed as it comes, so that the whole text of a
// large part (a sheet of tens of thousands of rows) is never held.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velt::excel {

// A part compressed as an archive stores it: the deflated bytes, the
// checksum and size of the bytes.
struct CompressedPart {
    std::string deflated;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// Parts of at most kLargePart bytes are compressed whole at libdeflate's
// usual level; a larger part with ISA-L's fastest level that finds matches,
// a chunk at a time. Measured on the report's sheets (10 MB of XML each):
// ISA-L's level 1 takes 10 ms a sheet and leaves 13.7 %, libdeflate's level
// 1 16 ms and 13.1 %, its level 6 115 ms and 10 %; zlib's level 1 took 42 ms.
// The compressed bytes depend on the part's bytes alone, never on the
// pieces they were given in: chunks always begin at the same offsets.
class PartCompressor {
  public:
    static constexpr std::size_t kLargePart = std::size_t{1} << 20;
    static constexpr std::size_t kChunk = std::size_t{256} << 10;

    // displayName and partName name the workbook and the part in messages.
    PartCompressor(std::string displayName, std::string partName);
    ~PartCompressor();
    PartCompressor(const PartCompressor&) = delete;
    PartCompressor& operator=(const PartCompressor&) = delete;

    // The text not compressed yet: a writer appends to it and calls pass()
    // now and then, between pieces it has finished (it keeps no pointer
    // into the text across pass()).
    std::string& text() { return text_; }
    // Compresses the whole chunks that text() holds, once the part is known
    // to be large. Cheap when there is nothing to do.
    void pass()
    {
        if (text_.size() > kChunk && (large_ || text_.size() > kLargePart))
            compressChunks();
    }
    // Appends bytes and passes.
    void add(std::string_view bytes);
    // The part compressed. SpreadsheetError naming the workbook and the
    // part when the compressor refuses it.
    CompressedPart finish();

  private:
    void compressChunks();
    void deflateLarge(const char* data, std::size_t size, bool last);

    std::string displayName_, partName_;
    std::string text_;
    bool large_ = false;      // compression has begun
    std::uint64_t total_ = 0; // bytes compressed so far
    std::uint32_t crc_ = 0;
    std::string deflated_;
    std::size_t deflatedUsed_ = 0;
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

} // namespace velt::excel
