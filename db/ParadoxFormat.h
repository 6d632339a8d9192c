#pragma once
// The Paradox file format, each fact named once: the .DB header, the field
// descriptors, the data blocks, the stored values and the .MB blob file. The
// reader (db/Paradox*.cpp), the test writer (db/writer/) and the inline
// accessors of db/Paradox.h take every offset, size and code from here.
//
// Integers in the header, in the block heads and in the .MB are
// little-endian. Field values are big-endian with the top bit flipped, so
// that the bytes of a record sort like its values; a field whose bytes are
// all zero is NULL.
//
// THE .DB FILE
//
// A header of kHeaderSize bytes, then data blocks of kBlockSizeKb KB each,
// numbered from 1 in file order (block n starts at headerSize + (n - 1) *
// blockSize). The blocks that hold records form a chain, each naming the
// next one, from kFirstBlock on; the chain, not the file order, orders the
// records. Block numbers are 16 bits wide.
//
// The header: a fixed part every version has (0x00 to 0x57), the data
// header from 4.0 on (0x58 to 0x77), then from FieldInfoAt(version):
//
//   SIZE          DESCRIPTION
//   2 x fields    field descriptors (kDescType, kDescSize)
//   4             pointer to the table name (of a header loaded in memory)
//   4 x fields    pointers to the field names (likewise)
//   79 or 261     table name, NUL-padded (TableNameSize(version))
//   varies        field names, each ending with a NUL
//   2 x fields    field numbers, from 1 (4.0 on)
//   varies        language driver (sort order) name ending with a NUL (4.0 on)
//
// The pointers are addresses in the memory of the program that wrote the
// table; nothing reads them.
//
// THE .MB FILE
//
// Blocks of kMbBlock bytes. Block 0 is the file's own header. A value that
// does not fit the leader in its record lives either in a run of blocks of
// its own (type kMbSingle: a 9-byte head, then the value) or in a slot of a
// block shared by small values (type kMbSuballocated: a 12-byte head, a table
// of 64 slots of 5 bytes, then the values in 16-byte units). The record's
// blob tail says which: the block's offset in the file, and the slot number
// or kBlobOwnBlock.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velt::db {

// The type codes of the field descriptors.
enum class FieldType : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Money = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FmtMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

} // namespace velt::db

