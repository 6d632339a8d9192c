#include "db/Paradox.h"

#include "db/ParadoxFormat.h"
#include "support/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace velt::db {

using namespace format;

namespace {

// Reads with pread (never mmap): a file that shrinks under us gives a short
// read, never a SIGBUS.
class FdSource final : public FileSource {
  public:
    explicit FdSource(int fd) : fd_(fd) {}
    ~FdSource() override { ::close(fd_); }
    FdSource(const FdSource&) = delete;
    FdSource& operator=(const FdSource&) = delete;

    std::uint64_t size() const override { return static_cast<std::uint64_t>(stat().st_size); }

    std::int64_t mtime() const override
    {
        const struct stat st = stat();
        return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }

    std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const override
    {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                throw std::system_error(errno, std::generic_category());
            }
            if (r == 0)
                break;
            done += static_cast<std::size_t>(r);
        }
        return done;
    }

  private:
    struct stat stat() const
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            throw std::system_error(errno, std::generic_category());
        return st;
    }
    int fd_;
};

class MemorySource final : public FileSource {
  public:
    explicit MemorySource(std::string bytes) : mem_(std::move(bytes)) {}
    std::uint64_t size() const override { return mem_.size(); }
    std::int64_t mtime() const override { return 0; }
    std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const override
    {
        if (offset >= mem_.size())
            return 0;
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, mem_.size() - offset));
        std::memcpy(out, mem_.data() + offset, k);
        return k;
    }

  private:
    std::string mem_;
};

// What a file that is not a regular file is, for messages.
const char* FileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "an unknown kind of file";
}

[[noreturn]] void NotAFile(const std::filesystem::path& file, mode_t mode)
{
    // A folder keeps its old, short wording.
    if (S_ISDIR(mode))
        throw TableError(file.string() + ": not a file", file.string());
    throw TableError(file.string() + ": not a regular file (" + FileKind(mode) +
                         "); a table can only be read from a file",
                     file.string());
}

bool AllZero(const unsigned char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

std::string Lower(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Proleptic Gregorian civil date of a day count since 1970-01-01.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

std::string DateText(std::int64_t delphiDays)
{
    std::int64_t y;
    unsigned m, d;
    CivilFromDays(delphiDays - 25569, y, m, d);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%04lld-%02u-%02u", y < 0 ? "-" : "",
                  static_cast<long long>(y < 0 ? -y : y), m, d);
    return buf;
}

std::string TimeText(std::int64_t ms)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                  static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return buf;
}

std::string NumberText(double v)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// BCD (see kBcdPositive): a head byte, then 32 digits in nibbles. A head
// naming more than 32 decimals leaves them to the field's descriptor.
// Returns false for nibbles above 9.
bool BcdText(const unsigned char* p, int fieldDecimals, std::string& out)
{
    const bool positive = (p[0] & kBcdPositive) != 0;
    int dec = p[0] & kBcdDecimals;
    if (dec > kBcdMaxDecimals)
        dec = fieldDecimals;
    std::string digits;
    digits.reserve(kBcdDigits);
    for (int i = 0; i < kBcdDigits / 2; ++i) {
        unsigned char b = positive ? p[1 + i] : static_cast<unsigned char>(~p[1 + i]);
        const int hi = b >> 4, lo = b & 15;
        if (hi > 9 || lo > 9)
            return false;
        digits.push_back(static_cast<char>('0' + hi));
        digits.push_back(static_cast<char>('0' + lo));
    }
    std::string ip = digits.substr(0, static_cast<std::size_t>(kBcdDigits - dec));
    const std::string fp = digits.substr(static_cast<std::size_t>(kBcdDigits - dec));
    ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
    if (ip.empty())
        ip = "0";
    out.clear();
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (!positive && !zero)
        out.push_back('-');
    out += ip;
    if (!fp.empty()) {
        out.push_back('.');
        out += fp;
    }
    return true;
}

} // namespace

std::unique_ptr<FileSource> FileSource::open(const std::filesystem::path& file)
{
    auto cannotOpen = [&](int e) -> TableError {
        if (e == ENOENT)
            return TableError(file.string() + ": the file does not exist", file.string());
        return TableError(file.string() + ": cannot be opened (" + std::generic_category().message(e) + ")",
                          file.string());
    };
    // Look before opening: opening a named pipe waits for a writer, and a
    // device may act on being opened.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw cannotOpen(errno);
    if (!S_ISREG(st.st_mode))
        NotAFile(file, st.st_mode);
    // Non-blocking in case the name was given to a pipe meanwhile; what was
    // opened decides.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw cannotOpen(errno);
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        throw TableReadError(file.string() + ": cannot be read (" + std::generic_category().message(e) + ")",
                             file.string());
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        NotAFile(file, st.st_mode);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<FdSource>(fd);
}

struct Header {
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockSize = 0;
    std::int64_t numRecords = 0;
    int fileBlocks = 0;
    int firstBlock = 0;
    int numFields = 0;
    int keyFields = 0;
    int versionByte = 0;
    int codePage = 0;
    std::uint32_t encryption = 0;
    std::string sortOrder;
    std::vector<FieldInfo> fields;
};

