// The values of one record: NULL tests, numbers, text forms, raw bytes and
// blob values. The fast cases of integer(), number() and raw() are inline in
// Paradox.h; the rest is here.
#include "db/ParadoxFormat.h"
#include "db/ParadoxInternal.h"
#include "support/DaySerial.h"
#include "support/NativePath.h"
#include "support/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace velt::db {

using namespace format;

namespace {

// True also for n of zero or less. A field of all zero bytes is how isNull marks NULL for every
// type but Alpha and BCD.
bool AllZero(const unsigned char* p, int n)
{
    for (int i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

// A negative year is written as a sign and its magnitude padded to four digits: year -5, month 3,
// day 1 gives "-0005-03-01".
std::string DateText(std::int64_t serial)
{
    const CivilDate c = CivilFromDaySerial(serial);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%04lld-%02u-%02u", c.year < 0 ? "-" : "",
                  static_cast<long long>(c.year < 0 ? -c.year : c.year), c.month, c.day);
    return buf;
}

// Hours are not wrapped at 24. 3723004 ms gives "01:02:03.004": 3723004 / 3600000 = 1, 62 minutes
// % 60 = 2, 3723 seconds % 60 = 3, remainder 4.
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
        // A negative value stores the complement of its digit bytes, so they are inverted before
        // the nibbles are read.
        unsigned char b = positive ? p[1 + i] : static_cast<unsigned char>(~p[1 + i]);
        const int hi = b >> 4, lo = b & 15;
        if (hi > 9 || lo > 9)
            return false;
        digits.push_back(static_cast<char>('0' + hi));
        digits.push_back(static_cast<char>('0' + lo));
    }
    // The last `dec` digits are the fraction: with dec 2 and digits ending in ...01234, the
    // integer part is "12" after its zeros are stripped and the fraction is "34", giving "12.34".
    // With dec 0 the fraction is empty and no point is written.
    std::string ip = digits.substr(0, static_cast<std::size_t>(kBcdDigits - dec));
    const std::string fp = digits.substr(static_cast<std::size_t>(kBcdDigits - dec));
    ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
    if (ip.empty())
        ip = "0";
    out.clear();
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    // A negative sign is dropped when every digit is zero, so a negative zero prints as zero.
    if (!positive && !zero)
        out.push_back('-');
    out += ip;
    if (!fp.empty()) {
        out.push_back('.');
        out += fp;
    }
    return true;
}

// Every Row accessor looks its field up here, so a column outside the table throws
// TableColumnIndex before any record byte is touched.
const FieldInfo& Field(const Table::Impl& im, int col)
{
    if (col < 0 || static_cast<std::size_t>(col) >= im.h.fields.size())
        throw TableError(ErrorKind::TableColumnIndex, {im.name, col}, Utf8FromPath(im.path));
    return im.h.fields[static_cast<std::size_t>(col)];
}

} // namespace

bool Row::isNull(int col) const
{
    const FieldInfo& f = Field(*table_->impl_, col);
    const unsigned char* p = data_ + f.offset;
    // A BCD value is NULL when its head byte has neither the positive nor the present bit; the
    // digit bytes are not looked at.
    if (f.type == FieldType::Bcd)
        return (p[0] & (kBcdPositive | kBcdPresent)) == 0;
    // Alpha text ends at the first zero byte: bytes after it are leftovers
    // of an earlier value, not text.
    if (f.type == FieldType::Alpha)
        return p[0] == 0;
    return AllZero(p, f.size);
}

// A view of the record's own bytes, not a copy, so it lives only as long as they do.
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
    // Alpha text up to its first zero byte, not recoded. Blob types are read from the .MB without
    // the all-zero test that blob() makes; other types fall back to text().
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
    // An all-zero field gives an empty string without opening the .MB. Bytes fields come back
    // whole, trailing zeros included; any other type throws TableColumnNoBlob.
    if (IsBlob(f.type))
        return AllZero(p, f.size) ? std::string() : im.readBlob(p, f);
    if (f.type == FieldType::Bytes)
        return AllZero(p, f.size)
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(f.size));
    throw TableError(ErrorKind::TableColumnNoBlob, {im.name, Cp1251ToUtf8(f.name), TypeName(f.type)},
                     Utf8FromPath(im.path));
}

