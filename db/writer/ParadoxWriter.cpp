/*
 * Writes a Paradox table: a .DB file of fixed-size records in fixed-size blocks, plus a .MB file
 * when memo-family fields exist. The constructor checks the field list, lays out the record and
 * reserves the header area with zeros. addRow encodes values into one in-memory block, and
 * flushBlock writes each full block at headerSize_ + index * blockSize_. Memo-family values longer
 * than their in-record leader go to the .MB through writeBlob: small ones share an open
 * suballocated block, large ones get block runs of their own. finish must come last: it writes the
 * open block, clears the last forward link, then writes the real header and the .MB header block.
 */
#include "db/writer/ParadoxWriter.h"

#include "db/ParadoxFormat.h"
#include "support/DaySerial.h"
#include "support/Error.h"
#include "support/NativePath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace velt::db {

using namespace format;

// Public wrappers over the format encoders, so tests can build records by hand with the same byte
// layout the writer uses.
void EncodeParadoxDouble(double v, unsigned char out[8]) noexcept
{
    EncodeDouble(v, out);
}

void EncodeParadoxInt(std::int64_t v, int bytes, unsigned char* out) noexcept
{
    EncodeInt(v, bytes, out);
}

namespace {

// The largest value put into a block shared by small values; larger ones get
// runs of blocks of their own.
constexpr std::uint32_t kSmallValueMax = 2048;

// Marked noreturn so the As* helpers below may end on a call to Bad without a return statement.
[[noreturn]] void Bad(const WriterField& f, const std::string& what)
{
    throw std::invalid_argument("field " + f.name + ": " + what);
}

// A double is truncated toward zero (2.9 gives 2, -2.9 gives -2). NaN, infinities and magnitudes
// above 9.2e18 are rejected so the cast stays inside the int64 range. A string throws. NULL never
// reaches here because encodeValue returns early for std::monostate.
std::int64_t AsInteger(const WriterField& f, const WriterValue& v)
{
    if (auto p = std::get_if<std::int64_t>(&v))
        return *p;
    if (auto d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d) || std::fabs(*d) > 9.2e18)
            Bad(f, "number out of range");
        return static_cast<std::int64_t>(*d);
    }
    Bad(f, "an integer was expected");
}

// An integer is converted exactly up to 2^53 and rounded beyond that; a string throws.
double AsDouble(const WriterField& f, const WriterValue& v)
{
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto p = std::get_if<std::int64_t>(&v))
        return static_cast<double>(*p);
    Bad(f, "a number was expected");
}

// Returns a reference into the variant, so it is valid only while the caller's value lives.
const std::string& AsString(const WriterField& f, const WriterValue& v)
{
    if (auto s = std::get_if<std::string>(&v))
        return *s;
    Bad(f, "a text was expected");
}

