#pragma once
// A small reader and writer of INI text (sections in square brackets, then
// key=value lines) that changes nothing but the lines it writes: other lines,
// their order, comments and line ends stay as they were.
//
// Section and key names match without regard to ASCII letter case; blanks
// around a key and a value are not part of them. The first of several equal
// keys in a section counts. A value is stored exactly as given (line breaks
// inside it, which would split the line, are dropped).
//
// Encoding: each line is decoded on its own, as UTF-8 when it is valid UTF-8
// and as Windows-1251 otherwise, so one stray line (an old comment, binary
// junk) changes nothing for the others. Lines it writes are UTF-8; all other
// lines are written back byte for byte.
//
// Line ends: LF, CRLF and a lone CR all end a line. Every line keeps its own
// line end; a line added takes the file's first line end (LF in a file
// without one).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class IniFile {
  public:
    // The text of a file; a missing or unreadable file reads as empty.
    static IniFile Load(const std::string& path);
    static IniFile Parse(std::string_view bytes);

    // The value of the key, or nothing when the key (or its section) is absent.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string readString(std::string_view section, std::string_view key, const std::string& fallback) const;

    // Replaces the key's line, or adds it at the end of its section, adding
    // the section at the end of the file when it is missing.
    void writeString(std::string_view section, std::string_view key, const std::string& value);

    std::string text() const;
    // Writes the text to `path`; throws SettingsError ("Unable to write to " +
    // path, and in Russian the cause as well).
    void save(const std::string& path) const;

  private:
    struct Line {
        std::string raw;  // the bytes as in the file, without the line end
        std::string text; // the same, decoded to UTF-8
        std::string eol;  // "\n", "\r\n", "\r", or "" for a last line without one
    };
    // A line the program writes: UTF-8 text, its bytes the same.
    Line NewLine(std::string text) const;
    // Index range [begin, end) of a section's lines after its header; end is
    // the next section's header or the end of the file. -1 when missing.
    bool findSection(std::string_view section, std::size_t& header, std::size_t& end) const;
    std::optional<std::size_t> findKey(std::size_t begin, std::size_t end, std::string_view key) const;

    std::vector<Line> lines_;
    std::string eol_ = "\n"; // for lines added
    bool bom_ = false;
};

} // namespace velt
