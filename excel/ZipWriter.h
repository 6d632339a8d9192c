#pragma once
// The zip archive of a workbook: its entries in order, each stored as a
// compressor gave it (CompressedPart), then the central directory. It knows
// the archive's layout and limits, not how the bytes were compressed.
// Failures throw velt::SpreadsheetError naming the workbook and what does
// not fit.
#include "excel/PartCompressor.h"

#include <cstddef>
#include <cstdint>
#include <string>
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

class ZipWriter {
  public:
    // An archive of the entries named, in that order. What it cannot hold
    // by their number or their names' length is refused here, before any
    // work is done on it. displayName names the workbook in messages.
    ZipWriter(std::string displayName, std::vector<std::string> names, const ZipWriteLimits& limits = {});

    std::size_t size() const { return entries_.size(); }
    const std::string& name(std::size_t i) const { return entries_[i].name; }
    // Refuses a part of `size` bytes that the archive cannot hold.
    void checkSize(std::size_t i, std::uint64_t size) const;
    // Entry i's bytes as compressed, checked as checkSize does. Entries may
    // be given in any order, from different threads for different entries.
    void put(std::size_t i, CompressedPart part);
    // The archive, each entry stamped with the time of writing; refused
    // when it would be larger than the limit. Every entry must have been put.
    std::string finish();

  private:
    struct Entry {
        std::string name;
        CompressedPart part;
    };
    std::string displayName_;
    std::uint64_t maxBytes_;
    std::vector<Entry> entries_;
};

} // namespace velt::excel