// Decimal text -> 32 BCD digits with `decimals` of them after the point.
void EncodeBcd(const WriterField& f, const WriterValue& v, unsigned char out[17])
{
    // For Bcd fields, size holds the number of decimals, not a byte length.
    const int dec = f.size;
    std::string text;
    if (auto s = std::get_if<std::string>(&v)) {
        text = *s;
    } else {
        char buf[128];
        // The %.*f formatting rounds the double to the field's decimals. With 2 decimals, 12.345
        // becomes "12.35" or "12.34", depending on its binary value.
        std::snprintf(buf, sizeof buf, "%.*f", dec, AsDouble(f, v));
        text = buf;
    }
    bool negative = false;
    std::size_t i = 0;
    // Only one leading sign is accepted; a sign anywhere else fails the digit checks.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::string intPart, fracPart;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9')
            Bad(f, "bad BCD text \"" + text + "\"");
        intPart += text[i];
    }
    // Everything after the first '.' must be digits, so a second '.' is rejected.
    if (i < text.size())
        for (++i; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                Bad(f, "bad BCD text \"" + text + "\"");
            fracPart += text[i];
        }
    // Text input is cut, not rounded: "1.239" with 2 decimals keeps "23".
    fracPart.resize(static_cast<std::size_t>(dec), '0'); // cut or pad to the field's decimals
    // Drops leading zeros; the min covers an all-zero part, where find_first_not_of returns npos
    // and the whole string is erased.
    intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
    if (intPart.size() + static_cast<std::size_t>(dec) > kBcdDigits)
        Bad(f, "BCD value has too many digits");
    std::string digits(kBcdDigits - dec - intPart.size(), '0');
    digits += intPart;
    digits += fracPart;
    // A value whose digits are all zero is stored as positive, so "-0.00" and "0" encode alike.
    if (digits.find_first_not_of('0') == std::string::npos)
        negative = false;
    // The first byte carries the sign and presence flags, with the decimal count in the remaining
    // bits. The constructor keeps dec within 0..kBcdMaxDecimals.
    out[0] = static_cast<unsigned char>((negative ? 0 : kBcdPositive) | kBcdPresent | dec);
    for (int k = 0; k < kBcdDigits / 2; ++k) {
        int hi = digits[2 * k] - '0', lo = digits[2 * k + 1] - '0';
        unsigned char b = static_cast<unsigned char>(hi << 4 | lo);
        // A negative value stores every digit byte as its ones' complement.
        out[1 + k] = negative ? static_cast<unsigned char>(~b) : b;
    }
}

void Put(std::vector<unsigned char>& h, Slot s, std::uint32_t v)
{
    format::Put(h.data(), s, v);
}

} // namespace

namespace {

// A new file for reading and writing, named by the system's path type.
std::FILE* OpenForWriting(const std::filesystem::path& p)
{
#ifdef _WIN32
    // _wfopen takes the wide path, as Windows paths need. "w+b" truncates and also allows reading,
    // which finish() relies on to re-read the last block.
    return _wfopen(p.c_str(), L"w+b");
#else
    return std::fopen(p.c_str(), "w+b");
#endif
}

} // namespace

ParadoxWriter::ParadoxWriter(std::filesystem::path file, std::vector<WriterField> fields,
                             WriterOptions options)
    : path_(std::move(file)), fields_(std::move(fields)), opt_(std::move(options))
{
    if (fields_.empty() || fields_.size() > 255)
        throw std::invalid_argument("a table needs 1 to 255 fields");
    static const int kSizes[] = {1, 2, 3, 4, 8, 16, 32};
    if (std::find(std::begin(kSizes), std::end(kSizes), opt_.blockSizeKb) == std::end(kSizes))
        throw std::invalid_argument("block size must be 1, 2, 3, 4, 8, 16 or 32 KB");
    if (opt_.versionByte < kVersion30 || opt_.versionByte > kVersion70)
        throw std::invalid_argument("version byte must be 3..12");
    bool hasBlob = false;
    for (auto& f : fields_) {
        // FixedSize gives 0 for types without a fixed width. A Bcd field keeps its fixed record
        // size here, because its f.size is the decimal count.
        int size = FixedSize(f.type);
        if (f.type == FieldType::Alpha || f.type == FieldType::Bytes) {
            if (f.size < 1 || f.size > 255)
                Bad(f, "size must be 1..255");
            size = f.size;
        } else if (IsBlob(f.type)) {
            if (f.size < kBlobTail || f.size > 250)
                Bad(f, "blob field size must be 10..250");
            size = f.size;
            hasBlob = true;
        } else if (f.type == FieldType::Bcd) {
            if (f.size < 0 || f.size > kBcdMaxDecimals)
                Bad(f, "BCD decimals must be 0..32");
        } else if (size == 0) {
            Bad(f, "unknown field type");
        }
        // Offsets accumulate in field order. For example, Long then Alpha(46) gives offset 0 for
        // Id and FixedSize(Long) for Name.
        layout_.push_back({recordSize_, size});
        recordSize_ += size;
    }
    blockSize_ = opt_.blockSizeKb * 1024;
    if (recordSize_ > blockSize_ - kBlockHeader)
        throw std::invalid_argument("records do not fit into a block");
    // Example: a 1 KB block with a 50-byte record holds (1024 - kBlockHeader) / 50 records,
    // rounded down.
    perBlock_ = (blockSize_ - kBlockHeader) / recordSize_;
    // The header is built here only to learn its length. That length depends on fields and
    // options, never on row counts, so the block offsets based on headerSize_ stay valid when
    // finish() writes the real header.
    headerSize_ = static_cast<int>(buildHeader().size());
    block_.assign(static_cast<std::size_t>(blockSize_), 0);

    db_ = OpenForWriting(path_);
    if (!db_)
        throw TableError(Utf8FromPath(path_) + ": cannot create the file");
    if (hasBlob) {
        mbPath_ = path_;
        // Only a lower-case ".db" yields ".mb"; any other extension gets ".MB".
        mbPath_.replace_extension(path_.extension() == ".db" ? ".mb" : ".MB");
        mb_ = OpenForWriting(mbPath_);
        if (!mb_)
            throw TableError(Utf8FromPath(mbPath_) + ": cannot create the file");
        mbBlocks_ = 1; // block 0, the header block, is written by finish()
    }
    // Reserving the header area makes the first data block land at offset headerSize_.
    std::vector<unsigned char> zeros(static_cast<std::size_t>(headerSize_), 0);
    writeAt(db_, 0, zeros.data(), zeros.size(), "header");
}