int Row::blobModification(int col) const
{
    const Table::Impl& im = *table_->impl_;
    const FieldInfo& f = Field(im, col);
    if (!IsBlob(f.type))
        return 0;
    // The modification number sits in the last kBlobTail bytes of the field; non-blob fields give
    // 0.
    return static_cast<int>(Get(data_ + f.offset + f.size - kBlobTail, kBlobModification));
}

std::string_view Row::text(int col, std::string& scratch) const
{
    const Table::Impl& im = *table_->impl_;
    const FieldInfo& f = Field(im, col);
    // With no recoding, Alpha text is returned as a view into the record. Otherwise the text is
    // built into `scratch` and the view refers to it, so it stays valid only until `scratch`
    // changes.
    if (f.type == FieldType::Alpha && im.identity) {
        const unsigned char* p = data_ + f.offset;
        const void* z = std::memchr(p, 0, static_cast<std::size_t>(f.size));
        const std::size_t n = z ? static_cast<std::size_t>(static_cast<const unsigned char*>(z) - p)
                                : static_cast<std::size_t>(f.size);
        return {reinterpret_cast<const char*>(p), n};
    }
    scratch = text(col);
    return scratch;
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
        // An all-zero memo is empty without reading the .MB. A formatted memo is returned as read,
        // not recoded.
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
    // The blob types and Alpha have returned already with their own empty cases; every remaining
    // type gives empty text when NULL.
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
        // A stored value that is not finite or beyond 1e17 ms is printed as a plain number instead
        // of a date.
        if (!std::isfinite(ms) || std::fabs(ms) > 1e17)
            return NumberText(ms);
        const auto total = static_cast<std::int64_t>(std::floor(ms));
        // Floor division keeps times before the epoch on the day before: total -1 gives day -1 and
        // time kMsPerDay - 1, "23:59:59.999".
        const std::int64_t day = total >= 0 ? total / kMsPerDay : -((-total + kMsPerDay - 1) / kMsPerDay);
        return DateText(day - kParadoxDayOfSerialZero) + "T" + TimeText(total - day * kMsPerDay);
    }
    case FieldType::Bcd: {
        std::string s;
        // A digit nibble above 9 throws TableColumnBadBcd; WriteRowJson writes that as an error
        // object.
        if (!BcdText(p, f.decimals, s))
            throw TableError(ErrorKind::TableColumnBadBcd, {im.name, Cp1251ToUtf8(f.name)},
                             Utf8FromPath(im.path));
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
        // An all-zero Date gives 0 rather than a shifted serial.
        return AllZero(p, f.size) ? 0 : std::int64_t{DecodeInt32(p)} - kParadoxDayOfSerialZero;
    case FieldType::Logical:
        return LogicalValue(p[0]) ? 1 : 0;
    default: {
        // Other types go through number(): non-finite gives 0, values from 9.2e18 up, just under
        // the int64 limit, saturate so the cast never overflows, and the rest truncate toward
        // zero, -2.7 giving -2.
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
        return AllZero(p, f.size) ? 0.0 : DaySerialFromParadoxMs(DecodeDouble(p));
    case FieldType::Time:
        // Time is stored in milliseconds and returned in seconds: 1500 gives 1.5.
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
            throw TableError(ErrorKind::TableColumnBadBcd, {im.name, Cp1251ToUtf8(f.name)},
                             Utf8FromPath(im.path));
        // BCD goes through its decimal text and strtod, so the result carries only the precision a
        // double can hold.
        return std::strtod(s.c_str(), nullptr);
    }
    case FieldType::Alpha: {
        const std::string s = text(col);
        if (s.empty())
            return 0.0;
        double v = 0;
        const char* b = s.data();
        // Only leading spaces are skipped; the rest must parse in full, so " 12.5" gives 12.5
        // while "12.5 " or a text of spaces only throws TableColumnNotNumber.
        while (*b == ' ')
            ++b;
        auto r = std::from_chars(b, s.data() + s.size(), v);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            throw TableError(ErrorKind::TableColumnNotNumber,
                             {im.name, Cp1251ToUtf8(f.name), Cp1251ToUtf8(s)}, Utf8FromPath(im.path));
        return v;
    }
    default:
        // Bytes and the blob types have no number and throw TableColumnNoNumber.
        throw TableError(ErrorKind::TableColumnNoNumber, {im.name, Cp1251ToUtf8(f.name), TypeName(f.type)},
                         Utf8FromPath(im.path));
    }
}

} // namespace velt::db
