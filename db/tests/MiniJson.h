/*
 * Parses JSON text into a Json tree so that tests can compare dumps by structure rather than by
 * bytes. JsonParser walks a string_view with one cursor: value() picks the form from the next
 * non-space character and recurses for objects and arrays, string() decodes escapes into UTF-8,
 * and parse() accepts nothing but whitespace after the first value. Objects are a vector of pairs,
 * so key order and repeated keys survive, and get() finds the first match. Errors it detects throw
 * std::runtime_error.
 */
#pragma once
// A small JSON reader for comparing dumps in tests (objects keep key order).
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velt::db::testing {

// Only the field that matches kind means anything: b for Bool, num for Number, str for String,
// items for Array and members for Object. A default Json is Null.
struct Json {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool b = false;
    double num = 0;
    std::string str;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Searches linearly in member order and returns the first member with that key, or nullptr.
    // The pointer stays valid only while members is not resized.
    const Json* get(const std::string& key) const
    {
        for (auto& [k, v] : members)
            if (k == key)
                return &v;
        return nullptr;
    }
};

class JsonParser {
  public:
    // Keeps only a view, so the text must outlive the parser.
    explicit JsonParser(std::string_view s) : s_(s) {}
    Json parse()
    {
        Json v = value();
        ws();
        // For "1 2", value() reads 1, ws() stops at the 2, and this throws.
        if (i_ != s_.size())
            throw std::runtime_error("trailing JSON text");
        return v;
    }

  private:
    // Only space, newline, CR and tab count as whitespace.
    void ws()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
            ++i_;
    }
    // Skips whitespace first, so callers never see it. Throwing at the end keeps value() and
    // expect() from indexing past the text.
    char peek()
    {
        ws();
        if (i_ >= s_.size())
            throw std::runtime_error("JSON ends early");
        return s_[i_];
    }
    void expect(char c)
    {
        if (peek() != c)
            throw std::runtime_error(std::string("JSON: expected ") + c);
        ++i_;
    }
    // Encodes a code point below 0x10000 as 1 to 3 bytes. For example, 0x416 gives 0xD0 0x96,
    // which is 0xC0|(0x416>>6) followed by 0x80|(0x416&63).
    static void utf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80)
            out += static_cast<char>(cp);
        else if (cp < 0x800)
            out += static_cast<char>(0xC0 | cp >> 6), out += static_cast<char>(0x80 | (cp & 63));
        else
            out += static_cast<char>(0xE0 | cp >> 12), out += static_cast<char>(0x80 | (cp >> 6 & 63)),
                out += static_cast<char>(0x80 | (cp & 63));
    }
    std::string string()
    {
        expect('"');
        std::string out;
        // The loop stops only at an unescaped quote. An escaped quote is taken by the default
        // branch below.
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            if (c != '\\') {
                out += c;
                continue;
            }
            c = s_[i_++];
            switch (c) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                // The four hex digits are copied into a std::string because strtoul needs a
                // terminating zero, which a string_view slice lacks.
                unsigned cp =
                    static_cast<unsigned>(std::strtoul(std::string(s_.substr(i_, 4)).c_str(), nullptr, 16));
                i_ += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(i_, 2) == "\\u") {
                    unsigned lo = static_cast<unsigned>(
                        std::strtoul(std::string(s_.substr(i_ + 2, 4)).c_str(), nullptr, 16));
                    i_ += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    out += static_cast<char>(0xF0 | cp >> 18),
                        out += static_cast<char>(0x80 | (cp >> 12 & 63)),
                        out += static_cast<char>(0x80 | (cp >> 6 & 63)),
                        out += static_cast<char>(0x80 | (cp & 63));
                } else {
                    utf8(out, cp);
                }
                break;
            }
            default:
                out += c;
            }
        }
        // Steps past the closing quote.
        ++i_;
        return out;
    }
    Json value()
    {
        Json v;
        const char c = peek();
        if (c == '{') {
            v.kind = Json::Object;
            ++i_;
            // An empty object is handled before the loop, because the loop always starts by
            // reading a key.
            if (peek() == '}') {
                ++i_;
                return v;
            }
            for (;;) {
                std::string k = string();
                expect(':');
                v.members.emplace_back(std::move(k), value());
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Json::Array;
            ++i_;
            if (peek() == ']') {
                ++i_;
                return v;
            }
            for (;;) {
                v.items.push_back(value());
                if (peek() == ',') {
                    ++i_;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Json::String;
            v.str = string();
            return v;
        }
        // The literals are matched by their prefix alone.
        if (s_.substr(i_, 4) == "null") {
            i_ += 4;
            return v;
        }
        if (s_.substr(i_, 4) == "true") {
            i_ += 4;
            v.kind = Json::Bool, v.b = true;
            return v;
        }
        if (s_.substr(i_, 5) == "false") {
            i_ += 5;
            v.kind = Json::Bool;
            return v;
        }
        v.kind = Json::Number;
        // Copies up to 64 characters so that strtod gets zero-terminated text. The end pointer
        // then tells how far to advance the cursor.
        const std::string rest(s_.substr(i_, 64));
        char* end = nullptr;
        v.num = std::strtod(rest.c_str(), &end);
        // If strtod consumed nothing, no number starts here.
        if (end == rest.c_str())
            throw std::runtime_error("bad JSON value");
        i_ += static_cast<std::size_t>(end - rest.c_str());
        return v;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

inline Json ParseJson(std::string_view s)
{
    return JsonParser(s).parse();
}

} // namespace velt::db::testing