struct Table::Impl {
    std::filesystem::path path;
    std::string name; // file name for messages (UTF-8)
    std::unique_ptr<FileSource> src;
    OpenOptions options;
    Header h;
    std::vector<unsigned char> headerBytes; // as read at open
    std::vector<detail::Column> columns;
    std::array<unsigned char, 256> to1251{};
    bool identity = true;
    bool memory = false;
    std::int64_t capacity = 0; // records the data blocks could hold at open

    // The .MB, opened on first use (a table in memory may bring its bytes).
    mutable bool mbTried = false;
    mutable std::unique_ptr<FileSource> mb;
    mutable std::string mbName;       // for messages
    mutable std::string mbOpenError;  // why an existing .MB could not be opened
    mutable bool mbReadError = false; // ... and whether that was an I/O error

    [[noreturn]] void fail(const std::string& what) const
    {
        throw TableError(name + ": " + what, path.string());
    }

    // The source's calls with an I/O error turned into TableReadError
    // naming the file.
    static std::uint64_t SizeOf(const FileSource& f, const std::string& fileName)
    {
        try {
            return f.size();
        } catch (const std::system_error& e) {
            ReadFailed(fileName, e);
        }
    }
    static std::size_t ReadAt(const FileSource& f, const std::string& fileName, std::uint64_t offset,
                              std::size_t n, unsigned char* out)
    {
        try {
            return f.readAt(offset, n, out);
        } catch (const std::system_error& e) {
            ReadFailed(fileName, e);
        }
    }
    [[noreturn]] static void ReadFailed(const std::string& fileName, const std::system_error& e)
    {
        throw TableReadError(fileName + ": cannot be read (" + e.code().message() + ")");
    }
    std::int64_t fileTime() const
    {
        try {
            return src->mtime();
        } catch (const std::system_error& e) {
            ReadFailed(name, e);
        }
    }
    std::size_t read(std::uint64_t offset, std::size_t n, unsigned char* out) const
    {
        return ReadAt(*src, name, offset, n, out);
    }

    void checkVersion(const std::vector<unsigned char>& b) const;
    void parseHeader(const std::vector<unsigned char>& b, std::uint64_t fileSize, Header& h) const;
    void readHeader(std::vector<unsigned char>& bytes, std::uint64_t& size) const;
    void setupEncoding();
    std::string recode(const unsigned char* p, std::size_t n) const
    {
        std::string s(reinterpret_cast<const char*>(p), n);
        if (!identity)
            for (auto& c : s)
                c = static_cast<char>(to1251[static_cast<unsigned char>(c)]);
        return s;
    }
    bool openMb() const;
    bool encryptedMb() const { return h.encryption != 0; }
    std::string readBlob(const unsigned char* field, const FieldInfo& f) const;
};

void Table::Impl::readHeader(std::vector<unsigned char>& bytes, std::uint64_t& size) const
{
    size = SizeOf(*src, name);
    // A table that another program rewrites from the start is empty for a
    // moment: that is no damage.
    if (size == 0)
        fail("the file is empty (0 bytes); another program may be writing it, so trying again may help");
    // The fixed part first, then as much as the header says it has.
    bytes.assign(static_cast<std::size_t>(std::min<std::uint64_t>(size, kDataHeaderEnd)), 0);
    if (bytes.size() < kFixedHeaderEnd)
        fail("too short to be a Paradox table (" + std::to_string(size) + " bytes)");
    bytes.resize(read(0, bytes.size(), bytes.data()));
    if (bytes.size() < kFixedHeaderEnd)
        fail("the header cannot be read");
    checkVersion(bytes);
    const std::size_t hs = Get(bytes.data(), kHeaderSize);
    if (hs > bytes.size()) {
        if (hs > size)
            fail("the header size (" + std::to_string(hs) + ") is larger than the file (size " +
                 std::to_string(size) + ")");
        bytes.resize(hs);
        bytes.resize(read(0, hs, bytes.data()));
        if (bytes.size() < hs)
            fail("the header cannot be read");
    }
}

void Table::Impl::checkVersion(const std::vector<unsigned char>& b) const
{
    const int version = b[kVersion.at];
    if (version < kVersion30 || version > kVersionMax) {
        char at[8];
        std::snprintf(at, sizeof at, "0x%02zX", kVersion.at);
        fail("not a Paradox table (unknown version byte " + std::to_string(version) + " at offset " + at +
             ")");
    }
}

