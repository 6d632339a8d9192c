#pragma once
// The table reader's shared state, private to db/Paradox*.cpp. The reader is
// split by job: file access (ParadoxFile.cpp), the header
// (ParadoxHeader.cpp), blob values in the .MB (ParadoxBlob.cpp), the
// block-chain cursor of a scan (ParadoxScan.cpp), the values of a record
// (ParadoxRow.cpp) and the Table itself (Paradox.cpp).
#include "db/Paradox.h"

#include "support/NativePath.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velt::db {

// What the header says, checked (see parseHeader).
struct Header {
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockSize = 0; // bytes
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
    mutable ErrorMessage mbOpenError; // why an existing .MB could not be opened
    mutable bool mbReadError = false; // ... and whether that was an I/O error

    // Throws TableError "<table>: <what>" about this table.
    [[noreturn]] void fail(const ErrorMessage& what) const
    {
        throw TableError(ErrorKind::InFile, {name, what}, Utf8FromPath(path));
    }
    [[noreturn]] void fail(ErrorKind kind, ErrorArgs args) const
    {
        fail(ErrorMessage(kind, std::move(args)));
    }

    // File access (ParadoxFile.cpp): the source's calls with an I/O error
    // turned into TableReadError naming the file.
    static std::uint64_t SizeOf(const FileSource& f, const std::string& fileName);
    static std::size_t ReadAt(const FileSource& f, const std::string& fileName, std::uint64_t offset,
                              std::size_t n, unsigned char* out);
    [[noreturn]] static void ReadFailed(const std::string& fileName, const std::system_error& e);
    std::int64_t fileTime() const;
    std::size_t read(std::uint64_t offset, std::size_t n, unsigned char* out) const;

    // The header (ParadoxHeader.cpp). readHeader reads its bytes and the
    // file size; parseHeader checks them and fills `h`; both throw
    // TableError naming what is wrong.
    void readHeader(std::vector<unsigned char>& bytes, std::uint64_t& size) const;
    void checkVersion(const std::vector<unsigned char>& b) const;
    void parseHeader(const std::vector<unsigned char>& b, std::uint64_t fileSize, Header& h) const;
    // The text encoding (from the options or the header) and the field names.
    void setupEncoding();
    std::string recode(const unsigned char* p, std::size_t n) const
    {
        std::string s(reinterpret_cast<const char*>(p), n);
        if (!identity)
            for (auto& c : s)
                c = static_cast<char>(to1251[static_cast<unsigned char>(c)]);
        return s;
    }

    // Blob values (ParadoxBlob.cpp).
    bool openMb() const;
    bool encryptedMb() const { return h.encryption != 0; }
    std::string readBlob(const unsigned char* field, const FieldInfo& f) const;
};

// A source over bytes held in memory (ParadoxFile.cpp).
std::unique_ptr<FileSource> MemoryFile(std::string bytes);

// ASCII letters in lower case, other bytes as they are.
std::string AsciiLower(std::string_view s);

} // namespace velt::db