ParadoxWriter::~ParadoxWriter()
{
    // A failure while finishing is swallowed here; call finish() directly to see errors.
    if (!finished_) {
        try {
            finish();
        } catch (...) {
        }
    }
    // finish() closes the files and nulls these pointers, so this closes only what an unfinished
    // or failed finish left open.
    if (db_)
        std::fclose(db_);
    if (mb_)
        std::fclose(mb_);
}

void ParadoxWriter::writeAt(std::FILE* f, std::uint64_t offset, const void* data, std::size_t n,
                            const char* what)
{
    // Any failed seek or short write throws TableError naming the table and the part being
    // written.
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0 || std::fwrite(data, 1, n, f) != n)
        throw TableError(Utf8FromPath(path_) + ": cannot write the " + what);
}

std::vector<unsigned char> ParadoxWriter::buildHeader() const
{
    const bool v4 = HasDataHeader(opt_.versionByte);
    const int nf = static_cast<int>(fields_.size());
    const int tableNameLen = static_cast<int>(TableNameSize(opt_.versionByte));
    const std::size_t fieldInfo = FieldInfoAt(opt_.versionByte);
    std::string tableName = opt_.tableName.empty() ? Utf8FromPath(path_.filename()) : opt_.tableName;
    // The name is cut to leave room for a terminating zero: at most tableNameLen - 1 bytes.
    if (tableName.size() >= static_cast<std::size_t>(tableNameLen))
        tableName.resize(static_cast<std::size_t>(tableNameLen) - 1);

    // The fixed header slots occupy the first fieldInfo bytes; field descriptors follow.
    std::vector<unsigned char> h(fieldInfo, 0);
    for (auto& f : fields_) {
        // The descriptor size is the decimal count for Bcd, the fixed width for fixed types, and
        // f.size for Alpha, Bytes and the memo family.
        const int size = f.type == FieldType::Bcd ? f.size : (FixedSize(f.type) ? FixedSize(f.type) : f.size);
        unsigned char desc[kFieldDescriptor];
        format::Put(desc, kDescType, static_cast<std::uint32_t>(f.type));
        format::Put(desc, kDescSize, static_cast<std::uint32_t>(size));
        h.insert(h.end(), desc, desc + kFieldDescriptor);
    }
    const std::size_t tableNamePtr = h.size();
    // One pointer slot for the table name, then one per field name; they are filled in once the
    // header length is final.
    h.resize(h.size() + kNamePointer + kNamePointer * static_cast<std::size_t>(nf), 0);
    const std::size_t tableNameAt = h.size();
    h.resize(h.size() + static_cast<std::size_t>(tableNameLen), 0);
    std::memcpy(h.data() + tableNameAt, tableName.data(), tableName.size());
    // Field names follow the table name, each terminated by a zero byte.
    std::size_t fieldNames = h.size();
    for (auto& f : fields_) {
        h.insert(h.end(), f.name.begin(), f.name.end());
        h.push_back(0);
    }
    // From 4.x on, field numbers 1..nf follow, then the zero-terminated sort order name.
    if (v4) {
        for (int i = 1; i <= nf; ++i) {
            h.resize(h.size() + kFieldNumber.size, 0);
            format::Put(&h[h.size() - kFieldNumber.size], kFieldNumber, static_cast<std::uint32_t>(i));
        }
        h.insert(h.end(), opt_.sortOrder.begin(), opt_.sortOrder.end());
        h.push_back(0);
    }
    const std::size_t real = h.size();
    // Rounding example: a real length of 700 bytes becomes 2048, and 2049 becomes 4096. An
    // explicit headerSize is used as given, but it must not be smaller than the real length.
    std::size_t size = opt_.headerSize ? static_cast<std::size_t>(opt_.headerSize) : real;
    if (!opt_.headerSize && v4)
        size = (size + 2047) / 2048 * 2048;
    if (size < real)
        throw std::invalid_argument("header size too small for the field list");
    h.resize(size, 0);

    // Pointers into the header as Paradox keeps them (absolute addresses of a
    // loaded header); readers ignore them, so plausible values will do.
    const std::uint32_t base = kNamePointerBase;
    Put(h, Slot{tableNamePtr, kNamePointer}, base + static_cast<std::uint32_t>(tableNameAt));
    // Each field-name pointer advances by that name's length plus its terminating zero, matching
    // the layout built above.
    std::size_t off = fieldNames;
    for (int i = 0; i < nf; ++i) {
        Put(h, Slot{tableNamePtr + kNamePointer * (1 + static_cast<std::size_t>(i)), kNamePointer},
            base + static_cast<std::uint32_t>(off));
        off += fields_[static_cast<std::size_t>(i)].name.size() + 1;
    }

    // Blocks are numbered from 1, so with any blocks the first is 1 and the last equals the count;
    // an empty table has first 0.
    const auto blocks = static_cast<std::uint32_t>(blocks_);
    Put(h, kRecordSize, static_cast<std::uint32_t>(recordSize_));
    Put(h, kHeaderSize, static_cast<std::uint32_t>(size));
    Put(h, kFileType, opt_.keyFields > 0 ? kKeyedTable : kUnkeyedTable);
    Put(h, kBlockSizeKb, static_cast<std::uint32_t>(opt_.blockSizeKb));
    Put(h, kNumRecords, static_cast<std::uint32_t>(rows_));
    Put(h, kBlocksInUse, blocks);
    Put(h, kFileBlocks, blocks);
    Put(h, kFirstBlock, blocks_ > 0 ? 1u : 0u);
    Put(h, kLastBlock, blocks);
    // Fields that readers ignore get fixed, plausible values.
    Put(h, kUnknown12, 12);
    Put(h, kNumFields, static_cast<std::uint32_t>(nf));
    Put(h, kKeyFields, static_cast<std::uint32_t>(opt_.keyFields));
    if (v4) {
        // From 4.x on, the first encryption slot holds a marker and the code moves to the second
        // slot.
        Put(h, kEncryption, kEncryptionMoved);
        Put(h, kEncryption2, opt_.encryption);
    } else {
        Put(h, kEncryption, opt_.encryption);
    }
    Put(h, kSortOrderCode, 0x4C);
    Put(h, kChangeCount1, 2);
    Put(h, kChangeCount2, 1);
    Put(h, kTableNamePtr, base + static_cast<std::uint32_t>(kTableNamePtr.at));
    Put(h, kFieldInfoPtr, base + static_cast<std::uint32_t>(fieldInfo));
    Put(h, kVersion, static_cast<std::uint32_t>(opt_.versionByte));
    Put(h, kMaxBlocks, blocks);
    Put(h, kUnknown3E, 0x0F1F);
    // autoInc_ is the highest AutoInc value seen so far by encodeValue.
    Put(h, kAutoInc, static_cast<std::uint32_t>(autoInc_));
    // The unpadded length, before any 2048-byte rounding or explicit headerSize.
    Put(h, kUsedHeaderSize, static_cast<std::uint32_t>(real));
    Put(h, kUnknown56, 0x20);
    if (v4) {
        Put(h, kDataVersion1, DataVersionWord(opt_.versionByte));
        Put(h, kDataVersion2, DataVersionWord(opt_.versionByte));
        Put(h, kHighFieldId, static_cast<std::uint32_t>(nf + 1));
        Put(h, kNumFields2, static_cast<std::uint32_t>(nf));
        Put(h, kCodePage, static_cast<std::uint32_t>(opt_.codePage));
        Put(h, kUnknown6C, 0x0101);
    }
    return h;
}

