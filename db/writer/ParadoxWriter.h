#pragma once
// A small Paradox table writer for tests and test data. It is never linked
// into the program: the program only reads the scheduler's tables.
//
// Rows are streamed to disk block by block, so a table of millions of rows
// needs no more memory than one data block (plus one .MB block for blobs).
// The header is written last, by finish() (or by the destructor).
//
// Values follow the reader's units (db/Paradox.h):
//   Alpha, Memo, FmtMemo     std::string, Windows-1251 bytes (cut to the field size)
//   Bytes, Blob, Ole, Graphic std::string, raw bytes
//   Short, Long, AutoInc      integer (a double is truncated)
//   Number, Money             double (or integer)
//   Logical                   integer 0/1
//   Date                      days since 30 December 1899 (fraction dropped)
//   Time                      double: seconds since midnight; integer: milliseconds
//   Timestamp                 double: days since 30 December 1899, time as fraction
//   Bcd                       double or decimal text such as "-12.50"
// std::monostate is NULL (all bytes zero). A value of the wrong kind, or a
// number outside the field's range, throws std::invalid_argument.
#include "db/Paradox.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace velt::db {

using WriterValue = std::variant<std::monostate, std::string, std::int64_t, double>;

struct WriterField {
    std::string name; // Windows-1251 (or ASCII)
    FieldType type;
    // Alpha/Bytes: length in bytes (1..255). Memo family: bytes kept in the
    // record (10..250; the leader is size - 10). Bcd: number of decimals
    // (0..32). Ignored for fixed-size types.
    int size = 0;
};

struct WriterOptions {
    // The version byte at 0x39: 3 = 3.0, 4 = 3.5, 5..9 = 4.x, 10..11 = 5.x, 12 = 7.x.
    int versionByte = 12;
    int blockSizeKb = 2;              // 1, 2, 3, 4, 8, 16 or 32
    int keyFields = 0;                // > 0 marks a keyed table (rows must come in key order)
    int codePage = 1251;              // written from 4.x on
    std::string sortOrder = "ancyrr"; // language driver name after the field names
    std::string tableName;            // default: the file name
    // 0: plain. Otherwise the data blocks (and the .MB blocks) are encrypted
    // with this code, as Paradox does for a password-protected table.
    std::uint32_t encryption = 0;
    // Header size; 0 picks the smallest that fits, rounded up to 2048 bytes
    // from 4.x on (3.x headers stay unaligned, as Paradox 3.0 wrote them).
    int headerSize = 0;
};

class ParadoxWriter {
  public:
    // Creates (truncates) `file`, and the .MB beside it when a field of the
    // memo family exists. Throws velt::TableError when a file cannot be
    // written, std::invalid_argument for an impossible field list.
    ParadoxWriter(std::filesystem::path file, std::vector<WriterField> fields, WriterOptions options = {});
    ~ParadoxWriter(); // finishes when finish() was not called; never throws
    ParadoxWriter(const ParadoxWriter&) = delete;
    ParadoxWriter& operator=(const ParadoxWriter&) = delete;

    void addRow(std::span<const WriterValue> values);
    void addRow(std::initializer_list<WriterValue> values)
    {
        addRow(std::span<const WriterValue>(values.begin(), values.size()));
    }
    // Writes the last block and the header and closes the files.
    void finish();

    std::int64_t rowCount() const noexcept { return rows_; }
    int recordSize() const noexcept { return recordSize_; }

  private:
    struct Layout {
        int offset;
        int size;
    };
    void encodeValue(std::size_t col, const WriterValue& v, unsigned char* out);
    void flushBlock(bool last);
    void writeAt(std::FILE* f, std::uint64_t offset, const void* data, std::size_t n, const char* what);
    std::vector<unsigned char> buildHeader() const;
    std::uint32_t writeBlob(const std::string& payload, std::uint16_t mod);
    void writeMbBlocks(std::uint64_t offset, std::vector<unsigned char> data);
    void flushSmallBlock();

    std::filesystem::path path_;
    std::filesystem::path mbPath_;
    std::vector<WriterField> fields_;
    std::vector<Layout> layout_;
    WriterOptions opt_;
    int recordSize_ = 0;
    int headerSize_ = 0;
    int blockSize_ = 0;
    int perBlock_ = 0;
    std::FILE* db_ = nullptr;
    std::FILE* mb_ = nullptr;
    std::vector<unsigned char> block_;
    int inBlock_ = 0;
    int blocks_ = 0; // blocks written so far, not counting the open one
    std::int64_t rows_ = 0;
    std::int64_t autoInc_ = 0;
    std::uint32_t mbBlocks_ = 0; // 4K blocks in the .MB, header block included
    std::uint16_t blobMod_ = 0;
    std::vector<unsigned char> small_; // the open suballocated .MB block
    std::uint32_t smallBlock_ = 0;
    int smallSlots_ = 0;
    std::uint32_t smallFill_ = 0;
    bool finished_ = false;
};

// Writes an association table in the old program's form: an unkeyed Paradox
// table with FName Alpha(64) and FValue Short, one row per entry, in the
// order given (names Windows-1251; a value std::nullopt-like is not needed:
// use the WriterValue overload below for NULL cells).
void WriteAssociationTable(const std::filesystem::path& file,
                           const std::vector<std::pair<std::string, std::int16_t>>& rows,
                           const WriterOptions& options = {});
// Same, with any cell values (for NULLs and odd cases in tests).
void WriteAssociationTable(const std::filesystem::path& file,
                           const std::vector<std::pair<WriterValue, WriterValue>>& rows,
                           const WriterOptions& options = {});

// Paradox encodings of single values (big-endian, sign bit flipped), for
// tests that build records by hand.
void EncodeParadoxDouble(double v, unsigned char out[8]) noexcept;
void EncodeParadoxInt(std::int64_t v, int bytes, unsigned char* out) noexcept;

} // namespace velt::db
