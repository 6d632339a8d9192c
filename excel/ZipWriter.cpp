/*
 * Writes a zip archive in one forward pass while its entries are compressed, possibly on several
 * threads. Each write call runs a PartCompressor whose chunks arrive in take(). The current_
 * entry's bytes go straight to the output, and later entries hold theirs until advance() gives
 * them the turn. done() records an entry's checksum and sizes; for an entry already in the output,
 * advance() patches its local header through writeAt. finish() appends the central directory once
 * every entry is done. entries_, current_, failed_ and written_ are guarded by mutex_, and entries
 * that must wait sleep on turn_.
 */
#include "excel/ZipWriter.h"

#include "support/Clock.h"
#include "support/Error.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <utility>

namespace velt::excel {

namespace {

const char* const kNoZip64 = " than an archive without the zip format's 64-bit extension holds";

// Appends the low 16 bits of v, low byte first, as zip fields are stored: 0x0814 becomes 0x14 then
// 0x08. It takes a 32-bit value so callers need no cast, and the higher bits are dropped.
void Put16(std::string& o, std::uint32_t v)
{
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>((v >> 8) & 0xFF);
}

// Low half first, so 0x04034b50 is written as the bytes 50 4b 03 04.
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
    // The DOS year is a 7-bit offset from 1980. A clock before 1980, or a failed local conversion,
    // therefore falls back to the earliest storable value: time zero, month 1, day 1, year offset
    // 0.
    if (!LocalCalendar(now, t) || t.tm_year < 80)
        return {0, (1 << 5) | 1}; // 1980-01-01 00:00
    // Hours go in bits 11-15, minutes in 5-10 and halved seconds in 0-4, since five bits cannot
    // hold 59. For example 14:30:46 gives 14<<11 | 30<<5 | 23 = 29655.
    const auto time = static_cast<std::uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    // The year offset from 1980 goes in bits 9-15, the month in 5-8 (tm_mon counts from zero,
    // hence +1) and the day in 0-4.
    const auto date = static_cast<std::uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    return {time, date};
}

// The checksum and sizes as both headers hold them.
void PutSizes(std::string& o, const CompressedPart& part)
{
    // The casts are exact. Each uncompressed size passes checkSize, and compressed bytes pass put,
    // so both stay at most maxBytes_, which is at most 0xFFFFFFFE.
    Put32(o, part.crc);
    Put32(o, static_cast<std::uint32_t>(part.deflatedSize));
    Put32(o, static_cast<std::uint32_t>(part.size));
}

// Where those fields lie in a local header.
constexpr std::uint64_t kSizesAt = 14;

} // namespace

// The limits passed in can only lower the format's maxima, never raise them. Both refusals below
// come before any byte reaches out.
ZipWriter::ZipWriter(std::string displayName, std::vector<std::string> names, ZipOutput& out,
                     const ZipWriteLimits& limits)
    : displayName_(std::move(displayName)), out_(out),
      maxBytes_(std::min<std::uint64_t>(limits.maxBytes, kZipMaxBytes))
{
    const std::size_t maxEntries = std::min<std::size_t>(limits.maxEntries, kZipMaxEntries);
    if (names.size() > maxEntries)
        throw SpreadsheetError(ErrorKind::InFile, {displayName_, ErrorMessage(ErrorKind::ZipTooManyParts,
                                                                              {names.size(), maxEntries})});
    // The local and central headers store the name length in a 16-bit field.
    for (const std::string& name : names)
        if (name.size() > 0xFFFF)
            throw SpreadsheetError(
                ErrorKind::InFile,
                {displayName_, ErrorMessage(ErrorKind::ZipPartNameTooLong, {name.size()})});
    // One timestamp, taken here, is stamped on every entry.
    const std::pair<std::uint16_t, std::uint16_t> now = DosTimeNow();
    dosTime_ = now.first;
    dosDate_ = now.second;
    entries_.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Entry& e = entries_[i];
        e.name = std::move(names[i]);
        const bool ascii = std::all_of(e.name.begin(), e.name.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        // The bit is set only when some byte is 0x80 or above, so an all-ASCII name carries flags
        // 0.
        e.flags = ascii ? 0 : 1u << 11; // bit 11: the name is UTF-8
    }
}

