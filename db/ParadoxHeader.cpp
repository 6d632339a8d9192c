// The .DB header: reading its bytes, checking them part by part (the fixed
// part, the field descriptors, the field names, the language driver and the
// cipher code), and the text encoding it implies. The layout is in
// db/ParadoxFormat.h.
#include "db/ParadoxFormat.h"
#include "db/ParadoxInternal.h"
#include "support/Text.h"

#include <algorithm>
#include <cstdio>

namespace velt::db {

using namespace format;

namespace {

std::string Hex2(unsigned v)
{
    char x[8];
    std::snprintf(x, sizeof x, "%02X", v);
    return x;
}

// Bytes from `pos` up to the next NUL before `end`; npos when none comes.
std::size_t NulFrom(const std::vector<unsigned char>& b, std::size_t pos, std::size_t end)
{
    while (pos < end && b[pos] != 0)
        ++pos;
    return pos < end ? pos : std::string::npos;
}

// The fixed part: file type, block size, counts of records, blocks, fields
// and key fields, each checked against the others.
void ParseFixedPart(const Table::Impl& im, const std::vector<unsigned char>& b, Header& h)
{
    h.versionByte = b[kVersion.at];
    h.recordSize = static_cast<int>(Get(b.data(), kRecordSize));
    h.headerSize = static_cast<int>(Get(b.data(), kHeaderSize));
    h.fileType = static_cast<int>(Get(b.data(), kFileType));
    if (IsIndexFile(h.fileType))
        im.fail(ErrorKind::TableIndexFile, {h.fileType});
    if (h.fileType != kKeyedTable && h.fileType != kUnkeyedTable)
        im.fail(ErrorKind::TableUnknownFileType, {h.fileType});
    const int kb = static_cast<int>(Get(b.data(), kBlockSizeKb));
    if (kb < 1 || kb > kBlockSizeKbMax)
        im.fail(ErrorKind::TableBlockSize, {kb});
    h.blockSize = kb * 1024;
    h.numRecords = Get(b.data(), kNumRecords);
    h.fileBlocks = static_cast<int>(Get(b.data(), kFileBlocks));
    h.firstBlock = static_cast<int>(Get(b.data(), kFirstBlock));
    h.numFields = static_cast<std::int16_t>(Get(b.data(), kNumFields));
    h.keyFields = static_cast<std::int16_t>(Get(b.data(), kKeyFields));
    if (h.recordSize <= 0)
        im.fail(ErrorKind::TableRecordSizeZero, {});
    if (h.recordSize > h.blockSize - kBlockHeader)
        im.fail(ErrorKind::TableRecordTooLarge, {h.recordSize, h.blockSize});
    if (h.numFields <= 0 || h.numFields > kMaxFields)
        im.fail(ErrorKind::TableFieldCount, {h.numFields});
    if (h.keyFields < 0 || h.keyFields > h.numFields)
        im.fail(ErrorKind::TableKeyFieldCount, {h.keyFields, h.numFields});
}

// One field descriptor (field `number`, from 1): its type and size, checked
// against the type's own size.
FieldInfo ParseDescriptor(const Table::Impl& im, const unsigned char* desc, int number)
{
    const unsigned t = Get(desc, kDescType);
    const int s = static_cast<int>(Get(desc, kDescSize));
    if (!FactsOf(t))
        im.fail(ErrorKind::TableFieldUnknownType, {number, Hex2(t)});
    FieldInfo f;
    f.type = static_cast<FieldType>(t);
    f.size = s;
    if (f.type == FieldType::Bcd) {
        f.size = FixedSize(FieldType::Bcd);
        f.decimals = s;
        if (s > kBcdMaxDecimals)
            im.fail(ErrorKind::TableFieldBcdDecimals, {number, s});
    } else if (const int fixed = FixedSize(f.type); fixed && s != fixed) {
        im.fail(ErrorKind::TableFieldSizeNot, {number, TypeName(f.type), s, fixed});
    } else if (IsBlob(f.type) && s < kBlobTail) {
        im.fail(ErrorKind::TableFieldSizeBelow, {number, TypeName(f.type), s, kBlobTail});
    } else if (s == 0) {
        im.fail(ErrorKind::TableFieldSizeZero, {number});
    }
    return f;
}

// The field descriptors: every field's type, size and offset; together they
// must make the record size.
void ParseFieldDescriptors(const Table::Impl& im, const std::vector<unsigned char>& b, std::uint64_t fileSize,
                           Header& h)
{
    const std::size_t infoAt = FieldInfoAt(h.versionByte);
    const std::size_t hs = static_cast<std::size_t>(h.headerSize);
    const std::size_t nf = static_cast<std::size_t>(h.numFields);
    if (hs < infoAt + kFieldDescriptor * nf || hs > b.size())
        im.fail(ErrorKind::TableHeaderForFields,
                {hs, nf,
                 hs > fileSize ? ErrorArg(ErrorMessage(ErrorKind::TableFileSizeNote, {fileSize}))
                               : ErrorArg("")});
    h.fields.clear();
    int offset = 0;
    for (std::size_t i = 0; i < nf; ++i) {
        FieldInfo f = ParseDescriptor(im, &b[infoAt + kFieldDescriptor * i], static_cast<int>(i) + 1);
        f.offset = offset;
        offset += f.size;
        h.fields.push_back(std::move(f));
    }
    if (offset != h.recordSize)
        im.fail(ErrorKind::TableFieldsVsRecord, {offset, h.recordSize});
}

// The field names, after the descriptors, the name pointers and the table
// name. Returns where the part after them begins.
std::size_t ParseFieldNames(const Table::Impl& im, const std::vector<unsigned char>& b, Header& h)
{
    const std::size_t nf = h.fields.size();
    const std::size_t hs = static_cast<std::size_t>(h.headerSize);
    std::size_t pos = FieldInfoAt(h.versionByte) + kFieldDescriptor * nf + kNamePointer + kNamePointer * nf +
                      TableNameSize(h.versionByte);
    for (std::size_t i = 0; i < nf; ++i) {
        const std::size_t end = NulFrom(b, pos, hs);
        if (end == std::string::npos)
            im.fail(ErrorKind::TableNamesCut, {i + 1});
        h.fields[i].rawName.assign(reinterpret_cast<const char*>(&b[pos]), end - pos);
        pos = end + 1;
    }
    return pos;
}

// From 4.0 on: the code page, and the language driver name after the field
// numbers (`pos`: where they begin). A name that is missing or too long is
// left empty: the table reads without it.
void ParseLanguage(const std::vector<unsigned char>& b, std::size_t pos, Header& h)
{
    h.codePage = 0;
    h.sortOrder.clear();
    if (!HasDataHeader(h.versionByte))
        return;
    h.codePage = static_cast<int>(Get(b.data(), kCodePage));
    pos += kFieldNumber.size * h.fields.size();
    const std::size_t hs = static_cast<std::size_t>(h.headerSize);
    std::size_t end = pos;
    while (end < hs && b[end] != 0 && end - pos < kSortOrderNameMax)
        ++end;
    if (end < hs && end > pos && b[end] == 0)
        h.sortOrder.assign(reinterpret_cast<const char*>(&b[pos]), end - pos);
}

// The cipher code (0: a plain table).
void ParseEncryption(const std::vector<unsigned char>& b, Header& h)
{
    h.encryption = Get(b.data(), kEncryption);
    if (HasDataHeader(h.versionByte) && h.encryption == kEncryptionMoved)
        h.encryption = Get(b.data(), kEncryption2);
}

} // namespace

void Table::Impl::readHeader(std::vector<unsigned char>& bytes, std::uint64_t& size) const
{
    size = SizeOf(*src, name);
    // A table that another program rewrites from the start is empty for a
    // moment: that is no damage.
    if (size == 0)
        fail(ErrorKind::TableEmpty, {});
    // The fixed part first, then as much as the header says it has.
    bytes.assign(static_cast<std::size_t>(std::min<std::uint64_t>(size, kDataHeaderEnd)), 0);
    if (bytes.size() < kFixedHeaderEnd)
        fail(ErrorKind::TableTooShort, {size});
    bytes.resize(read(0, bytes.size(), bytes.data()));
    if (bytes.size() < kFixedHeaderEnd)
        fail(ErrorKind::TableHeaderUnreadable, {});
    checkVersion(bytes);
    const std::size_t hs = Get(bytes.data(), kHeaderSize);
    if (hs > bytes.size()) {
        if (hs > size)
            fail(ErrorKind::TableHeaderLargerThanFile, {hs, size});
        bytes.resize(hs);
        bytes.resize(read(0, hs, bytes.data()));
        if (bytes.size() < hs)
            fail(ErrorKind::TableHeaderUnreadable, {});
    }
}

void Table::Impl::checkVersion(const std::vector<unsigned char>& b) const
{
    const int version = b[kVersion.at];
    if (version < kVersion30 || version > kVersionMax)
        fail(ErrorKind::TableUnknownVersion, {version, Hex2(static_cast<unsigned>(kVersion.at))});
}

void Table::Impl::parseHeader(const std::vector<unsigned char>& b, std::uint64_t fileSize, Header& h) const
{
    checkVersion(b);
    ParseFixedPart(*this, b, h);
    ParseFieldDescriptors(*this, b, fileSize, h);
    const std::size_t afterNames = ParseFieldNames(*this, b, h);
    ParseLanguage(b, afterNames, h);
    ParseEncryption(b, h);
}

void Table::Impl::setupEncoding()
{
    std::string enc = options.encoding;
    if (enc.empty()) {
        const std::string ld = AsciiLower(h.sortOrder);
        if (h.codePage == 866 || ld == "cyrr" || ld.find("866") != std::string::npos)
            enc = "CP866";
    }
    identity = true;
    for (int i = 0; i < 256; ++i)
        to1251[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    if (!enc.empty()) {
        try {
            SingleByteCodePage cp(enc);
            if (!cp.isIdentityTo1251()) {
                identity = false;
                for (int i = 0; i < 256; ++i)
                    to1251[static_cast<std::size_t>(i)] = cp.toCp1251(static_cast<unsigned char>(i));
            }
        } catch (const Error& e) {
            fail(ErrorKind::TableTextUndecodable, {e.message()});
        }
    }
    for (auto& f : h.fields)
        f.name = recode(reinterpret_cast<const unsigned char*>(f.rawName.data()), f.rawName.size());
}

} // namespace velt::db