void Table::Impl::parseHeader(const std::vector<unsigned char>& b, std::uint64_t fileSize, Header& h) const
{
    checkVersion(b);
    h.versionByte = b[kVersion.at];
    h.recordSize = static_cast<int>(Get(b.data(), kRecordSize));
    h.headerSize = static_cast<int>(Get(b.data(), kHeaderSize));
    h.fileType = static_cast<int>(Get(b.data(), kFileType));
    if (IsIndexFile(h.fileType))
        fail("a Paradox index file (file type " + std::to_string(h.fileType) + "), not a data table");
    if (h.fileType != kKeyedTable && h.fileType != kUnkeyedTable)
        fail("not a Paradox table (unknown file type " + std::to_string(h.fileType) + ")");
    const int kb = static_cast<int>(Get(b.data(), kBlockSizeKb));
    if (kb < 1 || kb > kBlockSizeKbMax)
        fail("impossible block size (" + std::to_string(kb) + " KB)");
    h.blockSize = kb * 1024;
    h.numRecords = Get(b.data(), kNumRecords);
    h.fileBlocks = static_cast<int>(Get(b.data(), kFileBlocks));
    h.firstBlock = static_cast<int>(Get(b.data(), kFirstBlock));
    h.numFields = static_cast<std::int16_t>(Get(b.data(), kNumFields));
    h.keyFields = static_cast<std::int16_t>(Get(b.data(), kKeyFields));
    if (h.recordSize <= 0)
        fail("impossible header: record size 0");
    if (h.recordSize > h.blockSize - kBlockHeader)
        fail("impossible header: records of " + std::to_string(h.recordSize) +
             " bytes do not fit into blocks of " + std::to_string(h.blockSize) + " bytes");
    if (h.numFields <= 0 || h.numFields > kMaxFields)
        fail("impossible header: " + std::to_string(h.numFields) + " fields");
    if (h.keyFields < 0 || h.keyFields > h.numFields)
        fail("impossible header: " + std::to_string(h.keyFields) + " key fields of " +
             std::to_string(h.numFields));
    const bool v4 = HasDataHeader(h.versionByte);
    const std::size_t infoAt = FieldInfoAt(h.versionByte);
    const std::size_t hs = static_cast<std::size_t>(h.headerSize);
    const std::size_t nf = static_cast<std::size_t>(h.numFields);
    if (hs < infoAt + kFieldDescriptor * nf || hs > b.size())
        fail("impossible header: header size " + std::to_string(hs) + " for " + std::to_string(h.numFields) +
             " fields" + (hs > fileSize ? " (file size " + std::to_string(fileSize) + ")" : std::string()));

    h.fields.clear();
    int offset = 0;
    for (int i = 0; i < h.numFields; ++i) {
        const unsigned char* desc = &b[infoAt + kFieldDescriptor * static_cast<std::size_t>(i)];
        const unsigned t = Get(desc, kDescType);
        const int s = static_cast<int>(Get(desc, kDescSize));
        if (!FactsOf(t))
            fail("field " + std::to_string(i + 1) + " has an unknown type (0x" + [&] {
                char x[8];
                std::snprintf(x, sizeof x, "%02X", t);
                return std::string(x);
            }() + ")");
        FieldInfo f;
        f.type = static_cast<FieldType>(t);
        f.size = s;
        if (f.type == FieldType::Bcd) {
            f.size = FixedSize(FieldType::Bcd);
            f.decimals = s;
            if (s > kBcdMaxDecimals)
                fail("field " + std::to_string(i + 1) + " is a BCD with " + std::to_string(s) + " decimals");
        } else if (const int fixed = FixedSize(f.type); fixed && s != fixed) {
            fail("field " + std::to_string(i + 1) + " (" + TypeName(f.type) + ") has size " +
                 std::to_string(s) + " instead of " + std::to_string(fixed));
        } else if (IsBlob(f.type) && s < kBlobTail) {
            fail("field " + std::to_string(i + 1) + " (" + TypeName(f.type) + ") has size " +
                 std::to_string(s) + ", below " + std::to_string(kBlobTail));
        } else if (s == 0) {
            fail("field " + std::to_string(i + 1) + " has size 0");
        }
        f.offset = offset;
        offset += f.size;
        h.fields.push_back(std::move(f));
    }
    if (offset != h.recordSize)
        fail("impossible header: the fields take " + std::to_string(offset) + " bytes, the record size is " +
             std::to_string(h.recordSize));

    // Field names follow the table-name pointer, the field-name pointers and
    // the table name.
    std::size_t pos =
        infoAt + kFieldDescriptor * nf + kNamePointer + kNamePointer * nf + TableNameSize(h.versionByte);
    for (int i = 0; i < h.numFields; ++i) {
        std::size_t end = pos;
        while (end < hs && b[end] != 0)
            ++end;
        if (end >= hs)
            fail("impossible header: it ends inside the field names (field " + std::to_string(i + 1) + ")");
        h.fields[static_cast<std::size_t>(i)].rawName.assign(reinterpret_cast<const char*>(&b[pos]),
                                                             end - pos);
        pos = end + 1;
    }
    h.codePage = 0;
    h.sortOrder.clear();
    if (v4) {
        h.codePage = static_cast<int>(Get(b.data(), kCodePage));
        pos += kFieldNumber.size * nf;
        std::size_t end = pos;
        while (end < hs && b[end] != 0 && end - pos < kSortOrderNameMax)
            ++end;
        if (end < hs && end > pos && b[end] == 0)
            h.sortOrder.assign(reinterpret_cast<const char*>(&b[pos]), end - pos);
    }
    h.encryption = Get(b.data(), kEncryption);
    if (v4 && h.encryption == kEncryptionMoved)
        h.encryption = Get(b.data(), kEncryption2);
}

void Table::Impl::setupEncoding()
{
    std::string enc = options.encoding;
    if (enc.empty()) {
        const std::string ld = Lower(h.sortOrder);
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
            fail(std::string("cannot decode its text: ") + e.what());
        }
    }
    for (auto& f : h.fields)
        f.name = recode(reinterpret_cast<const unsigned char*>(f.rawName.data()), f.rawName.size());
}