void ParadoxWriter::encodeValue(std::size_t col, const WriterValue& v, unsigned char* out)
{
    const WriterField& f = fields_[col];
    const int size = layout_[col].size;
    // Zeroing first makes NULL all zeros and pads short strings with zeros.
    std::memset(out, 0, static_cast<std::size_t>(size));
    if (std::holds_alternative<std::monostate>(v))
        return;
    switch (f.type) {
    case FieldType::Alpha:
    case FieldType::Bytes: {
        const std::string& s = AsString(f, v);
        // Text longer than the field is cut to its size.
        std::memcpy(out, s.data(), std::min(s.size(), static_cast<std::size_t>(size)));
        break;
    }
    case FieldType::Short: {
        std::int64_t x = AsInteger(f, v);
        // The range is symmetric, so -32768 is rejected, like -2147483648 for Long.
        if (x < -32767 || x > 32767)
            Bad(f, "value out of the Short range");
        EncodeParadoxInt(x, size, out);
        break;
    }
    case FieldType::Long:
    case FieldType::AutoInc: {
        std::int64_t x = AsInteger(f, v);
        if (x < -2147483647 || x > 2147483647)
            Bad(f, "value out of the Long range");
        if (f.type == FieldType::AutoInc)
            autoInc_ = std::max(autoInc_, x);
        EncodeParadoxInt(x, size, out);
        break;
    }
    case FieldType::Logical: {
        std::int64_t x = AsInteger(f, v);
        // Any nonzero integer is true.
        out[0] = x ? kLogicalTrue : kLogicalFalse;
        break;
    }
    case FieldType::Number:
    case FieldType::Money:
        EncodeParadoxDouble(AsDouble(f, v), out);
        break;
    case FieldType::Date: {
        // floor drops the fraction downward, so -0.5 becomes day -1, not 0.
        double d = std::floor(AsDouble(f, v));
        EncodeParadoxInt(static_cast<std::int64_t>(d) + kParadoxDayOfSerialZero, size, out);
        break;
    }
    case FieldType::Time: {
        // A double is seconds, rounded to milliseconds (1.5 gives 1500); an integer is already
        // milliseconds.
        std::int64_t ms =
            std::holds_alternative<double>(v) ? std::llround(std::get<double>(v) * 1000.0) : AsInteger(f, v);
        EncodeParadoxInt(ms, size, out);
        break;
    }
    case FieldType::Timestamp: {
        double days = AsDouble(f, v);
        // Stored as a double count of milliseconds since the Paradox day zero, rounded to whole
        // milliseconds.
        double ms = std::round((days + kParadoxDayOfSerialZero) * kMsPerDay);
        EncodeParadoxDouble(ms, out);
        break;
    }
    case FieldType::Bcd:
        EncodeBcd(f, v, out);
        break;
    case FieldType::Memo:
    case FieldType::FmtMemo:
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Graphic: {
        const std::string& s = AsString(f, v);
        // An empty string stays all zeros, exactly like NULL.
        if (s.empty())
            break;
        // The record keeps the first `leader` bytes, then a kBlobTail-byte tail with the .MB
        // address, the length and the modification number.
        const int leader = size - kBlobTail;
        std::string payload;
        if (f.type == FieldType::Graphic) {
            // Pictures carry a type word and their length before them.
            unsigned char head[kGraphicPrefix] = {};
            format::Put(head, kGraphicType, kGraphicTypeWord);
            format::Put(head, kGraphicLength, static_cast<std::uint32_t>(s.size()));
            payload.assign(reinterpret_cast<const char*>(head), kGraphicPrefix);
        }
        payload += s;
        std::uint16_t mod = 0;
        std::uint32_t where = 0;
        // Only a payload longer than the leader goes to the .MB. A shorter one lives wholly in the
        // record, with address 0 and modification 0. blobMod_ is a 16-bit counter raised once per
        // stored value.
        if (payload.size() > static_cast<std::size_t>(leader)) {
            mod = ++blobMod_;
            where = writeBlob(payload, mod);
        }
        std::memcpy(out, payload.data(),
                    std::min<std::size_t>(payload.size(), static_cast<std::size_t>(leader)));
        unsigned char* tail = out + leader;
        format::Put(tail, kBlobWhere, where);
        // The length covers the whole payload, including the Graphic prefix.
        format::Put(tail, kBlobLength, static_cast<std::uint32_t>(payload.size()));
        format::Put(tail, kBlobModification, mod);
        break;
    }
    }
}

