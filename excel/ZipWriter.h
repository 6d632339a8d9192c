#pragma once
// The zip archive of a workbook, written as it is made: each entry's local
// header, its bytes as they leave the compressor, then the central
// directory. It knows the archive's layout and limits, not what the parts
// hold nor how they are compressed. Failures throw velt::SpreadsheetError
// naming the workbook and what does not fit.
#include "excel/PartCompressor.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velt::excel {

// What an archive written without the zip format's 64-bit extension can
// hold: its sizes and offsets are 32-bit fields and its entry count a 16-bit
// one, whose largest values announce the extension. Larger workbooks are
// refused, never written broken.
inline constexpr std::uint64_t kZipMaxBytes = 0xFFFFFFFEu;
inline constexpr std::size_t kZipMaxEntries = 0xFFFE;

// Limits of a written archive, at most the format's (tests set lower ones).
struct ZipWriteLimits {
    std::uint64_t maxBytes = kZipMaxBytes; // any part, and the whole archive
    std::size_t maxEntries = kZipMaxEntries;
};

// Where the archive's bytes go: appended in order, and a header's sizes
// written over it once its entry has been written.
class ZipOutput {
  public:
    virtual ~ZipOutput() = default;
    virtual void write(std::string_view bytes) = 0;
    // Bytes written again from `offset`, which was written before.
    virtual void writeAt(std::uint64_t offset, std::string_view bytes) = 0;
};

// The archive held in memory.
class ZipBuffer final : public ZipOutput {
  public:
    void write(std::string_view bytes) override { bytes_ += bytes; }
    void writeAt(std::uint64_t offset, std::string_view bytes) override
    {
        bytes_.replace(static_cast<std::size_t>(offset), bytes.size(), bytes);
    }
    std::string take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

class ZipWriter {
  public:
    // An entry ahead of the one being written holds at most this much of its
    // compressed bytes, then waits for its turn.
    static constexpr std::size_t kHeldAhead = std::size_t{8} << 20;

    // An archive of the entries named, in that order, written to out. What
    // it cannot hold by their number or their names' length is refused
    // here, before anything is written. displayName names the workbook in
    // messages.
    ZipWriter(std::string displayName, std::vector<std::string> names, ZipOutput& out,
              const ZipWriteLimits& limits = {});

    std::size_t size() const { return entries_.size(); }
    const std::string& name(std::size_t i) const { return entries_[i].name; }
    // Refuses a part of `size` bytes that the archive cannot hold.
    void checkSize(std::size_t i, std::uint64_t size) const;
    // Writes entry i, whose text fill gives to the compressor. Entries may
    // be written side by side, each once, from different threads; the
    // bytes reach the output in the entries' order, and an entry that runs
    // ahead holds kHeldAhead of them at most before it waits for the ones
    // before it. Entries that wait must have been begun after those before
    // them (as RunTasks begins a list's tasks in order), or they would wait
    // for ever. When an entry fails, the ones after it that wait for it
    // fail too.
    void write(std::size_t i, const std::function<void(PartCompressor&)>& fill);
    // The central directory, once every entry has been written; refused
    // when the archive would be larger than the limit.
    void finish();

  private:
    struct Entry {
        std::string name;
        std::uint32_t flags = 0;
        std::string held;         // compressed bytes waiting for the entry's turn
        bool begun = false;       // its local header is in the output
        bool done = false;        // compressed to the end
        std::uint64_t offset = 0; // of its local header
        CompressedPart part;      // checksum and sizes, once done
    };
    void take(std::size_t i, std::string_view deflated);
    void done(std::size_t i, const CompressedPart& part);
    void put(std::string_view bytes);
    void localHeader(Entry& e);
    void advance();
    [[noreturn]] void tooLarge(std::uint64_t total) const;

    std::string displayName_;
    ZipOutput& out_;
    std::uint64_t maxBytes_;
    std::uint16_t dosTime_ = 0, dosDate_ = 0;
    std::vector<Entry> entries_;

    std::mutex mutex_;
    std::condition_variable turn_;
    std::size_t current_ = 0;       // the entry whose bytes go straight out
    std::size_t failed_ = SIZE_MAX; // the first entry that failed
    std::uint64_t written_ = 0;     // bytes in the output
};

} // namespace velt::excel
