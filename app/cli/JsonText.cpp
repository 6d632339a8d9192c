/*
 * Writes nlohmann values as one-line JSON with ", " and ": " between items. It walks objects and
 * arrays itself and leaves keys and scalars to dump(), so the escaping is nlohmann's own. JsonText
 * wraps the walk and turns nlohmann's type_error on invalid UTF-8 into a velt::Error.
 * AppendJsonString1251 writes the same string text straight from Windows-1251 bytes, converting
 * each unescaped run in one call.
 */
#include "app/cli/JsonText.h"

#include "support/Error.h"
#include "support/Text.h"

namespace velt::cli {

namespace {

using Json = nlohmann::ordered_json;

void Append(std::string& out, const Json& value)
{
    if (value.is_object()) {
        out += '{';
        const char* sep = "";
        for (const auto& [key, item] : value.items()) {
            out += sep;
            // Keys go through dump() as JSON strings, so they are quoted and escaped exactly as
            // string values are.
            out += Json(key).dump();
            out += ": ";
            Append(out, item);
            sep = ", ";
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        const char* sep = "";
        for (const Json& item : value) {
            out += sep;
            Append(out, item);
            sep = ", ";
        }
        out += ']';
    } else {
        // dump() throws type_error for a string that is not valid UTF-8, which JsonText catches.
        out += value.dump();
    }
}

} // namespace

std::string JsonText(const Json& value)
{
    std::string out;
    try {
        Append(out, value);
    } catch (const Json::type_error& e) {
        throw Error(std::string("cannot write the JSON output: a text in it is not valid UTF-8 (") +
                    e.what() + ")");
    }
    return out;
}

void AppendJsonString1251(std::string& out, std::string_view cp1251)
{
    out += '"';
    // Runs of bytes that need no escape are converted whole; the escapes are
    // nlohmann's: the short forms where JSON has them, else \u00xx.
    std::size_t run = 0;
    for (std::size_t i = 0; i < cp1251.size(); ++i) {
        const auto b = static_cast<unsigned char>(cp1251[i]);
        // Bytes from 0x20 up, other than the quote and backslash, stay in the current run. For
        // "a\tb" the run "a" is converted, then \t is appended, and "b" is converted after the
        // loop.
        if (b >= 0x20 && b != '"' && b != '\\')
            continue;
        AppendCp1251AsUtf8(out, cp1251.substr(run, i - run));
        run = i + 1;
        switch (b) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
        }
    }
    AppendCp1251AsUtf8(out, cp1251.substr(run));
    out += '"';
}

} // namespace velt::cli
