#include "support/JsonString.h"

#include "support/Text.h"

namespace velt {

namespace {

// The string between its quotes: runs of bytes that need no escape go out
// whole through appendRun (as they are, or converted); the bytes that need
// one are escaped here.
template <class AppendRun> void AppendEscaped(std::string& out, std::string_view text, AppendRun&& appendRun)
{
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x20 && b != '"' && b != '\\')
            continue;
        appendRun(out, text.substr(run, i - run));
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
    appendRun(out, text.substr(run));
    out += '"';
}

} // namespace

void AppendJsonString(std::string& out, std::string_view utf8)
{
    AppendEscaped(out, utf8, [](std::string& o, std::string_view run) { o += run; });
}

void AppendJsonString1251(std::string& out, std::string_view cp1251)
{
    AppendEscaped(out, cp1251, AppendCp1251AsUtf8);
}

} // namespace velt
