/*
 * Renders a PlayList as an aligned text table, a semicolon CSV or a JSON array, handing the text
 * in pieces of about 64 KiB to the caller's write function. FieldsOf turns one play into the nine
 * column texts that the table and the CSV print, with song and category texts taken from
 * PlayTexts; the JSON writer reads the list's records itself. All three writers append to the one
 * Pieces buffer and call pass() after each row, so a full piece goes out. They stop with false as
 * soon as a write fails, and a final flush sends the rest.
 */
#include "app/cli/PlaysText.h"

#include "output/PlayTexts.h"
#include "support/Engine.h"
#include "support/JsonString.h"

#include <array>
#include <charconv>
#include <string>

namespace velt::cli {

namespace {

using output::PlayTexts;

// Pieces of about this size go to the output.
constexpr std::size_t kPiece = std::size_t{64} << 10;

// The fields of one play as the table and the CSV show them (UTF-8).
struct Fields {
    // The date, clock and id views in text point into these buffers of this very object, so a
    // Fields must not be copied and read elsewhere, and FieldsOf must run again before each row.
    char date[16], clock[16], id[24];
    std::array<std::string_view, PlayTexts::kColumns> text;
};

void FieldsOf(const PlayList& list, const PlayTexts& texts, const PlayEntry& play, Fields& f)
{
    // Cleared first because one Fields is reused for every play: without it, a play with no clock,
    // song or id would keep the previous play's texts in those columns.
    f.text = {};
    f.text[0] = output::IsoDayOf(play.played, f.date);
    if (list.timeOfDay)
        f.text[1] = output::ClockOf(play.played, f.clock);
    std::int64_t id = 0;
    bool hasId = true;
    // A play whose song is in the catalogue takes its texts from PlayTexts. Any other play relies
    // on the list having an UnknownSongID for it; its id is printed only when the entry is not
    // marked empty, and columns 2 to 5 stay blank.
    if (const PlayTexts::Song* song = texts.song(play)) {
        f.text[2] = song->title;
        f.text[3] = song->performer;
        f.text[4] = song->composer;
        f.text[5] = song->runTime;
        id = list.songOf(play)->SongID;
    } else {
        const UnknownSongID* unknown = list.unknownOf(play);
        id = unknown->id;
        hasId = !unknown->empty;
    }
    f.text[6] = PlayTexts::GroupText(list.groupOf(play));
    // to_chars always fits: an int64 needs at most 20 characters with its sign, and the buffer
    // holds 24.
    if (hasId)
        f.text[7] = std::string_view(
            f.id, static_cast<std::size_t>(std::to_chars(f.id, f.id + sizeof f.id, id).ptr - f.id));
    f.text[8] = texts.category(play);
}

// Counts code points, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): "Март" is 8
// bytes and 4 characters.
std::size_t Characters(std::string_view utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// A CSV field: quoted when it holds the separator, a quote, a line break
// or blanks at either end, its quotes doubled.
void AppendCsv(std::string& out, std::string_view field)
{
    // E.g. `a;b` becomes `"a;b"`, `say "hi"` becomes `"say ""hi"""`, and ` x` is quoted for its
    // leading blank; an empty field stays empty and unquoted.
    const bool quote = field.find_first_of(";\"\r\n") != std::string_view::npos ||
                       (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Collects output text and passes it on in pieces. It holds only a reference to the caller's write
// function, which must outlive it.
class Pieces {
  public:
    explicit Pieces(const std::function<bool(std::string_view)>& write) : write_(write)
    {
        // Room for a full piece plus about one more row, so the row that crosses the limit seldom
        // reallocates.
        text.reserve(kPiece + 4096);
    }
    // After a row: hands the text on once a piece is full.
    bool pass() { return text.size() < kPiece || flush(); }
    // write is never called for an empty buffer. The buffer is cleared even when the write fails,
    // and the false result tells the caller to stop.
    bool flush()
    {
        const bool ok = text.empty() || write_(text);
        text.clear();
        return ok;
    }
    std::string text;

  private:
    const std::function<bool(std::string_view)>& write_;
};

bool WriteCsv(const PlayList& list, const PlayTexts& texts, Pieces& out)
{
    for (std::size_t c = 0; c < PlayTexts::kColumns; ++c) {
        if (c)
            out.text += ';';
        AppendCsv(out.text, PlayTexts::kHeader[c]);
    }
    out.text += "\r\n";
    Fields f;
    for (const PlayEntry& play : list.plays) {
        FieldsOf(list, texts, play, f);
        for (std::size_t c = 0; c < PlayTexts::kColumns; ++c) {
            if (c)
                out.text += ';';
            AppendCsv(out.text, f.text[c]);
        }
        out.text += "\r\n";
        if (!out.pass())
            return false;
    }
    return out.flush();
}

// Makes two passes over the plays. The first finds each column's widest text in characters,
// starting from the header's width; the second writes the lines. Columns are joined by two blanks
// and padded to their width, except the last, which is never padded.
bool WriteTable(const PlayList& list, const PlayTexts& texts, Pieces& out)
{
    std::array<std::size_t, PlayTexts::kColumns> width{};
    for (std::size_t c = 0; c < PlayTexts::kColumns; ++c)
        width[c] = Characters(PlayTexts::kHeader[c]);
    Fields f;
    for (const PlayEntry& play : list.plays) {
        FieldsOf(list, texts, play, f);
        for (std::size_t c = 0; c < PlayTexts::kColumns; ++c)
            width[c] = std::max(width[c], Characters(f.text[c]));
    }
    const auto line = [&](const std::array<std::string_view, PlayTexts::kColumns>& fields) {
        std::size_t start = out.text.size();
        for (std::size_t c = 0; c < PlayTexts::kColumns; ++c) {
            if (c)
                out.text += "  ";
            out.text += fields[c];
            if (c + 1 < PlayTexts::kColumns)
                out.text.append(width[c] - Characters(fields[c]), ' ');
        }
        // Trims the blanks left by padding before empty columns at the end of a line; it stops at
        // start, so earlier lines are never touched.
        while (out.text.size() > start && out.text.back() == ' ')
            out.text.pop_back();
        out.text += '\n';
    };
    std::array<std::string_view, PlayTexts::kColumns> header;
    for (std::size_t c = 0; c < PlayTexts::kColumns; ++c)
        header[c] = PlayTexts::kHeader[c];
    line(header);
    for (const PlayEntry& play : list.plays) {
        FieldsOf(list, texts, play, f);
        line(f.text);
        if (!out.pass())
            return false;
    }
    return out.flush();
}

// The scheduler's texts go through AppendJsonString1251, while the date, clock and group key are
// appended as they are. "time" is null when the list has no time of day. A play without a
// catalogue song has null song fields and a song_id that is its unknown id or null.
bool WriteJson(const PlayList& list, Pieces& out)
{
    char buf[24];
    const auto number = [&](std::int64_t v) {
        out.text.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    };
    out.text += '[';
    // The first object follows a bare newline and each later one follows ",\n", giving
    // "[\n{...},\n{...}\n]\n"; an empty list prints "[]\n".
    const char* sep = "\n";
    for (const PlayEntry& play : list.plays) {
        out.text += sep;
        sep = ",\n";
        char day[16], clock[16];
        out.text += "{\"date\": \"";
        out.text += output::IsoDayOf(play.played, day);
        out.text += "\", \"time\": ";
        if (list.timeOfDay) {
            out.text += '"';
            out.text += output::ClockOf(play.played, clock);
            out.text += '"';
        } else {
            out.text += "null";
        }
        out.text += ", \"song_id\": ";
        const TSongRecord* song = list.songOf(play);
        if (song) {
            number(song->SongID);
            out.text += ", \"title\": ";
            AppendJsonString1251(out.text, song->Title.view());
            out.text += ", \"performer\": ";
            AppendJsonString1251(out.text, song->Artist.view());
            out.text += ", \"composer\": ";
            AppendJsonString1251(out.text, song->Composer.view());
            out.text += ", \"run_time\": ";
            AppendJsonString1251(out.text, Format_DurationText(3, song->RunTime).view());
        } else {
            const UnknownSongID* unknown = list.unknownOf(play);
            if (unknown->empty)
                out.text += "null";
            else
                number(unknown->id);
            out.text += ", \"title\": null, \"performer\": null, \"composer\": null, \"run_time\": null";
        }
        out.text += ", \"group\": \"";
        out.text += PlayTexts::GroupKey(list.groupOf(play));
        out.text += "\", \"category_id\": ";
        const TCategoryEntry& category = list.categories[play.category];
        number(category.CategoryID);
        out.text += ", \"category\": ";
        AppendJsonString1251(out.text, category.CatName.view());
        out.text += '}';
        if (!out.pass())
            return false;
    }
    out.text += list.plays.empty() ? "]\n" : "\n]\n";
    return out.flush();
}

} // namespace

bool WritePlays(const PlayList& list, PlaysFormat format, const std::function<bool(std::string_view)>& write)
{
    Pieces out(write);
    // PlayTexts is built only for the table and the CSV; any format other than Json or Csv prints
    // the table.
    if (format == PlaysFormat::Json)
        return WriteJson(list, out);
    const PlayTexts texts(list);
    return format == PlaysFormat::Csv ? WriteCsv(list, texts, out) : WriteTable(list, texts, out);
}

} // namespace velt::cli
