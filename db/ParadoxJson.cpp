#include "db/ParadoxJson.h"

#include "support/Text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace velt::db {

namespace {

constexpr std::array<std::uint32_t, 64> kK = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline std::uint32_t Rotr(std::uint32_t x, int n)
{
    return x >> n | x << (32 - n);
}

void Compress(std::array<std::uint32_t, 8>& h, const unsigned char* p)
{
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<std::uint32_t>(p[4 * i]) << 24 | static_cast<std::uint32_t>(p[4 * i + 1]) << 16 |
               static_cast<std::uint32_t>(p[4 * i + 2]) << 8 | p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t t1 =
            k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
        const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

void Hex(std::string& out, std::string_view bytes)
{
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
    s.push_back('"');
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            s += "\\\"";
            break;
        case '\\':
            s += "\\\\";
            break;
        case '\n':
            s += "\\n";
            break;
        case '\r':
            s += "\\r";
            break;
        case '\t':
            s += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                s += buf;
            } else {
                s.push_back(static_cast<char>(c));
            }
        }
    }
    s.push_back('"');
    out << s;
}

void JsonNumber(std::ostream& out, double v)
{
    if (!std::isfinite(v)) {
        out << (std::isnan(v) ? "\"NaN\"" : (v > 0 ? "\"Infinity\"" : "\"-Infinity\""));
        return;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    out << buf;
}

} // namespace

std::string Sha256Hex(std::string_view data)
{
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t n = data.size();
    while (n >= 64) {
        Compress(h, p);
        p += 64;
        n -= 64;
    }
    unsigned char last[128] = {};
    std::memcpy(last, p, n);
    last[n] = 0x80;
    const std::size_t total = n + 9 <= 64 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    for (int i = 0; i < 8; ++i)
        last[total - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    Compress(h, last);
    if (total == 128)
        Compress(h, last + 64);
    std::string out;
    for (std::uint32_t v : h) {
        const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
        Hex(out, std::string_view(b, 4));
    }
    return out;
}

void WriteRowJson(std::ostream& out, const Table& table, const Row& row, const SingleByteCodePage* decoder)
{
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
                JsonNumber(out, row.number(c));
                out << ", \"iso\": \"" << row.text(c) << "\", \"ms\": ";
                JsonNumber(out, format::DecodeDouble(reinterpret_cast<const unsigned char*>(raw.data())));
                out << '}';
                break;
            }
            case FieldType::Bcd: {
                std::string s = row.text(c);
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
