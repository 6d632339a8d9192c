#include "excel/ZipWriter.h"

#include "support/Error.h"

#include <algorithm>
#include <ctime>
#include <utility>

namespace velt::excel {

namespace {

const char* const kNoZip64 = " than an archive without the zip format's 64-bit extension holds";

void Put16(std::string& o, std::uint32_t v)
{
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& o, std::uint32_t v)
{
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

// The time of writing as the archive stores it (MS-DOS date and time, local).
std::pair<std::uint16_t, std::uint16_t> DosTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    if (!localtime_r(&now, &t) || t.tm_year < 80)
        return {0, (1 << 5) | 1}; // 1980-01-01 00:00
    const auto time = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    const auto date = static_cast<std::uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    return {time, date};
}

} // namespace

ZipWriter::ZipWriter(std::string displayName, std::vector<std::string> names, const ZipWriteLimits& limits)
    : displayName_(std::move(displayName)), maxBytes_(std::min<std::uint64_t>(limits.maxBytes, kZipMaxBytes))
{
    const std::size_t maxEntries = std::min<std::size_t>(limits.maxEntries, kZipMaxEntries);
    if (names.size() > maxEntries)
        throw SpreadsheetError(displayName_ + ": the workbook has " + std::to_string(names.size()) +
                               " parts, more" + kNoZip64 + " (" + std::to_string(maxEntries) + ")");
    for (const std::string& name : names)
        if (name.size() > 0xFFFF)
            throw SpreadsheetError(displayName_ + ": a part name of " + std::to_string(name.size()) +
                                   " bytes is longer" + kNoZip64);
    entries_.reserve(names.size());
    for (std::string& name : names)
        entries_.push_back({std::move(name), {}});
}

void ZipWriter::checkSize(std::size_t i, std::uint64_t size) const
{
    if (size > maxBytes_)
        throw SpreadsheetError(displayName_ + ": part " + entries_[i].name + " takes " +
                               std::to_string(size) + " bytes, more" + kNoZip64 + " (" +
                               std::to_string(maxBytes_) + ")");
}

void ZipWriter::put(std::size_t i, CompressedPart part)
{
    checkSize(i, part.size);
    entries_[i].part = std::move(part);
}

std::string ZipWriter::finish()
{
    // Every offset and size the archive stores is below its whole size.
    std::uint64_t total = 22;
    for (const Entry& e : entries_)
        total += 30 + 46 + 2 * e.name.size() + e.part.deflated.size();
    if (total > maxBytes_)
        throw SpreadsheetError(displayName_ + ": the workbook's archive would take " + std::to_string(total) +
                               " bytes, more" + kNoZip64 + " (" + std::to_string(maxBytes_) + ")");
    // Plain variables, not a structured binding: the header writer below
    // captures them, which clang 14 does not allow for bindings.
    const std::pair<std::uint16_t, std::uint16_t> dosNow = DosTimeNow();
    const std::uint16_t dosTime = dosNow.first;
    const std::uint16_t dosDate = dosNow.second;
    std::string zip;
    zip.reserve(static_cast<std::size_t>(total));
    std::string central;
    for (const Entry& e : entries_) {
        const std::string& name = e.name;
        const bool ascii = std::all_of(name.begin(), name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        const std::uint32_t flags = ascii ? 0 : 1u << 11; // bit 11: the name is UTF-8
        const auto offset = static_cast<std::uint32_t>(zip.size());
        const auto header = [&](std::string& o, bool centralEntry) {
            Put32(o, centralEntry ? 0x02014b50 : 0x04034b50);
            if (centralEntry)
                Put16(o, 20); // made by: version 2.0, MS-DOS attributes
            Put16(o, 20);     // needed to extract: version 2.0 (deflate)
            Put16(o, flags);
            Put16(o, 8); // deflated
            Put16(o, dosTime);
            Put16(o, dosDate);
            Put32(o, e.part.crc);
            Put32(o, static_cast<std::uint32_t>(e.part.deflated.size()));
            Put32(o, static_cast<std::uint32_t>(e.part.size));
            Put16(o, static_cast<std::uint32_t>(name.size()));
            Put16(o, 0); // extra field
            if (centralEntry) {
                Put16(o, 0); // comment
                Put16(o, 0); // disk
                Put16(o, 0); // internal attributes
                Put32(o, 0); // external attributes
                Put32(o, offset);
            }
            o += name;
        };
        header(zip, false);
        zip += e.part.deflated;
        header(central, true);
    }
    const auto centralOffset = static_cast<std::uint32_t>(zip.size());
    zip += central;
    Put32(zip, 0x06054b50);
    Put16(zip, 0); // this disk
    Put16(zip, 0); // the disk with the central directory
    Put16(zip, static_cast<std::uint32_t>(entries_.size()));
    Put16(zip, static_cast<std::uint32_t>(entries_.size()));
    Put32(zip, static_cast<std::uint32_t>(central.size()));
    Put32(zip, centralOffset);
    Put16(zip, 0); // comment
    return zip;
}

} // namespace velt::excel