void ZipWriter::checkSize(std::size_t i, std::uint64_t size) const
{
    if (size > maxBytes_)
        throw SpreadsheetError(
            ErrorKind::InFile,
            {displayName_, ErrorMessage(ErrorKind::ZipPartTooLarge, {entries_[i].name, size, maxBytes_})});
}

void ZipWriter::tooLarge(std::uint64_t total) const
{
    throw SpreadsheetError(displayName_ + ": the workbook's archive would take " + std::to_string(total) +
                           " bytes or more, more" + kNoZip64 + " (" + std::to_string(maxBytes_) + ")");
}

void ZipWriter::write(std::size_t i, const std::function<void(PartCompressor&)>& fill)
{
    try {
        // The compressor calls take(i, ...) for each chunk it produces, so the ordering and
        // waiting happen inside fill and finish.
        PartCompressor c(displayName_, entries_[i].name, [this, i](std::string_view d) { take(i, d); });
        fill(c);
        const CompressedPart part = c.finish();
        // The part is refused only after compression ended, when some of its bytes may already be
        // in the output or held.
        checkSize(i, part.size);
        done(i, part);
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // failed_ keeps the smallest failing index. Later entries waiting in take see failed_
            // < i and throw, while earlier ones carry on. notify_all wakes every waiter to
            // recheck.
            failed_ = std::min(failed_, i);
        }
        turn_.notify_all();
        throw;
    }
}

void ZipWriter::put(std::string_view bytes)
{
    // Checked before the write, so the output never grows past maxBytes_.
    if (written_ + bytes.size() > maxBytes_)
        tooLarge(written_ + bytes.size());
    out_.write(bytes);
    written_ += bytes.size();
}

void ZipWriter::localHeader(Entry& e)
{
    // An entry still being compressed gets its checksum and sizes once it
    // has been (advance()); until then they are zeros.
    std::string o;
    Put32(o, 0x04034b50);
    Put16(o, 20); // needed to extract: version 2.0 (deflate)
    Put16(o, e.flags);
    Put16(o, 8); // deflated
    Put16(o, dosTime_);
    Put16(o, dosDate_);
    // A done entry, whose bytes were all held, gets its final checksum and sizes here. Any other
    // entry gets zeros, which advance() overwrites later.
    PutSizes(o, e.done ? e.part : CompressedPart{});
    Put16(o, static_cast<std::uint32_t>(e.name.size()));
    Put16(o, 0); // extra field
    o += e.name;
    // Recorded before put so that it is the header's first byte. advance() patches from it, and
    // the central directory stores it.
    e.offset = written_;
    put(o);
    e.begun = true;
    // Bytes held while the entry waited follow its header, ahead of anything take() writes later.
    put(e.held);
    e.held = std::string();
}

void ZipWriter::take(std::size_t i, std::string_view deflated)
{
    std::unique_lock<std::mutex> lock(mutex_);
    Entry& e = entries_[i];
    for (;;) {
        // An earlier entry failed, so current_ can never reach i. Throwing ends this compression
        // instead of waiting for ever.
        if (failed_ < i)
            throw SpreadsheetError(displayName_ + ": part " + e.name + " not written after the failure of " +
                                   entries_[failed_].name);
        if (current_ == i) {
            if (!e.begun)
                localHeader(e);
            put(deflated);
            return;
        }
        // A later entry buffers up to kHeldAhead (8 MiB) and returns at once, so its compression
        // goes on. A chunk that would pass the limit waits whole, so held never exceeds it.
        if (e.held.size() + deflated.size() <= kHeldAhead) {
            e.held += deflated;
            return;
        }
        // Woken by done() or by a failure. The loop then rechecks failure, turn and room, in that
        // order.
        turn_.wait(lock);
    }
}