void ParadoxWriter::writeMbBlocks(std::uint64_t offset, std::vector<unsigned char> data)
{
    // The data is padded with zeros to a whole number of .MB blocks before it is encrypted and
    // written.
    data.resize((data.size() + kMbBlock - 1) / kMbBlock * kMbBlock, 0);
    if (opt_.encryption)
        EncryptMbBlock(data.data(), data.size(), opt_.encryption);
    writeAt(mb_, offset, data.data(), data.size(), ".MB block");
}

void ParadoxWriter::flushSmallBlock()
{
    if (small_.empty())
        return;
    // The open block is written at the index reserved for it when it was opened.
    writeMbBlocks(static_cast<std::uint64_t>(smallBlock_) * kMbBlock, small_);
    small_.clear();
}

// Values up to kSmallValueMax bytes share suballocated blocks; larger ones
// get runs of blocks of their own.
std::uint32_t ParadoxWriter::writeBlob(const std::string& payload, std::uint16_t mod)
{
    const std::uint32_t len = static_cast<std::uint32_t>(payload.size());
    if (len <= kSmallValueMax) {
        // The length is rounded up to whole allocation units.
        const std::uint32_t units = (len + kMbUnit - 1) / kMbUnit;
        // A new shared block is opened when none is open, its slot table is full, or the value's
        // units would run past the block end.
        if (small_.empty() || smallSlots_ == kMbSlots || smallFill_ + units * kMbUnit > kMbBlock) {
            flushSmallBlock();
            small_.assign(kMbBlock, 0);
            format::Put(small_.data(), kMbType, kMbSuballocated);
            format::Put(small_.data(), kMbBlockCount, 1);
            // The block index is reserved when the block opens, so large values written meanwhile
            // get later indices while this block stays in memory.
            smallBlock_ = mbBlocks_++;
            smallSlots_ = 0;
            // Value data starts after the slot table.
            smallFill_ = kMbSlotData;
        }
        const int slot = smallSlots_++;
        std::memcpy(small_.data() + smallFill_, payload.data(), len);
        unsigned char* e = small_.data() + kMbSlotTable + kMbSlotSize * slot;
        format::Put(e, kSlotStart, smallFill_ / kMbUnit);
        format::Put(e, kSlotUnits, units);
        format::Put(e, kSlotModification, mod);
        // The slot stores the unit count and the length modulo the unit size.
        format::Put(e, kSlotLengthMod, len % kMbUnit);
        smallFill_ += units * kMbUnit;
        // Block offsets are multiples of kMbBlock, so the low bits are free to carry the slot
        // index.
        return static_cast<std::uint32_t>(smallBlock_) * kMbBlock | static_cast<std::uint32_t>(slot);
    }
    // The run covers the value head plus the data, rounded up to whole blocks.
    const std::uint32_t blocks = (kMbSingleHead + len + kMbBlock - 1) / kMbBlock;
    // The run's block count must fit 16 bits, and the run must end within the addresses
    // kBlobOffsetMask can express.
    if (blocks > 0xFFFF || mbBlocks_ + blocks > kBlobOffsetMask / kMbBlock)
        throw std::invalid_argument("blob value too large");
    std::vector<unsigned char> data(kMbSingleHead + payload.size());
    format::Put(data.data(), kMbType, kMbSingle);
    format::Put(data.data(), kMbBlockCount, blocks);
    format::Put(data.data(), kMbValueLength, len);
    format::Put(data.data(), kMbValueModification, mod);
    std::memcpy(data.data() + kMbSingleHead, payload.data(), payload.size());
    const std::uint32_t at = mbBlocks_;
    mbBlocks_ += blocks;
    writeMbBlocks(static_cast<std::uint64_t>(at) * kMbBlock, std::move(data));
    // kBlobOwnBlock in the low bits marks a value with a run of its own, as opposed to a slot
    // index.
    return at * kMbBlock | kBlobOwnBlock;
}