bool Table::Impl::openMb() const
{
    if (mbTried || memory)
        return mb != nullptr;
    mbTried = true;
    const std::string stem = path.stem().string();
    auto found = FindTableFile(path.parent_path(), stem + ".MB");
    if (!found)
        return false;
    mbName = found->filename().string();
    try {
        mb = options.openFile ? options.openFile(*found) : FileSource::open(*found);
    } catch (const TableReadError& e) {
        mbOpenError = e.what();
        mbReadError = true;
    } catch (const TableError& e) {
        mbOpenError = e.what();
    }
    return mb != nullptr;
}

std::string Table::Impl::readBlob(const unsigned char* field, const FieldInfo& f) const
{
    const int leader = f.size - kBlobTail;
    const unsigned char* tail = field + leader;
    const std::uint32_t where = Get(tail, kBlobWhere);
    const std::uint32_t len = Get(tail, kBlobLength);
    std::string out;
    if (len == 0)
        return out;
    const std::size_t prefix = f.type == FieldType::Graphic ? kGraphicPrefix : 0;
    if (len <= static_cast<std::uint32_t>(leader)) {
        out.assign(reinterpret_cast<const char*>(field), len);
    } else {
        if (!openMb()) {
            const std::string what = "the value of field " + Cp1251ToUtf8(f.name);
            if (mbOpenError.empty())
                fail(what + " is kept in the blob file " + path.stem().string() + ".MB, which is missing");
            const std::string message = name + ": " + what + " cannot be read: " + mbOpenError;
            const std::string mbFile = (path.parent_path() / mbName).string();
            if (mbReadError)
                throw TableReadError(message, mbFile);
            throw TableError(message, mbFile);
        }
        auto bad = [&](const std::string& what) -> void {
            throw TableError(mbName + ": " + what, (path.parent_path() / mbName).string());
        };
        const std::uint64_t mbSize = SizeOf(*mb, mbName);
        const std::uint32_t index = where & kBlobSlotMask;
        const std::uint64_t off = where & kBlobOffsetMask;
        if (off == 0 || off + kMbBlock > mbSize) {
            bad("a value of " + name + " points to offset " + std::to_string(off) +
                ", outside the file (size " + std::to_string(mbSize) + ")");
        }
        std::vector<unsigned char> blk(kMbBlock);
        if (ReadAt(*mb, mbName, off, blk.size(), blk.data()) != blk.size())
            bad("cannot read the block at offset " + std::to_string(off));
        if (encryptedMb())
            DecryptMbBlock(blk.data(), blk.size(), h.encryption);
        const unsigned type = Get(blk.data(), kMbType);
        const std::uint64_t blocks = Get(blk.data(), kMbBlockCount);
        if (index == kBlobOwnBlock) {
            if (type != kMbSingle)
                bad("the block at offset " + std::to_string(off) +
                    " should hold a single value but has type " + std::to_string(type));
            // The value follows the run's head; only the value's own bytes
            // are read, however many blocks the run claims.
            const std::uint64_t run = blocks * kMbBlock;
            const std::uint64_t need = kMbSingleHead + static_cast<std::uint64_t>(len);
            if (need > run)
                bad("the value at offset " + std::to_string(off) + " (" + std::to_string(len) +
                    " bytes) runs past its " + std::to_string(blocks) + " blocks");
            if (off + run > mbSize)
                bad("the value at offset " + std::to_string(off) + " claims " + std::to_string(blocks) +
                    " blocks (" + std::to_string(run) + " bytes), past the end of the file (size " +
                    std::to_string(mbSize) + ")");
            // Encrypted blocks decode in whole chunks; the run is made of
            // whole chunks, so rounding up stays inside it.
            const std::uint64_t span =
                encryptedMb() ? (need + kCryptChunk - 1) / kCryptChunk * kCryptChunk : need;
            out.resize(static_cast<std::size_t>(span));
            auto* bytes = reinterpret_cast<unsigned char*>(out.data());
            if (ReadAt(*mb, mbName, off, out.size(), bytes) != out.size())
                bad("cannot read the value at offset " + std::to_string(off));
            if (encryptedMb())
                DecryptMbBlock(bytes, out.size(), h.encryption);
            out.resize(static_cast<std::size_t>(need));
            out.erase(0, kMbSingleHead);
        } else {
            if (type != kMbSuballocated)
                bad("the block at offset " + std::to_string(off) + " should hold small values but has type " +
                    std::to_string(type));
            if (index >= kMbSlots)
                bad("slot " + std::to_string(index) + " of the block at offset " + std::to_string(off) +
                    " does not exist");
            const unsigned char* slot = &blk[kMbSlotTable + kMbSlotSize * index];
            const std::uint64_t start = std::uint64_t{Get(slot, kSlotStart)} * kMbUnit;
            if (start == 0 || std::uint64_t{Get(slot, kSlotUnits)} * kMbUnit < len || start + len > kMbBlock)
                bad("slot " + std::to_string(index) + " of the block at offset " + std::to_string(off) +
                    " does not hold a value of " + std::to_string(len) + " bytes");
            out.assign(reinterpret_cast<const char*>(blk.data() + start), len);
        }
    }
    if (prefix && out.size() >= prefix)
        out.erase(0, prefix);
    return out;
}

// ---------------------------------------------------------------------------

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