void ZipWriter::done(std::size_t i, const CompressedPart& part)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        Entry& e = entries_[i];
        e.part.crc = part.crc;
        e.part.size = part.size;
        e.part.deflatedSize = part.deflatedSize;
        e.done = true;
        // An entry that is not current just stays done; advance() emits it when the entries before
        // it finish.
        if (current_ == i)
            advance();
    }
    turn_.notify_all();
}

void ZipWriter::advance()
{
    // Emits, under the same lock, every consecutive finished entry from current_, including
    // several that finished out of order.
    while (current_ < entries_.size() && entries_[current_].done) {
        Entry& e = entries_[current_];
        if (e.begun) {
            std::string sizes;
            PutSizes(sizes, e.part);
            // kSizesAt is 14 (signature 4, version 2, flags 2, method 2, time 2, date 2). The 12
            // bytes of checksum and sizes replace the zeros written there.
            out_.writeAt(e.offset + kSizesAt, sizes);
        } else {
            // It finished before its turn and held all its bytes, so its header is written
            // complete and needs no patch.
            localHeader(e);
        }
        ++current_;
    }
    // The next one, still being compressed, writes straight on from here.
    if (current_ < entries_.size())
        localHeader(entries_[current_]);
}

void ZipWriter::finish()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    // Refused while entries are pending or after one failed, since the archive would then lack an
    // entry or hold a partial one.
    if (current_ != entries_.size() || failed_ != SIZE_MAX)
        throw std::logic_error("ZipWriter::finish before every entry was written");
    // Every offset and size the archive stores is below its whole size.
    std::uint64_t total = written_ + 22;
    // Each central entry takes 46 fixed bytes plus its name, and the end record takes 22, so total
    // is the final archive size, checked before any of it is written. For example, written_ 1000
    // with names of 12 and 20 bytes gives 1000 + 22 + 58 + 66 = 1146.
    for (const Entry& e : entries_)
        total += 46 + e.name.size();
    if (total > maxBytes_)
        tooLarge(total);
    std::string central;
    for (const Entry& e : entries_) {
        Put32(central, 0x02014b50);
        Put16(central, 20); // made by: version 2.0, MS-DOS attributes
        Put16(central, 20); // needed to extract: version 2.0 (deflate)
        Put16(central, e.flags);
        Put16(central, 8); // deflated
        Put16(central, dosTime_);
        Put16(central, dosDate_);
        PutSizes(central, e.part);
        Put16(central, static_cast<std::uint32_t>(e.name.size()));
        Put16(central, 0); // extra field
        Put16(central, 0); // comment
        Put16(central, 0); // disk
        Put16(central, 0); // internal attributes
        Put32(central, 0); // external attributes
        // Fits 32 bits because each offset is below written_, which is at most maxBytes_.
        Put32(central, static_cast<std::uint32_t>(e.offset));
        central += e.name;
    }
    // Read before the end record is appended to the same string, so centralSize counts only the
    // entries.
    const auto centralOffset = static_cast<std::uint32_t>(written_);
    const auto centralSize = static_cast<std::uint32_t>(central.size());
    Put32(central, 0x06054b50);
    Put16(central, 0); // this disk
    Put16(central, 0); // the disk with the central directory
    // The entries on this disk and in all, at most 0xFFFE by the constructor's check, so the
    // 16-bit field is exact.
    Put16(central, static_cast<std::uint32_t>(entries_.size()));
    Put16(central, static_cast<std::uint32_t>(entries_.size()));
    Put32(central, centralSize);
    Put32(central, centralOffset);
    Put16(central, 0); // comment
    put(central);
}

} // namespace velt::excel
