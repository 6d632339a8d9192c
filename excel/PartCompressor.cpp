#include "excel/PartCompressor.h"

#include "support/Error.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <utility>

namespace velt::excel {

namespace {

constexpr int kSmallLevel = 6, kLargeLevel = 1;

} // namespace

// zlib's stream, raw deflate (the archive has its own header and checksum).
struct PartCompressor::Stream {
    z_stream z{};
    explicit Stream(int level)
    {
        if (deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~Stream() { deflateEnd(&z); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
};

PartCompressor::PartCompressor(std::string displayName, std::string partName, DeflatedSink sink)
    : displayName_(std::move(displayName)), partName_(std::move(partName)), sink_(std::move(sink)),
      crc_(crc32_z(0, nullptr, 0))
{
    text_.reserve(kLargePart + (std::size_t{64} << 10));
}

PartCompressor::~PartCompressor() = default;

void PartCompressor::add(std::string_view bytes)
{
    // A chunk at a time, so that a large part given whole is not copied whole.
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kChunk);
        text_.append(bytes.data(), n);
        bytes.remove_prefix(n);
        pass();
    }
}

void PartCompressor::compressChunks()
{
    std::size_t at = 0;
    while (text_.size() - at > kChunk) {
        deflate(text_.data() + at, kChunk, false);
        at += kChunk;
    }
    text_.erase(0, at); // the rest, at most a chunk, to the front
}

void PartCompressor::deflate(const char* data, std::size_t size, bool last)
{
    if (!stream_) {
        // Begun on the last call only when the whole part is at hand, and
        // so small.
        stream_ =
            std::make_unique<Stream>(last && total_ == 0 && size <= kLargePart ? kSmallLevel : kLargeLevel);
        out_.resize(kChunk);
    }
    crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(data), size));
    total_ += size;
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size); // at most a chunk, or a small part
    for (;;) {
        if (outUsed_ == out_.size())
            flush();
        const std::size_t room = out_.size() - outUsed_;
        z.next_out = reinterpret_cast<Bytef*>(out_.data() + outUsed_);
        z.avail_out = static_cast<uInt>(room); // at most a chunk
        const int rc = ::deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        outUsed_ += room - z.avail_out;
        if (rc == Z_STREAM_END) {
            flush();
            return;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw SpreadsheetError(ErrorKind::PartCannotCompress, {displayName_, partName_});
        if (!last && z.avail_in == 0)
            return;
    }
}

void PartCompressor::flush()
{
    if (outUsed_ == 0)
        return;
    const std::string_view piece(out_.data(), outUsed_);
    deflatedSize_ += piece.size();
    outUsed_ = 0;
    if (sink_)
        sink_(piece);
    else
        gathered_ += piece;
}

CompressedPart PartCompressor::finish()
{
    pass();
    if (stream_)
        compressChunks();
    deflate(text_.data(), text_.size(), true);
    text_ = std::string();
    out_ = std::string();
    CompressedPart part;
    part.deflated = std::move(gathered_);
    part.deflatedSize = deflatedSize_;
    part.crc = crc_;
    part.size = total_;
    stream_.reset();
    return part;
}

} // namespace velt::excel
