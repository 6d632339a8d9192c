#include "excel/PartCompressor.h"

#include "support/Error.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <new>
#include <utility>

namespace velt::excel {

// ISA-L's stream and the work memory of its level.
struct PartCompressor::Stream {
    isal_zstream z{};
    std::unique_ptr<std::uint8_t[]> level{new std::uint8_t[ISAL_DEF_LVL1_DEFAULT]};
};

PartCompressor::PartCompressor(std::string displayName, std::string partName)
    : displayName_(std::move(displayName)), partName_(std::move(partName))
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
    large_ = true;
    std::size_t at = 0;
    while (text_.size() - at > kChunk) {
        deflateLarge(text_.data() + at, kChunk, false);
        at += kChunk;
    }
    text_.erase(0, at); // the rest, at most a chunk, to the front
}

void PartCompressor::deflateLarge(const char* data, std::size_t size, bool last)
{
    if (!stream_) {
        stream_ = std::make_unique<Stream>();
        isal_deflate_init(&stream_->z);
        stream_->z.level = 1;
        stream_->z.level_buf = stream_->level.get();
        stream_->z.level_buf_size = ISAL_DEF_LVL1_DEFAULT;
        stream_->z.flush = NO_FLUSH;
        deflated_.resize(std::size_t{512} << 10);
    }
    crc_ = libdeflate_crc32(crc_, data, size);
    total_ += size;
    isal_zstream& z = stream_->z;
    z.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data));
    z.avail_in = static_cast<std::uint32_t>(size);
    z.end_of_stream = last ? 1 : 0;
    for (;;) {
        if (deflated_.size() - deflatedUsed_ < kChunk / 2)
            deflated_.resize(std::max(2 * deflated_.size(), deflatedUsed_ + kChunk));
        const auto room = static_cast<std::uint32_t>(deflated_.size() - deflatedUsed_);
        z.next_out = reinterpret_cast<std::uint8_t*>(deflated_.data() + deflatedUsed_);
        z.avail_out = room;
        if (isal_deflate(&z) != COMP_OK)
            throw SpreadsheetError(displayName_ + ": cannot compress " + partName_);
        deflatedUsed_ += room - z.avail_out;
        if (last ? z.internal_state.state == ZSTATE_END : z.avail_in == 0)
            return;
    }
}

namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

} // namespace

CompressedPart PartCompressor::finish()
{
    CompressedPart part;
    if (!large_ && text_.size() <= kLargePart) {
        std::unique_ptr<libdeflate_compressor, CompressorFree> c(libdeflate_alloc_compressor(6));
        if (!c)
            throw std::bad_alloc();
        // The bound is far above what a part compresses to: the buffer is
        // left untouched (and so mostly unmapped) beyond what is written.
        const std::size_t bound = libdeflate_deflate_compress_bound(c.get(), text_.size());
        const std::unique_ptr<char[]> out(new char[bound]);
        const std::size_t n =
            libdeflate_deflate_compress(c.get(), text_.data(), text_.size(), out.get(), bound);
        if (n == 0)
            throw SpreadsheetError(displayName_ + ": cannot compress " + partName_);
        part.deflated.assign(out.get(), n);
        part.crc = libdeflate_crc32(0, text_.data(), text_.size());
        part.size = text_.size();
    } else {
        compressChunks();
        deflateLarge(text_.data(), text_.size(), true);
        deflated_.resize(deflatedUsed_);
        part.deflated = std::move(deflated_);
        part.crc = crc_;
        part.size = total_;
    }
    text_ = std::string();
    return part;
}

} // namespace velt::excel
