#pragma once
// A part of the archive compressed as it is written: its text is appended
// piece by piece and compressed as it comes, and the compressed bytes go on
// to a sink as they are made, so that neither the whole text of a large
// part (a sheet of a million rows) nor its compressed bytes are held.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velt::excel {

// A part compressed as an archive stores it: the checksum and size of its
// bytes, the size of the deflated bytes, and those bytes themselves when
// the compressor was given no sink for them.
struct CompressedPart {
    std::string deflated;
    std::uint64_t deflatedSize = 0;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// Where the deflated bytes go as they are made, a piece at a time, in order.
using DeflatedSink = std::function<void(std::string_view)>;

// One deflate stream (zlib) per part. A part of at most kLargePart bytes is
// compressed whole at zlib's usual level (6); a larger one at its fastest
// level (1), a chunk at a time as its text comes, so that only a chunk of
// its text is ever held. Measured on the report's sheets (10 MB of XML
// each): level 1 leaves 14.7 %, level 6 10.6 % at four times the time.
// The compressed bytes depend on the part's bytes alone, never on the
// pieces they were given in: chunks always begin at the same offsets.
class PartCompressor {
  public:
    static constexpr std::size_t kLargePart = std::size_t{1} << 20;
    static constexpr std::size_t kChunk = std::size_t{256} << 10;

    // displayName and partName name the workbook and the part in messages.
    // The deflated bytes go to sink as they are made (at most kChunk at a
    // time); without one they are gathered in CompressedPart::deflated.
    PartCompressor(std::string displayName, std::string partName, DeflatedSink sink = {});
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
        if (text_.size() > kChunk && (stream_ || text_.size() > kLargePart))
            compressChunks();
    }
    // Appends bytes and passes.
    void add(std::string_view bytes);
    // The part compressed. SpreadsheetError naming the workbook and the
    // part when the compressor refuses it.
    CompressedPart finish();

  private:
    void compressChunks();
    void deflate(const char* data, std::size_t size, bool last);
    void flush();

    std::string displayName_, partName_;
    DeflatedSink sink_;
    std::string text_;
    std::uint64_t total_ = 0; // bytes compressed so far
    std::uint32_t crc_ = 0;
    std::string out_;         // deflated bytes not yet given to the sink
    std::size_t outUsed_ = 0; // how much of out_ they fill
    std::uint64_t deflatedSize_ = 0;
    std::string gathered_; // without a sink, every deflated byte
    struct Stream;
    std::unique_ptr<Stream> stream_; // the deflate stream, once compression has begun
};

} // namespace velt::excel