void ParadoxWriter::addRow(std::span<const WriterValue> values)
{
    if (finished_)
        throw std::logic_error("ParadoxWriter: row after finish()");
    if (values.size() != fields_.size())
        throw std::invalid_argument("row has " + std::to_string(values.size()) + " values for " +
                                    std::to_string(fields_.size()) + " fields");
    // A full block is flushed only when another row arrives, so it goes out with a forward link;
    // finish() clears that link if no row followed.
    if (inBlock_ == perBlock_)
        flushBlock(false);
    unsigned char* rec = block_.data() + kBlockHeader + static_cast<std::size_t>(inBlock_) * recordSize_;
    for (std::size_t c = 0; c < fields_.size(); ++c)
        encodeValue(c, values[c], rec + layout_[c].offset);
    ++inBlock_;
    ++rows_;
}

void ParadoxWriter::flushBlock(bool last)
{
    // An empty block is not written, so a table with no rows has no data blocks.
    if (inBlock_ == 0)
        return;
    if (static_cast<std::uint64_t>(blocks_) >= kMaxBlockNumber)
        throw TableError(Utf8FromPath(path_) + ": more than 65535 blocks");
    // The block at index blocks_ is number blocks_ + 1. next is number + 1 unless last, and prev
    // is number - 1, which is 0 for the first block.
    const int number = blocks_ + 1;
    format::Put(block_.data(), kBlockNext, last ? 0u : static_cast<std::uint32_t>(number + 1));
    format::Put(block_.data(), kBlockPrev, static_cast<std::uint32_t>(number - 1));
    // This is the offset of the last record. Example: 3 records of 50 bytes give 100.
    format::Put(block_.data(), kBlockAddDataSize, static_cast<std::uint32_t>((inBlock_ - 1) * recordSize_));
    std::vector<unsigned char> out;
    const unsigned char* data = block_.data();
    // Encryption works on a copy, keyed by the block number, so block_ stays plain.
    if (opt_.encryption) {
        out = block_;
        EncryptBlock(out.data(), out.size(), opt_.encryption, static_cast<std::uint32_t>(number));
        data = out.data();
    }
    writeAt(db_, static_cast<std::uint64_t>(headerSize_) + static_cast<std::uint64_t>(blocks_) * blockSize_,
            data, block_.size(), "data block");
    ++blocks_;
    inBlock_ = 0;
    // Zeroing leaves unused record slots of the next block all zeros.
    std::fill(block_.begin(), block_.end(), 0);
}