Table Table::open(const std::filesystem::path& file, const OpenOptions& options)
{
    auto impl = std::make_unique<Impl>();
    impl->path = file;
    impl->name = file.filename().string();
    impl->options = options;
    impl->src = options.openFile ? options.openFile(file) : FileSource::open(file);
    Table t(std::move(impl));
    t.load();
    return t;
}

Table Table::openMemory(std::string bytes, const std::string& name, const OpenOptions& options,
                        std::optional<std::string> mb)
{
    auto impl = std::make_unique<Impl>();
    impl->path = name;
    impl->name = name;
    impl->options = options;
    impl->memory = true;
    impl->src = std::make_unique<MemorySource>(std::move(bytes));
    if (mb) {
        impl->mb = std::make_unique<MemorySource>(std::move(*mb));
        impl->mbName = impl->path.stem().string() + ".MB";
    }
    Table t(std::move(impl));
    t.load();
    return t;
}

void Table::load()
{
    Impl& im = *impl_;
    std::uint64_t size = 0;
    im.readHeader(im.headerBytes, size);
    im.parseHeader(im.headerBytes, size, im.h);
    im.setupEncoding();
    for (auto& f : im.h.fields)
        im.columns.push_back({f.offset, f.size, f.type});
    // Block numbers are 16 bits wide.
    const auto bs = static_cast<std::uint64_t>(im.h.blockSize);
    const auto hs = static_cast<std::uint64_t>(im.h.headerSize);
    const std::uint64_t blocks = std::min<std::uint64_t>(size > hs ? (size - hs) / bs : 0, kMaxBlockNumber);
    im.capacity = static_cast<std::int64_t>(
        blocks * ((bs - kBlockHeader) / static_cast<std::uint64_t>(im.h.recordSize)));
}

const detail::Column* Table::columns() const noexcept
{
    return impl_->columns.data();
}
int Table::recordSize() const noexcept
{
    return impl_->h.recordSize;
}

const std::filesystem::path& Table::path() const
{
    return impl_->path;
}
const std::vector<FieldInfo>& Table::fields() const
{
    return impl_->h.fields;
}
std::int64_t Table::recordCount() const
{
    return impl_->h.numRecords;
}
std::int64_t Table::recordCapacity() const
{
    return impl_->capacity;
}
int Table::versionByte() const
{
    return impl_->h.versionByte;
}
int Table::codePage() const
{
    return impl_->h.codePage;
}
const std::string& Table::sortOrder() const
{
    return impl_->h.sortOrder;
}
bool Table::keyed() const
{
    return impl_->h.fileType == 0;
}
int Table::blockSize() const
{
    return impl_->h.blockSize;
}
bool Table::encrypted() const
{
    return impl_->h.encryption != 0;
}
std::string Table::displayName() const
{
    return impl_->name;
}

int Table::column(std::string_view name) const
{
    const std::string want = Lower(name);
    const auto& fs = impl_->h.fields;
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (Lower(fs[i].name) == want)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (Lower(fs[i].rawName) == want)
            return static_cast<int>(i);
    throw TableError(impl_->name + ": no column \"" + Cp1251ToUtf8(name) + "\"", impl_->path.string());
}

// ---------------------------------------------------------------------------
// Scanning (see "Scanning" in Paradox.h).

namespace {

// What tells one state of the table from another: a writer changes the
// header (record count, block counts), the size or the modification time.
struct Stamp {
    std::vector<unsigned char> header;
    std::uint64_t size = 0;
    std::int64_t mtime = 0; // nanoseconds
    bool operator==(const Stamp&) const = default;
};

} // namespace

struct Table::Cursor::State {
    struct Run {
        std::size_t offset; // in the buffer
        std::uint32_t count;
    };

    const Impl& im;
    bool restartable;
    int attempts;
    int attempt = 0; // reads of the table begun in this scan
    int reads = 0;   // reads of data blocks in this scan
    std::string lastError;

    // This read of the table.
    Stamp stamp;
    Header h;
    std::uint64_t bs = 0;
    std::uint64_t nBlocks = 0; // whole blocks in the file at the start
    std::uint64_t perBlock = 0;
    bool whole = false;

    std::unique_ptr<unsigned char[]> buf;
    std::size_t bufCap = 0;
    std::uint64_t bufFirst = 0, bufCount = 0; // blocks held in buf
    std::uint64_t chunkBlocks = 1;

    std::vector<std::uint64_t> seen; // one bit per block
    std::uint64_t block = 0, from = 0;
    std::int64_t total = 0;
    bool ended = false;
    std::string error;   // the first problem met in the chain
    std::string warning; // a finding that does not stop the scan

    std::vector<Run> runs; // whole reads: the blocks with records, in chain order
    std::size_t runAt = 0;

    State(const Impl& impl, bool canRestart)
        : im(impl), restartable(canRestart), attempts(std::max(1, impl.options.scanAttempts))
    {
    }

    void note(Stamp& s) const
    {
        s.mtime = im.fileTime();
        im.readHeader(s.header, s.size);
    }

    // A header that no longer reads is a writer at work; an I/O error is not.
    bool unchanged() const
    {
        Stamp now;
        try {
            note(now);
        } catch (const TableReadError&) {
            throw;
        } catch (const TableError&) {
            return false;
        }
        return now == stamp;
    }