namespace velt::db::format {

// A fixed place in one of the format's structures: byte offset and size.
struct Slot {
    std::size_t at;
    std::size_t size; // 1, 2 or 4
};

// ---------------------------------------------------------------------------
// The .DB header: the part every version has.

inline constexpr Slot kRecordSize{0x00, 2};     // bytes per record
inline constexpr Slot kHeaderSize{0x02, 2};     // bytes before the first data block
inline constexpr Slot kFileType{0x04, 1};       // kKeyedTable, kUnkeyedTable or an index file
inline constexpr Slot kBlockSizeKb{0x05, 1};    // data block size in KB
inline constexpr Slot kNumRecords{0x06, 4};     // records, as of the last time the table was closed
inline constexpr Slot kBlocksInUse{0x0A, 2};    // data blocks in use
inline constexpr Slot kFileBlocks{0x0C, 2};     // data blocks in the file
inline constexpr Slot kFirstBlock{0x0E, 2};     // first block of the chain (0: no records)
inline constexpr Slot kLastBlock{0x10, 2};      // last block of the chain
inline constexpr Slot kUnknown12{0x12, 2};      // meaning unknown
inline constexpr Slot kNumFields{0x21, 2};      // fields per record (signed)
inline constexpr Slot kKeyFields{0x23, 2};      // leading fields forming the primary key (signed)
inline constexpr Slot kEncryption{0x25, 4};     // cipher code; 0: plain (from 4.0 see kEncryptionMoved)
inline constexpr Slot kSortOrderCode{0x29, 1};  // collation code
inline constexpr Slot kChangeCount1{0x2D, 1};   // change counter
inline constexpr Slot kChangeCount2{0x2E, 1};   // change counter
inline constexpr Slot kTableNamePtr{0x30, 4};   // pointer to the table-name pointer (in memory)
inline constexpr Slot kFieldInfoPtr{0x34, 4};   // pointer to the field descriptors (in memory)
inline constexpr Slot kVersion{0x39, 1};        // version byte: kVersion30 to kVersionMax
inline constexpr Slot kMaxBlocks{0x3A, 2};      // data blocks the file has room for
inline constexpr Slot kUnknown3E{0x3E, 2};      // meaning unknown
inline constexpr Slot kAutoInc{0x49, 4};        // the last AutoInc value given out
inline constexpr Slot kUsedHeaderSize{0x51, 2}; // header bytes in use (the rest is padding)
inline constexpr Slot kUnknown56{0x56, 1};      // meaning unknown
inline constexpr std::size_t kFixedHeaderEnd = 0x58;

// The data header (from 4.0 on).
inline constexpr Slot kDataVersion1{0x58, 2}; // DataVersionWord(version)
inline constexpr Slot kDataVersion2{0x5A, 2}; // the same again
inline constexpr Slot kEncryption2{0x5C, 4};  // cipher code when kEncryption holds kEncryptionMoved
inline constexpr Slot kHighFieldId{0x64, 2};  // fields + 1
inline constexpr Slot kNumFields2{0x68, 2};   // fields per record again
inline constexpr Slot kCodePage{0x6A, 2};     // DOS code page of the text
inline constexpr Slot kUnknown6C{0x6C, 2};    // meaning unknown
inline constexpr std::size_t kDataHeaderEnd = 0x78;

// kVersion values (3.0 to 7.x; later versions keep the 7.x layout).
inline constexpr int kVersion30 = 3;   // 3.0, the oldest known layout
inline constexpr int kVersion35 = 4;   // 3.5
inline constexpr int kVersion40 = 5;   // 4.0 (to 9: 4.x): the data header appears
inline constexpr int kVersion50 = 10;  // 5.0 (and 11)
inline constexpr int kVersion70 = 12;  // 7.x: the table name grows to 261 bytes
inline constexpr int kVersionMax = 15; // the highest accepted

// kFileType values; the other types, 1 and 3 to 8, are index files.
inline constexpr int kKeyedTable = 0;
inline constexpr int kUnkeyedTable = 2;
inline constexpr int kLastIndexType = 8;

inline constexpr int kBlockSizeKbMax = 32; // from 1 KB to 32 KB
inline constexpr int kMaxFields = 1024;    // more cannot be meant
inline constexpr std::uint64_t kMaxBlockNumber = 65535;

// From 4.0 on kEncryption holds this when the code is in kEncryption2.
inline constexpr std::uint32_t kEncryptionMoved = 0xFF00FF00u;

constexpr bool HasDataHeader(int version) noexcept
{
    return version >= kVersion40;
}
// The word in kDataVersion1 and kDataVersion2 for a version byte.
constexpr unsigned DataVersionWord(int version) noexcept
{
    return version >= kVersion70 ? 0x010C : (version >= kVersion50 ? 0x010B : 0x0109);
}
constexpr bool IsIndexFile(int fileType) noexcept
{
    return fileType == 1 || (fileType >= 3 && fileType <= kLastIndexType);
}

// ---------------------------------------------------------------------------
// The variable part of the header.

inline constexpr Slot kDescType{0, 1}; // field descriptor: FieldType code
inline constexpr Slot kDescSize{1, 1}; // field descriptor: bytes in the record (BCD: decimals)
inline constexpr std::size_t kFieldDescriptor = 2;
inline constexpr std::size_t kNamePointer = 4;       // the table-name and field-name pointers
inline constexpr Slot kFieldNumber{0, 2};            // after the names (4.0 on): numbers from 1
inline constexpr std::size_t kSortOrderNameMax = 32; // longest language driver name read

// Where the writer pretends the header was loaded, for its name pointers.
inline constexpr std::uint32_t kNamePointerBase = 0x1000000;

constexpr std::size_t FieldInfoAt(int version) noexcept
{
    return HasDataHeader(version) ? kDataHeaderEnd : kFixedHeaderEnd;
}
constexpr std::size_t TableNameSize(int version) noexcept
{
    return version >= kVersion70 ? 261 : 79;
}

// ---------------------------------------------------------------------------
// Data blocks.

inline constexpr Slot kBlockNext{0, 2};        // next block of the chain (0: the last)
inline constexpr Slot kBlockPrev{2, 2};        // previous block of the chain (0: the first)
inline constexpr Slot kBlockAddDataSize{4, 2}; // record bytes minus one record (signed; negative: none)
inline constexpr int kBlockHeader = 6;         // the records follow

// ---------------------------------------------------------------------------
// Field types: stored size and form.

struct TypeFacts {
    FieldType type;
    const char* name; // as messages call it
    int size;         // bytes in the record; 0: the descriptor's size decides
    bool blob;        // a leader in the record, the rest in the .MB
};

inline constexpr TypeFacts kTypes[] = {
    {FieldType::Alpha, "Alpha", 0, false},           // text, ends at the first NUL
    {FieldType::Date, "Date", 4, false},             // int32: days, 1 = 0001-01-01
    {FieldType::Short, "Short", 2, false},           // int16
    {FieldType::Long, "Long", 4, false},             // int32
    {FieldType::Money, "Money", 8, false},           // double
    {FieldType::Number, "Number", 8, false},         // double
    {FieldType::Logical, "Logical", 1, false},       // kLogicalFalse or kLogicalTrue
    {FieldType::Memo, "Memo", 0, true},              // text
    {FieldType::Blob, "BLOb", 0, true},              // bytes
    {FieldType::FmtMemo, "Formatted memo", 0, true}, // formatted text
    {FieldType::Ole, "OLE", 0, true},                // bytes
    {FieldType::Graphic, "Graphic", 0, true},        // a picture after kGraphicPrefix bytes
    {FieldType::Time, "Time", 4, false},             // int32: milliseconds since midnight
    {FieldType::Timestamp, "Timestamp", 8, false},   // double: milliseconds since day 0 (before 0001-01-01)
    {FieldType::AutoInc, "AutoInc", 4, false},       // int32
    {FieldType::Bcd, "BCD", 17, false},              // sign and decimals, 32 digits (see kBcd...)
    {FieldType::Bytes, "Bytes", 0, false},           // bytes
};

// The facts of a type code; null for a code that names no type.
constexpr const TypeFacts* FactsOf(unsigned code) noexcept
{
    for (const TypeFacts& t : kTypes)
        if (static_cast<unsigned>(t.type) == code)
            return &t;
    return nullptr;
}
constexpr const TypeFacts* FactsOf(FieldType t) noexcept
{
    return FactsOf(static_cast<unsigned>(t));
}
// The record size a type must have; 0 when the descriptor decides.
constexpr int FixedSize(FieldType t) noexcept
{
    const TypeFacts* f = FactsOf(t);
    return f ? f->size : 0;
}
// The memo family: Memo, Blob, FmtMemo, Ole, Graphic.
constexpr bool IsBlob(FieldType t) noexcept
{
    const TypeFacts* f = FactsOf(t);
    return f && f->blob;
}
constexpr const char* TypeName(FieldType t) noexcept
{
    const TypeFacts* f = FactsOf(t);
    return f ? f->name : "?";
}

// Logical values (NULL: 0). A reader takes any low bits as true.
inline constexpr unsigned char kLogicalFalse = 0x80;
inline constexpr unsigned char kLogicalTrue = 0x81;
constexpr bool LogicalValue(unsigned char stored) noexcept
{
    return (stored & ~kLogicalFalse) != 0;
}

// BCD: a head byte, then 32 digits in nibbles (all bits inverted for a
// negative value), the last `decimals` of them after the point.
inline constexpr unsigned char kBcdPositive = 0x80; // head: set for a value >= 0
inline constexpr unsigned char kBcdPresent = 0x40;  // head: set by the writer for any value
inline constexpr unsigned char kBcdDecimals = 0x3F; // head: the decimals
inline constexpr int kBcdDigits = 32;
inline constexpr int kBcdMaxDecimals = 32;

// The memo family: the record keeps a leader of the value (its first bytes)
// and a tail of kBlobTail bytes; the leader is the field size less the tail.
inline constexpr int kBlobTail = 10;
inline constexpr Slot kBlobWhere{0, 4};        // tail: .MB offset | slot (kBlobOwnBlock: a run of its own)
inline constexpr Slot kBlobLength{4, 4};       // tail: bytes of the value (0: empty)
inline constexpr Slot kBlobModification{8, 2}; // tail: modification number
inline constexpr std::uint32_t kBlobOffsetMask = 0xFFFFFF00u;
inline constexpr std::uint32_t kBlobSlotMask = 0xFFu;
inline constexpr std::uint32_t kBlobOwnBlock = 0xFFu;
// Graphic values: a prefix before the picture.
inline constexpr int kGraphicPrefix = 8;
inline constexpr Slot kGraphicType{0, 4};   // prefix: kGraphicTypeWord
inline constexpr Slot kGraphicLength{4, 4}; // prefix: bytes of the picture
inline constexpr std::uint32_t kGraphicTypeWord = 0x01000001u;

// ---------------------------------------------------------------------------
// The .MB file.

inline constexpr int kMbBlock = 4096;
inline constexpr Slot kMbType{0, 1};       // kMbHeaderBlock, kMbSingle or kMbSuballocated
inline constexpr Slot kMbBlockCount{1, 2}; // blocks of this run (or of this header)
inline constexpr unsigned kMbHeaderBlock = 0;
inline constexpr unsigned kMbSingle = 2;
inline constexpr unsigned kMbSuballocated = 3;

// A run of its own (kMbSingle).
inline constexpr Slot kMbValueLength{3, 4};       // bytes of the value
inline constexpr Slot kMbValueModification{7, 2}; // modification number
inline constexpr int kMbSingleHead = 9;           // the value follows

// A block of small values (kMbSuballocated): the slot table after a 12-byte
// head, the values in kMbUnit-byte units after it.
inline constexpr int kMbSlotTable = 12;
inline constexpr int kMbSlots = 64;
inline constexpr int kMbSlotSize = 5;
inline constexpr Slot kSlotStart{0, 1};        // slot: start in units (0: empty)
inline constexpr Slot kSlotUnits{1, 1};        // slot: units taken
inline constexpr Slot kSlotModification{2, 2}; // slot: modification number
inline constexpr Slot kSlotLengthMod{4, 1};    // slot: bytes of the value modulo kMbUnit
inline constexpr int kMbUnit = 16;
inline constexpr int kMbSlotData = (kMbSlotTable + kMbSlots * kMbSlotSize + kMbUnit - 1) / kMbUnit * kMbUnit;
static_assert(kMbSlotData == 0x150);

// Both ciphers work on chunks of this many bytes.
inline constexpr int kCryptChunk = 256;

// ---------------------------------------------------------------------------
// Reading and writing the integers of the header, the block heads and the .MB.

// The integer in slot s of the structure at `base`.
constexpr std::uint32_t Get(const unsigned char* base, Slot s) noexcept
{
    std::uint32_t v = 0;
    for (std::size_t i = s.size; i-- > 0;)
        v = v << 8 | base[s.at + i];
    return v;
}
constexpr void Put(unsigned char* base, Slot s, std::uint32_t v) noexcept
{
    for (std::size_t i = 0; i < s.size; ++i)
        base[s.at + i] = static_cast<unsigned char>(v >> (8 * i));
}
// A 4-byte integer at p.
constexpr std::uint32_t Le32(const unsigned char* p) noexcept
{
    return Get(p, Slot{0, 4});
}

// ---------------------------------------------------------------------------
// Field values: big-endian, top bit flipped. The decoders read NULL (all
// bytes zero) as 0.

inline std::uint32_t Be32(const unsigned char* p) noexcept
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
inline std::uint64_t Be64(const unsigned char* p) noexcept
{
    return static_cast<std::uint64_t>(Be32(p)) << 32 | Be32(p + 4);
}

// Short.
inline std::int32_t DecodeInt16(const unsigned char* p) noexcept
{
    const auto u = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    return u ? static_cast<std::int16_t>(u ^ 0x8000u) : 0;
}
// Long, AutoInc, Date, Time.
inline std::int32_t DecodeInt32(const unsigned char* p) noexcept
{
    const std::uint32_t u = Be32(p);
    return u ? static_cast<std::int32_t>(u ^ 0x80000000u) : 0;
}
// Any of them, `bytes` wide (2 or 4).
inline void EncodeInt(std::int64_t v, int bytes, unsigned char* out) noexcept
{
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(u >> (8 * (bytes - 1 - i)));
    out[0] ^= 0x80;
}

// Number, Money, Timestamp: an IEEE double whose sign bit is set for a
// positive value; a negative value has every bit inverted. Read as one
// big-endian number, the stored form orders like the values (NULL lowest,
// NaNs beyond the infinities).
inline std::uint64_t StoredDouble(double v) noexcept
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
}
inline double DecodeDouble(const unsigned char* p) noexcept
{
    std::uint64_t bits = Be64(p);
    if (bits == 0)
        return 0.0;
    bits = (bits & 0x8000000000000000ull) ? bits & 0x7FFFFFFFFFFFFFFFull : ~bits;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void EncodeDouble(double v, unsigned char* out) noexcept
{
    const std::uint64_t bits = StoredDouble(v);
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
}

// ---------------------------------------------------------------------------
// The block cipher of encrypted tables (key: the header's encryption code).

void DecryptBlock(unsigned char* block, std::size_t size, std::uint32_t code, std::uint32_t blockNo) noexcept;
void EncryptBlock(unsigned char* block, std::size_t size, std::uint32_t code, std::uint32_t blockNo) noexcept;
void DecryptMbBlock(unsigned char* block, std::size_t size, std::uint32_t code) noexcept;
void EncryptMbBlock(unsigned char* block, std::size_t size, std::uint32_t code) noexcept;

} // namespace velt::db::format