void ParadoxWriter::finish()
{
    if (finished_)
        return;
    // Set before any work, so a second call, and the destructor after a throw, do nothing.
    finished_ = true;
    // If the rows filled the last block exactly, addRow already flushed it and nothing is written
    // here, which is why the link fix below is needed.
    flushBlock(true);
    // A table whose last block ended exactly full was flushed with a forward
    // link; clear it now that no block follows.
    if (blocks_ > 0) {
        std::vector<unsigned char> last(static_cast<std::size_t>(blockSize_));
        const std::uint64_t at =
            static_cast<std::uint64_t>(headerSize_) + static_cast<std::uint64_t>(blocks_ - 1) * blockSize_;
        // C stdio needs a flush or seek between writing and reading the same stream.
        std::fflush(db_);
        if (std::fseek(db_, static_cast<long>(at), SEEK_SET) != 0 ||
            std::fread(last.data(), 1, last.size(), db_) != last.size())
            throw TableError(Utf8FromPath(path_) + ": cannot re-read the last block");
        // The last block is number blocks_; it is decrypted and re-encrypted with that number.
        if (opt_.encryption)
            DecryptBlock(last.data(), last.size(), opt_.encryption, static_cast<std::uint32_t>(blocks_));
        format::Put(last.data(), kBlockNext, 0);
        if (opt_.encryption)
            EncryptBlock(last.data(), last.size(), opt_.encryption, static_cast<std::uint32_t>(blocks_));
        writeAt(db_, at, last.data(), last.size(), "last block");
    }
    // Now rows_, blocks_ and autoInc_ are final; the length equals headerSize_, as the constructor
    // measured.
    auto h = buildHeader();
    writeAt(db_, 0, h.data(), h.size(), "header");
    if (mb_) {
        // The pending shared block must be written before the .MB is closed; block 0 gets its
        // header only now.
        flushSmallBlock();
        std::vector<unsigned char> head(kMbBlock, 0);
        format::Put(head.data(), kMbType, kMbHeaderBlock);
        format::Put(head.data(), kMbBlockCount, 1);
        writeMbBlocks(0, std::move(head));
        std::fclose(mb_);
        mb_ = nullptr;
    }
    // A failed close throws, because buffered data may not have reached the file.
    if (std::fclose(db_) != 0) {
        db_ = nullptr;
        throw TableError(Utf8FromPath(path_) + ": cannot close the file");
    }
    db_ = nullptr;
}

void WriteAssociationTable(const std::filesystem::path& file,
                           const std::vector<std::pair<WriterValue, WriterValue>>& rows,
                           const WriterOptions& options)
{
    // finish() is called directly, so write errors reach the caller instead of being swallowed by
    // the destructor.
    ParadoxWriter w(file, {{"FName", FieldType::Alpha, 64}, {"FValue", FieldType::Short}}, options);
    for (auto& [name, value] : rows)
        w.addRow({name, value});
    w.finish();
}

void WriteAssociationTable(const std::filesystem::path& file,
                           const std::vector<std::pair<std::string, std::int16_t>>& rows,
                           const WriterOptions& options)
{
    ParadoxWriter w(file, {{"FName", FieldType::Alpha, 64}, {"FValue", FieldType::Short}}, options);
    // Each int16 is widened to the int64 alternative that Short fields accept.
    for (auto& [name, value] : rows)
        w.addRow({WriterValue(name), WriterValue(static_cast<std::int64_t>(value))});
    w.finish();
}

} // namespace velt::db