    void reserve(std::size_t n)
    {
        if (n > bufCap) {
            buf.reset(); // never hold two buffers
            buf.reset(new unsigned char[n]);
            bufCap = n;
        }
    }

    // Reads n blocks from `first` into the buffer; false (and the error
    // set) when not even the first one could be read.
    bool load(std::uint64_t first, std::uint64_t n)
    {
        const std::size_t want = static_cast<std::size_t>(n * bs);
        reserve(want);
        const std::size_t got =
            im.read(static_cast<std::uint64_t>(h.headerSize) + (first - 1) * bs, want, buf.get());
        bufFirst = first;
        bufCount = got / bs;
        ++reads;
        if (im.options.afterScanRead)
            im.options.afterScanRead(reads);
        if (got < want)
            error = "the file got shorter while it was read";
        return bufCount > 0;
    }

    [[noreturn]] void keptChanging() const
    {
        throw TableChangedError(im.name + ": the table kept changing while it was read (" +
                                std::to_string(attempts) + " attempts); try again" +
                                (lastError.empty() ? std::string() : " (last problem: " + lastError + ")"));
    }

    // Starts the next read of the table. A whole read is done here, and
    // done again while the table changes under it.
    void begin()
    {
        for (;;) {
            ++attempt;
            note(stamp);
            im.parseHeader(stamp.header, stamp.size, h);
            if (h.recordSize != im.h.recordSize || h.fields.size() != im.h.fields.size() ||
                h.blockSize != im.h.blockSize || h.encryption != im.h.encryption)
                im.fail("its structure changed while it was open; open it again");

            bs = static_cast<std::uint64_t>(h.blockSize);
            const std::uint64_t hs = static_cast<std::uint64_t>(h.headerSize);
            nBlocks = std::min<std::uint64_t>(stamp.size > hs ? (stamp.size - hs) / bs : 0, kMaxBlockNumber);
            perBlock = (bs - kBlockHeader) / static_cast<std::uint64_t>(h.recordSize);
            seen.assign(static_cast<std::size_t>(nBlocks / 64 + 1), 0);
            block = static_cast<std::uint64_t>(h.firstBlock);
            from = 0;
            total = 0;
            ended = false;
            error.clear();
            warning.clear();
            bufFirst = bufCount = 0;
            runs.clear();
            runAt = 0;

            whole = nBlocks * bs <= im.options.wholeReadBytes;
            if (!whole) {
                chunkBlocks = std::max<std::uint64_t>(
                    1, std::min<std::uint64_t>(im.options.scanChunkBytes / bs, nBlocks));
                reserve(static_cast<std::size_t>(chunkBlocks * bs));
                return;
            }
            if (block != 0 && nBlocks != 0)
                load(1, nBlocks);
            if (error.empty()) {
                const unsigned char* records = nullptr;
                std::uint32_t count = 0;
                while (step(records, count))
                    runs.push_back({static_cast<std::size_t>(records - buf.get()), count});
            }
            if (unchanged()) {
                if (!error.empty())
                    im.fail(error);
                return;
            }
            lastError = error;
            if (attempt >= attempts)
                keptChanging();
        }
    }

    // The bytes of block b, read when the buffer does not hold it: a run
    // of blocks when the chain goes on in file order, the block alone after
    // a jump. Null (and the error set) when it cannot be read.
    unsigned char* blockData(std::uint64_t b)
    {
        if (b < bufFirst || b >= bufFirst + bufCount) {
            const bool inOrder = bufCount == 0 || b == bufFirst + bufCount;
            if (!load(b, std::min(inOrder ? chunkBlocks : 1, nBlocks - b + 1)))
                return nullptr;
        }
        return buf.get() + (b - bufFirst) * bs;
    }

    // Follows the chain to the next block that holds records. False at the
    // end of the chain or at the first problem (then `error` says what).
    bool step(const unsigned char*& records, std::uint32_t& count)
    {
        if (ended)
            return false;
        while (block != 0) {
            if (block > nBlocks) {
                error = (from ? "block " + std::to_string(from) : std::string("the header")) +
                        " points past the end of the file (block " + std::to_string(block) + ", size " +
                        std::to_string(stamp.size) + ")";
                return ended = true, false;
            }
            std::uint64_t& word = seen[static_cast<std::size_t>(block / 64)];
            const std::uint64_t bit = std::uint64_t{1} << (block % 64);
            if (word & bit) {
                error = "the block chain loops (" +
                        (from ? "block " + std::to_string(from) + " links to block " + std::to_string(block)
                              : "the header's first block " + std::to_string(block)) +
                        ", which was already read)";
                return ended = true, false;
            }
            word |= bit;
            unsigned char* p = blockData(block);
            if (!p)
                return ended = true, false;
            if (h.encryption)
                DecryptBlock(p, static_cast<std::size_t>(bs), h.encryption,
                             static_cast<std::uint32_t>(block));
            const std::uint64_t next = Get(p, kBlockNext);
            const int add = static_cast<std::int16_t>(Get(p, kBlockAddDataSize));
            std::uint64_t n = 0;
            if (add >= 0) {
                if (add % h.recordSize != 0) {
                    error = "block " + std::to_string(block) + " has a record area of " +
                            std::to_string(add + h.recordSize) +
                            " bytes, not a multiple of the record size " + std::to_string(h.recordSize);
                    return ended = true, false;
                }
                n = static_cast<std::uint64_t>(add / h.recordSize) + 1;
                if (n > perBlock) {
                    error = "block " + std::to_string(block) + " claims " + std::to_string(n) +
                            " records, more than fit (" + std::to_string(perBlock) + ")";
                    return ended = true, false;
                }
            }
            total += static_cast<std::int64_t>(n);
            from = block;
            block = next;
            if (n) {
                records = p + kBlockHeader;
                count = static_cast<std::uint32_t>(n);
                return true;
            }
        }
        ended = true;
        // The writer brings the header's count up to date when it closes
        // the table; the blocks are what is on disk.
        if (total != h.numRecords) {
            const auto capacity = static_cast<std::int64_t>(nBlocks * perBlock);
            warning = im.name + ": the header says " + std::to_string(h.numRecords) + " records";
            if (h.numRecords > capacity)
                warning += ", more than its " + std::to_string(nBlocks) + " data blocks can hold (" +
                           std::to_string(capacity) + ")";
            warning += ", the data blocks hold " + std::to_string(total) + "; read what the blocks hold";
        }
        return false;
    }
};

