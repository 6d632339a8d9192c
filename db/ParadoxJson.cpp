/*
 * Writes one table record as a JSON object and hashes blob bytes. WriteRowJson walks the table's
 * fields in order, writes each name as a key, then picks the Row accessor for the field's type and
 * formats its result; Hex, JsonString and JsonNumber are the local helpers for raw bytes, escaped
 * text and doubles. A TableError raised while one value is decoded is caught for that field alone
 * and written in its place, so the remaining fields are still written; a TableReadError is passed
 * on.
 */
#include "db/ParadoxJson.h"

#include "support/JsonString.h"
#include "support/Text.h"

#include <sha2.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velt::db {

namespace {

void Hex(std::string& out, std::string_view bytes)
{
    // Each byte becomes two lower-case digits, high nibble first: 0xA5 gives "a5".
    static const char* digits = "0123456789abcdef";
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
}

void JsonString(std::ostream& out, std::string_view utf8)
{
    std::string s;
    s.reserve(utf8.size() + 2);
    AppendJsonString(s, utf8);
    out << s;
}

void JsonNumber(std::ostream& out, double v)
{
    // JSON has no literal for NaN or the infinities, so these are written as strings.
    if (!std::isfinite(v)) {
        out << (std::isnan(v) ? "\"NaN\"" : (v > 0 ? "\"Infinity\"" : "\"-Infinity\""));
        return;
    }
    char buf[40];
    // 17 significant digits are enough for any double to read back as the same value.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    out << buf;
}

} // namespace

std::string Sha256Hex(std::string_view data)
{
    // SHA256Data writes a terminated hex string into `hex`; only its SHA256_DIGEST_LENGTH * 2
    // digits are kept, without the terminator.
    char hex[SHA256_DIGEST_STRING_LENGTH];
    SHA256Data(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), hex);
    return std::string(hex, SHA256_DIGEST_LENGTH * 2);
}

void WriteRowJson(std::ostream& out, const Table& table, const Row& row, const SingleByteCodePage* decoder)
{
    // Both forms are passed at every call: the raw bytes are used only when a decoder is given,
    // the reader's Windows-1251 text otherwise.
    auto utf8 = [&](const std::string& raw, const std::string& as1251) {
        return decoder ? decoder->toUtf8(raw) : Cp1251ToUtf8(as1251);
    };
    const auto& fields = table.fields();
    out << '{';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldInfo& f = fields[i];
        const int c = static_cast<int>(i);
        if (i)
            out << ", ";
        JsonString(out, utf8(f.rawName, f.name));
        out << ": ";
        // NULL is tested before the type switch, so a null value is never decoded.
        if (row.isNull(c)) {
            out << "null";
            continue;
        }
        try {
            switch (f.type) {
            case FieldType::Alpha:
                JsonString(out, utf8(row.rawText(c), row.text(c)));
                break;
            case FieldType::Short:
            case FieldType::Long:
            case FieldType::AutoInc:
                out << row.integer(c);
                break;
            case FieldType::Number:
            case FieldType::Money:
                JsonNumber(out, row.number(c));
                break;
            case FieldType::Logical:
                out << (row.integer(c) ? "true" : "false");
                break;
            case FieldType::Date:
                out << "{\"days\": " << row.integer(c) << ", \"iso\": \"" << row.text(c) << "\"}";
                break;
            case FieldType::Time:
                out << "{\"ms\": " << row.integer(c) << ", \"iso\": \"" << row.text(c) << "\"}";
                break;
            case FieldType::Timestamp: {
                const std::string_view raw = row.raw(c);
                out << "{\"days\": ";
                // "days" is the day serial from number(); "ms" is the stored double decoded
                // straight from the field's raw bytes.
                JsonNumber(out, row.number(c));
                out << ", \"iso\": \"" << row.text(c) << "\", \"ms\": ";
                JsonNumber(out, format::DecodeDouble(reinterpret_cast<const unsigned char*>(raw.data())));
                out << '}';
                break;
            }
            case FieldType::Bcd: {
                std::string s = row.text(c);
                // BcdText leaves out the point when there are no decimals, so "42" is written
                // "42.".
                if (s.find('.') == std::string::npos)
                    s += '.';
                JsonString(out, s);
                break;
            }
            case FieldType::Bytes: {
                std::string hex;
                Hex(hex, row.raw(c));
                out << "{\"hex\": \"" << hex << "\"}";
                break;
            }
            case FieldType::Memo:
            case FieldType::FmtMemo:
            case FieldType::Blob:
            case FieldType::Ole:
            case FieldType::Graphic: {
                // The blob is read once for "len" and "sha256". row.text(c) is evaluated whether
                // or not a decoder is given, so a memo is read from the .MB a second time.
                const std::string data = row.blob(c);
                out << "{\"len\": " << data.size() << ", \"sha256\": \"" << Sha256Hex(data)
                    << "\", \"mod\": " << row.blobModification(c);
                if (f.type == FieldType::Memo) {
                    out << ", \"text\": ";
                    JsonString(out, utf8(data, row.text(c)));
                }
                out << '}';
                break;
            }
            }
        } catch (const TableReadError&) {
            throw; // the system failed, not the value: no dump goes on past it
        } catch (const TableError& e) {
            // The field's raw bytes go next to the message.
            std::string hex;
            Hex(hex, row.raw(c));
            out << "{\"error\": ";
            JsonString(out, e.what());
            out << ", \"hex\": \"" << hex << "\"}";
        }
    }
    out << '}';
}

} // namespace velt::db
