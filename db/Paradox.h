#pragma once
// Read-only access to Paradox tables (.DB with optional .MB), versions 3.0 to 7.
//
// Text comes out as Windows-1251 bytes. By default the bytes are taken as
// Windows-1251, except that a header naming a DOS Cyrillic code page (866, or
// a Cyrillic DOS language driver) is transcoded to 1251. OpenOptions::encoding
// names another source encoding (any single-byte iconv code page).
//
// Every failure is a velt::TableError whose message names the file and what is
// wrong with it.
#include "support/Error.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt::db {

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

struct FieldInfo {
    std::string name; // as stored (decoded like Alpha text, Windows-1251)
    FieldType type;
    int size;   // bytes in the record
    int offset; // byte offset in the record
};

struct OpenOptions {
    std::string encoding; // empty: decide from the header as described above
};

class Table;

// One live record, valid only inside the scan callback.
class Row {
public:
    bool isNull(int col) const;
    // Alpha/Memo text as Windows-1251 bytes (other types: their text form);
    // NULL gives the empty text.
    std::string text(int col) const;
    // Short, Long, AutoInc, Logical (0/1), Date day number, Time ms; Number and
    // Money truncated. NULL gives 0.
    std::int64_t integer(int col) const;
    // Number, Money, Short, Long, AutoInc as numbers; Date and Timestamp as days
    // since 30 December 1899 (time of day as fraction); Time as seconds since
    // midnight. NULL gives 0.
    double number(int col) const;

private:
    friend class Table;
    const Table* table_ = nullptr;
    const unsigned char* data_ = nullptr;
};

class Table {
public:
    // Opens and validates the header; throws TableError.
    static Table open(const std::filesystem::path& file, const OpenOptions& options = {});

    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
    ~Table();

    const std::filesystem::path& path() const;
    const std::vector<FieldInfo>& fields() const;
    // Column index by name, matched case-insensitively; throws TableError naming
    // the column and the file when it is missing.
    int column(std::string_view name) const;
    std::int64_t recordCount() const; // as the header says

    // Calls fn(const Row&) once per live record, in data-block chain order.
    template <class Fn>
    void scan(Fn&& fn) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The file named `name` in `folder`, matched case-insensitively on file
// systems that distinguish case ("Song.DB" finds "SONG.DB" and "song.db").
// An exact match wins. Empty folder: the current working folder.
std::optional<std::filesystem::path> FindTableFile(const std::filesystem::path& folder, std::string_view name);

} // namespace velt::db