Table::Cursor::Cursor(const Table& table, bool restartable)
    : s_(std::make_unique<State>(*table.impl_, restartable))
{
    s_->begin();
}

Table::Cursor::~Cursor() = default;

bool Table::Cursor::next()
{
    State& s = *s_;
    if (s.whole) {
        if (s.runAt == s.runs.size())
            return false;
        const State::Run& r = s.runs[s.runAt++];
        records = s.buf.get() + r.offset;
        count = r.count;
        return true;
    }
    return s.step(records, count);
}

bool Table::Cursor::consistent()
{
    State& s = *s_;
    if (s.whole || s.unchanged()) {
        // A whole read was checked before its first row.
        if (!s.error.empty())
            s.im.fail(s.error);
        return true;
    }
    s.lastError = s.error;
    if (!s.restartable)
        throw TableChangedError(s.im.name + ": the table changed while it was being read; try again");
    if (s.attempt >= s.attempts)
        s.keptChanging();
    return false;
}

void Table::Cursor::restart()
{
    s_->begin();
}

ScanReport Table::Cursor::report() const
{
    ScanReport r;
    r.rows = s_->total;
    if (!s_->warning.empty())
        r.warnings.push_back(s_->warning);
    return r;
}

// ---------------------------------------------------------------------------

namespace {

const FieldInfo& Field(const Table::Impl& im, int col)
{
    if (col < 0 || static_cast<std::size_t>(col) >= im.h.fields.size())
        throw TableError(im.name + ": column index " + std::to_string(col) + " is out of range",
                         im.path.string());
    return im.h.fields[static_cast<std::size_t>(col)];
}

} // namespace

bool Row::isNull(int col) const
{
    const FieldInfo& f = Field(*table_->impl_, col);
    const unsigned char* p = data_ + f.offset;
    if (f.type == FieldType::Bcd)
        return (p[0] & (kBcdPositive | kBcdPresent)) == 0;
    // Alpha text ends at the first zero byte: bytes after it are leftovers
    // of an earlier value, not text.
    if (f.type == FieldType::Alpha)
        return p[0] == 0;
    return AllZero(p, f.size);
}

std::string_view Row::rawSlow(int col) const
{
    const FieldInfo& f = Field(*table_->impl_, col);
    return {reinterpret_cast<const char*>(data_ + f.offset), static_cast<std::size_t>(f.size)};
}

std::string Row::rawText(int col) const
{
    const Table::Impl& im = *table_->impl_;
    const FieldInfo& f = Field(im, col);
    const unsigned char* p = data_ + f.offset;
    if (f.type == FieldType::Alpha) {
        const void* z = std::memchr(p, 0, static_cast<std::size_t>(f.size));
        const std::size_t n = z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - p)
                                : static_cast<std::size_t>(f.size);
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    if (IsBlob(f.type))
        return im.readBlob(p, f);
    return text(col);
}

std::string Row::blob(int col) const
{
    const Table::Impl& im = *table_->impl_;
    const FieldInfo& f = Field(im, col);
    const unsigned char* p = data_ + f.offset;
    if (IsBlob(f.type))
        return AllZero(p, f.size) ? std::string() : im.readBlob(p, f);
    if (f.type == FieldType::Bytes)
        return AllZero(p, f.size)
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(f.size));
    throw TableError(im.name + ": column " + Cp1251ToUtf8(f.name) + " (" + TypeName(f.type) +
                         ") holds no blob",
                     im.path.string());
}

int Row::blobModification(int col) const
{
    const Table::Impl& im = *table_->impl_;
    const FieldInfo& f = Field(im, col);
    if (!IsBlob(f.type))
        return 0;
    return static_cast<int>(Get(data_ + f.offset + f.size - kBlobTail, kBlobModification));
}

