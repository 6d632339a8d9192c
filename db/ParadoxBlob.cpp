// Blob values of the memo family: the leader kept in the record, or the
// value in the .MB beside the table (opened on first use), in a run of
// blocks of its own or in a slot of a block shared by small values.
#include "db/ParadoxFormat.h"
#include "db/ParadoxInternal.h"
#include "support/NativePath.h"
#include "support/Text.h"

namespace velt::db {

using namespace format;

// Looks for the .MB once per table; later calls only report whether a source exists. Open failures
// are kept rather than thrown: a TableReadError also sets mbReadError, so readBlob() can rethrow
// the same kind. A file that is not found leaves mbOpenError empty.
bool Table::Impl::openMb() const
{
    if (mbTried || memory)
        return mb != nullptr;
    mbTried = true;
    const std::string stem = Utf8FromPath(path.stem());
    auto found = FindTableFile(path.parent_path(), stem + ".MB");
    if (!found)
        return false;
    mbName = Utf8FromPath(found->filename());
    try {
        mb = options.openFile ? options.openFile(*found) : FileSource::open(*found);
    } catch (const TableReadError& e) {
        mbOpenError = e.message();
        mbReadError = true;
    } catch (const TableError& e) {
        mbOpenError = e.message();
    }
    return mb != nullptr;
}

std::string Table::Impl::readBlob(const unsigned char* field, const FieldInfo& f) const
{
    // The last kBlobTail bytes of the field hold where the value lives and its length. The bytes
    // before them, the leader, hold the value's start.
    const int leader = f.size - kBlobTail;
    const unsigned char* tail = field + leader;
    const std::uint32_t where = Get(tail, kBlobWhere);
    const std::uint32_t len = Get(tail, kBlobLength);
    std::string out;
    if (len == 0)
        return out;
    const std::size_t prefix = f.type == FieldType::Graphic ? kGraphicPrefix : 0;
    // A value that fits in the leader is copied from the record, and the .MB is never opened. With
    // a leader of 10 bytes and a length of 7, the first 7 field bytes are the value.
    if (len <= static_cast<std::uint32_t>(leader)) {
        out.assign(reinterpret_cast<const char*>(field), len);
    } else {
        if (!openMb()) {
            const ErrorMessage what(ErrorKind::BlobValueOfField, {Cp1251ToUtf8(f.name)});
            // An empty mbOpenError means the file was not found or the table lives in memory;
            // otherwise the file was found but could not be opened.
            if (mbOpenError.empty())
                fail(ErrorKind::BlobFileMissing, {what, Utf8FromPath(path.stem())});
            const ErrorMessage message(ErrorKind::BlobFileUnreadable, {name, what, mbOpenError});
            const std::string mbFile = Utf8FromPath(path.parent_path() / PathFromUtf8(mbName));
            if (mbReadError)
                throw TableReadError(message, mbFile);
            throw TableError(message, mbFile);
        }
        // Always throws, wrapping the finding in a message that names the .MB and its path.
        auto bad = [&](ErrorKind kind, ErrorArgs args) -> void {
            throw TableError(ErrorKind::InFile, {mbName, ErrorMessage(kind, std::move(args))},
                             Utf8FromPath(path.parent_path() / PathFromUtf8(mbName)));
        };
        const std::uint64_t mbSize = SizeOf(*mb, mbName);
        // The low bits of `where` pick a slot; the rest is the block's offset in the .MB.
        const std::uint32_t index = where & kBlobSlotMask;
        const std::uint64_t off = where & kBlobOffsetMask;
        // Offset 0 is refused, and the whole first block must lie inside the file before it is
        // read.
        if (off == 0 || off + kMbBlock > mbSize) {
            bad(ErrorKind::BlobOutside, {name, off, mbSize});
        }
        std::vector<unsigned char> blk(kMbBlock);
        if (ReadAt(*mb, mbName, off, blk.size(), blk.data()) != blk.size())
            bad(ErrorKind::BlobBlockUnreadable, {off});
        // The block is decrypted before its type and block count are read.
        if (encryptedMb())
            DecryptMbBlock(blk.data(), blk.size(), h.encryption);
        const unsigned type = Get(blk.data(), kMbType);
        const std::uint64_t blocks = Get(blk.data(), kMbBlockCount);
        if (index == kBlobOwnBlock) {
            if (type != kMbSingle)
                bad(ErrorKind::BlobNotSingle, {off, type});
            // The value follows the run's head; only the value's own bytes
            // are read, however many blocks the run claims.
            const std::uint64_t run = blocks * kMbBlock;
            // The run must hold the head plus the value; a run of 2 blocks allows up to 2 *
            // kMbBlock - kMbSingleHead bytes of value.
            const std::uint64_t need = kMbSingleHead + static_cast<std::uint64_t>(len);
            if (need > run)
                bad(ErrorKind::BlobPastBlocks, {off, len, blocks});
            if (off + run > mbSize)
                bad(ErrorKind::BlobPastEnd, {off, blocks, run, mbSize});
            // Encrypted blocks decode in whole chunks; the run is made of
            // whole chunks, so rounding up stays inside it.
            const std::uint64_t span =
                encryptedMb() ? (need + kCryptChunk - 1) / kCryptChunk * kCryptChunk : need;
            // For example, need = 3 chunks plus 1 byte reads 4 chunks, which is still inside the
            // run checked above.
            out.resize(static_cast<std::size_t>(span));
            auto* bytes = reinterpret_cast<unsigned char*>(out.data());
            if (ReadAt(*mb, mbName, off, out.size(), bytes) != out.size())
                bad(ErrorKind::BlobValueUnreadable, {off});
            if (encryptedMb())
                DecryptMbBlock(bytes, out.size(), h.encryption);
            // Cutting to need and then dropping the head leaves exactly len bytes.
            out.resize(static_cast<std::size_t>(need));
            out.erase(0, kMbSingleHead);
        } else {
            if (type != kMbSuballocated)
                bad(ErrorKind::BlobNotSmall, {off, type});
            if (index >= kMbSlots)
                bad(ErrorKind::BlobNoSlot, {index, off});
            const unsigned char* slot = &blk[kMbSlotTable + kMbSlotSize * index];
            // The slot's start and size are stored in units of kMbUnit.
            const std::uint64_t start = std::uint64_t{Get(slot, kSlotStart)} * kMbUnit;
            // A start of 0, a slot smaller than the value, or a value running past the block is
            // refused, so the copy below stays inside blk.
            if (start == 0 || std::uint64_t{Get(slot, kSlotUnits)} * kMbUnit < len || start + len > kMbBlock)
                bad(ErrorKind::BlobSlotTooSmall, {index, off, len});
            out.assign(reinterpret_cast<const char*>(blk.data() + start), len);
        }
    }
    // For Graphic fields the prefix is stripped whatever the source; a value shorter than the
    // prefix is returned unchanged.
    if (prefix && out.size() >= prefix)
        out.erase(0, prefix);
    return out;
}

} // namespace velt::db
