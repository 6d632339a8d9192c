/*
 * Reads, edits and writes an INI settings file so that every line it does not change is written
 * back byte for byte. Load reads the bytes and Parse splits them into lines; each line keeps its
 * raw bytes and its own line end, plus a UTF-8 text used for every lookup. value and readString
 * find a key in the first section of that name; writeString edits, adds or appends lines in place.
 * text joins raw bytes and line ends again, with the byte order mark if one was read, and save
 * writes that result. Section and key names match ASCII letters regardless of case.
 */
#include "app/core/IniFile.h"

#include "support/Error.h"
#include "support/NativePath.h"
#include "support/SafeSave.h"
#include "support/Text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velt {

namespace {

// Only ASCII letters are folded: other bytes, such as UTF-8 Cyrillic, must match exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The section name of a header line, or nothing.
std::optional<std::string_view> SectionOf(std::string_view raw)
{
    const std::string_view t = TrimBlanks(raw);
    // A lone "[" is no header; text after the first ']' is ignored, so "[ Main ] x" gives "Main".
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return TrimBlanks(t.substr(1, close - 1));
}

bool IsComment(std::string_view raw)
{
    const std::string_view t = TrimBlanks(raw);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

} // namespace

// Every failure (no file, a folder, unreadable bytes, an exception) gives an empty file, so each
// read returns its fallback.
IniFile IniFile::Load(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathFromUtf8(path), ec))
        return IniFile{};
    try {
        std::ifstream in(PathFromUtf8(path), std::ios::binary);
        if (!in)
            return IniFile{};
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad())
            return IniFile{};
        return Parse(bytes);
    } catch (const std::exception&) {
        return IniFile{};
    }
}

IniFile IniFile::Parse(std::string_view bytes)
{
    IniFile f;
    // The mark is taken off before splitting and remembered, so that text() writes it back.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        f.bom_ = true;
        bytes.remove_prefix(3);
    }
    bool eolSeen = false;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // A lone '\r', a lone '\n' or "\r\n" ends a line: "a\r\nb" gives "a" with "\r\n" and "b"
        // with no line end.
        const std::size_t end = bytes.find_first_of("\r\n", pos);
        Line line;
        line.raw = std::string(
            bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
        // Lines that are not valid UTF-8 are read as Windows-1251; raw keeps the original bytes
        // for output.
        line.text = IsValidUtf8(line.raw) ? line.raw : Cp1251ToUtf8(line.raw);
        if (end == std::string_view::npos) {
            pos = bytes.size();
        } else {
            const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
            line.eol = std::string(bytes.substr(end, crlf ? 2 : 1));
            pos = end + line.eol.size();
            // The first line end seen becomes the one given to new lines.
            if (!eolSeen)
                f.eol_ = line.eol;
            eolSeen = true;
        }
        f.lines_.push_back(std::move(line));
    }
    return f;
}

// raw equals the text, so added lines are UTF-8 even in a file that is otherwise Windows-1251.
IniFile::Line IniFile::NewLine(std::string text) const
{
    Line line;
    line.raw = text;
    line.text = std::move(text);
    line.eol = eol_;
    return line;
}

// Only the first matching section is found; end is the next header's index or the line count.
bool IniFile::findSection(std::string_view section, std::size_t& header, std::size_t& end) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto s = SectionOf(lines_[i].text);
        if (s && SameName(*s, section)) {
            header = i;
            end = i + 1;
            while (end < lines_.size() && !SectionOf(lines_[end].text))
                ++end;
            return true;
        }
    }
    return false;
}

// Comments and lines without '=' are skipped; the key is what lies before the first '=', trimmed.
std::optional<std::size_t> IniFile::findKey(std::size_t begin, std::size_t end, std::string_view key) const
{
    for (std::size_t i = begin; i < end; ++i) {
        const std::string& text = lines_[i].text;
        if (IsComment(text))
            continue;
        const auto eq = text.find('=');
        if (eq == std::string::npos)
            continue;
        if (SameName(TrimBlanks(std::string_view(text).substr(0, eq)), key))
            return i;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const
{
    std::size_t header = 0, end = 0;
    if (!findSection(section, header, end))
        return std::nullopt;
    const auto i = findKey(header + 1, end, key);
    if (!i)
        return std::nullopt;
    const std::string& text = lines_[*i].text;
    // Everything after the first '=' is the value: "a = b=c" gives "b=c".
    return std::string(TrimBlanks(std::string_view(text).substr(text.find('=') + 1)));
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                const std::string& fallback) const
{
    auto v = value(section, key);
    return v ? *v : fallback;
}

void IniFile::writeString(std::string_view section, std::string_view key, const std::string& value)
{
    // Line breaks are dropped so that a value cannot split into a line of its own.
    std::string clean;
    clean.reserve(value.size());
    for (char c : value)
        if (c != '\r' && c != '\n')
            clean.push_back(c);

    std::size_t header = 0, end = 0;
    if (!findSection(section, header, end)) {
        // A last line without a line end gets one, or the new header would join it.
        if (!lines_.empty() && lines_.back().eol.empty())
            lines_.back().eol = eol_;
        lines_.push_back(NewLine("[" + std::string(section) + "]"));
        lines_.push_back(NewLine(std::string(key) + "=" + clean));
        return;
    }
    if (const auto i = findKey(header + 1, end, key)) {
        // The key and the blanks before '=' keep their spelling.
        const std::string& text = lines_[*i].text;
        std::string eol = lines_[*i].eol;
        lines_[*i] = NewLine(text.substr(0, text.find('=') + 1) + clean);
        lines_[*i].eol = std::move(eol);
        return;
    }
    // After the section's last non-blank line, so a blank separator stays.
    std::size_t at = end;
    // With a header at 0, "a=1" at 1, a blank at 2 and the next header at 3, at becomes 2. It
    // never passes header + 1, so at - 1 is always a valid line.
    while (at > header + 1 && TrimBlanks(lines_[at - 1].text).empty())
        --at;
    Line added = NewLine(std::string(key) + "=" + clean);
    if (lines_[at - 1].eol.empty()) { // after a last line without a line end: it stays the last
        lines_[at - 1].eol = eol_;
        added.eol.clear();
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
}

std::string IniFile::text() const
{
    std::string out;
    if (bom_)
        out += "\xEF\xBB\xBF";
    for (const Line& line : lines_) {
        out += line.raw;
        out += line.eol;
    }
    return out;
}

void IniFile::save(const std::string& path) const
{
    // Saved safely: a failed write (a full disk) never leaves a half-written
    // file behind. A link is followed, not replaced; a settings file made
    // read-only is left as it is.
    try {
        SaveFile(PathFromUtf8(path), text(), Existing::ReplaceWritable);
    } catch (const SaveError& e) {
        throw SettingsError(ErrorKind::SettingsCannotWrite,
                            {path, ErrorArg::Both("", " (" + e.russian() + ")")}, path);
    }
}

} // namespace velt