std::string Row::text(int col) const
{
    const Table::Impl& im = *table_->impl_;
    const FieldInfo& f = Field(im, col);
    const unsigned char* p = data_ + f.offset;
    switch (f.type) {
    case FieldType::Alpha: {
        const void* z = std::memchr(p, 0, static_cast<std::size_t>(f.size));
        const std::size_t n = z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - p)
                                : static_cast<std::size_t>(f.size);
        return im.recode(p, n);
    }
    case FieldType::Memo:
    case FieldType::FmtMemo: {
        if (AllZero(p, f.size))
            return {};
        std::string s = im.readBlob(p, f);
        if (f.type == FieldType::Memo)
            return im.recode(reinterpret_cast<const unsigned char*>(s.data()), s.size());
        return s;
    }
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Graphic:
    case FieldType::Bytes:
        return blob(col);
    default:
        break;
    }
    if (isNull(col))
        return {};
    switch (f.type) {
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        return std::to_string(integer(col));
    case FieldType::Logical:
        return LogicalValue(p[0]) ? "True" : "False";
    case FieldType::Number:
    case FieldType::Money:
        return NumberText(DecodeDouble(p));
    case FieldType::Date:
        return DateText(integer(col));
    case FieldType::Time:
        return TimeText(DecodeInt32(p));
    case FieldType::Timestamp: {
        const double ms = DecodeDouble(p);
        if (!std::isfinite(ms) || std::fabs(ms) > 1e17)
            return NumberText(ms);
        const auto total = static_cast<std::int64_t>(std::floor(ms));
        const std::int64_t day = total >= 0 ? total / 86400000 : -((-total + 86399999) / 86400000);
        return DateText(day - kDelphiEpochDay) + "T" + TimeText(total - day * 86400000);
    }
    case FieldType::Bcd: {
        std::string s;
        if (!BcdText(p, f.decimals, s))
            throw TableError(im.name + ": column " + Cp1251ToUtf8(f.name) + " holds a damaged BCD value",
                             im.path.string());
        return s;
    }
    default:
        return {};
    }
}

std::int64_t Row::integerSlow(int col) const
{
    const Table::Impl& im = *table_->impl_;
    const FieldInfo& f = Field(im, col);
    const unsigned char* p = data_ + f.offset;
    switch (f.type) {
    case FieldType::Short:
        return DecodeInt16(p);
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Time:
        return DecodeInt32(p);
    case FieldType::Date:
        return (p[0] | p[1] | p[2] | p[3]) ? static_cast<std::int64_t>(DecodeInt32(p)) - kDelphiEpochDay : 0;
    case FieldType::Logical:
        return LogicalValue(p[0]) ? 1 : 0;
    default: {
        const double d = number(col);
        if (!std::isfinite(d))
            return 0;
        if (d >= 9.2e18)
            return std::numeric_limits<std::int64_t>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(d);
    }
    }
}

double Row::numberSlow(int col) const
{
    const Table::Impl& im = *table_->impl_;
    const FieldInfo& f = Field(im, col);
    const unsigned char* p = data_ + f.offset;
    switch (f.type) {
    case FieldType::Number:
    case FieldType::Money:
        return DecodeDouble(p);
    case FieldType::Timestamp:
        // Milliseconds since day 0 of the Paradox calendar; subtract the
        // epoch in milliseconds first to keep the fraction exact.
        return AllZero(p, 8)
                   ? 0.0
                   : (DecodeDouble(p) - static_cast<double>(kDelphiEpochDay) * 86400000.0) / 86400000.0;
    case FieldType::Time:
        return static_cast<double>(integer(col)) / 1000.0;
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Date:
    case FieldType::Logical:
        return static_cast<double>(integer(col));
    case FieldType::Bcd: {
        if (isNull(col))
            return 0.0;
        std::string s;
        if (!BcdText(p, f.decimals, s))
            throw TableError(im.name + ": column " + Cp1251ToUtf8(f.name) + " holds a damaged BCD value",
                             im.path.string());
        return std::strtod(s.c_str(), nullptr);
    }
    case FieldType::Alpha: {
        const std::string s = text(col);
        if (s.empty())
            return 0.0;
        double v = 0;
        const char* b = s.data();
        while (*b == ' ')
            ++b;
        auto r = std::from_chars(b, s.data() + s.size(), v);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            throw TableError(im.name + ": column " + Cp1251ToUtf8(f.name) + ": \"" + Cp1251ToUtf8(s) +
                                 "\" is not a number",
                             im.path.string());
        return v;
    }
    default:
        throw TableError(im.name + ": column " + Cp1251ToUtf8(f.name) + " (" + TypeName(f.type) +
                             ") holds no number",
                         im.path.string());
    }
}

// ---------------------------------------------------------------------------

std::optional<std::filesystem::path> FindTableFile(const std::filesystem::path& folder, std::string_view name)
{
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    std::error_code ec;
    const std::filesystem::path exact = dir / std::filesystem::path(std::string(name));
    if (std::filesystem::is_regular_file(exact, ec))
        return folder.empty() ? std::filesystem::path(std::string(name)) : exact;
    const std::string want = Lower(name);
    std::optional<std::filesystem::path> best;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string fn = it->path().filename().string();
        if (Lower(fn) != want)
            continue;
        std::error_code ec2;
        if (!it->is_regular_file(ec2))
            continue;
        // Several spellings: take the first in byte order so the choice is stable.
        const auto candidate = folder.empty() ? std::filesystem::path(fn) : it->path();
        if (!best || candidate.filename().string() < best->filename().string())
            best = candidate;
    }
    return best;
}

} // namespace velt::db
