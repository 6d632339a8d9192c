#include "report/Catalogue.h"

#include "db/Paradox.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/NameTable.h"
#include "support/NativePath.h"

#include <algorithm>
#include <limits>
#include <string>

namespace velt {

namespace {

// A 64-bit value read from a table column as a signed 32-bit integer; a value
// that does not fit is an overflow, as the conversion would be.
std::int32_t ToInt32(std::int64_t v, const std::filesystem::path& file, const char* column,
                     std::int64_t songId)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw OverflowError(ErrorKind::SongColumnOverflow, {Utf8FromPath(file), column, songId, v},
                            Utf8FromPath(file));
    return static_cast<std::int32_t>(v);
}

} // namespace

std::int32_t FindSongID(const TSongArray& Songs, std::int32_t ID)
{
    return SearchKeys(
        static_cast<std::int64_t>(Songs.size()),
        [&](std::int64_t i) { return Songs[static_cast<std::size_t>(i)].SongID; }, ID);
}

bool Read_MusFile(const ReportInputs& in, ReportResult& result, const std::function<void()>& songsRead,
                  std::optional<SongKeys>* keysOut, const std::function<void()>& beforeMessage)
{
    TSongArray& Songs = result.songs;
    Songs.clear();

    const std::string folder = Add_PathSlash(in.folder);
    const std::string songTable = folder + "Song.DB";
    const auto songFile = db::FindTableFile(in.folder, "Song.DB");
    if (!songFile) {
        if (beforeMessage)
            beforeMessage();
        MessagesOf(in).warning("Не найдена база песен " + songTable);
        return false;
    }

    {
        const db::Table table = db::Table::open(*songFile);
        const int cId = table.column("SongID");
        const int cTitle = table.column("SongTitle");
        const int cArtist = table.column("SongArtistDisplayText");
        const int cMins = table.column("SongRunTimeMins");
        const int cSecs = table.column("SongRunTimeSecs");

        // The header's count is only a hint (a table left open carries a
        // stale one, a damaged header any value): never reserve more than
        // the file's blocks can hold; the vector grows past it if need be.
        const std::int64_t expected = std::min(table.recordCount(), table.recordCapacity());
        if (expected > 0) {
            Songs.reserve(static_cast<std::size_t>(expected));
        }
        std::string scratch;
        table.scan(
            [&](const db::Row& row) {
                // Filled where it stays; a row that fails leaves no record.
                TSongRecord& rec = Songs.emplace_back();
                struct Unfinished {
                    TSongArray& songs;
                    bool done = false;
                    ~Unfinished()
                    {
                        if (!done)
                            songs.pop_back();
                    }
                } unfinished{Songs};
                const std::int64_t rawId = row.integer(cId);
                rec.SongID = ToInt32(rawId, table.path(), "SongID", rawId);
                rec.Title = row.text(cTitle, scratch);
                rec.Artist = row.text(cArtist, scratch);
                const std::int32_t mins = ToInt32(row.integer(cMins), table.path(), "SongRunTimeMins", rawId);
                const std::int32_t secs = ToInt32(row.integer(cSecs), table.path(), "SongRunTimeSecs", rawId);
                std::int32_t minSecs = 0;
                std::int32_t runTime = 0;
                if (__builtin_mul_overflow(mins, std::int32_t{60}, &minSecs) ||
                    __builtin_add_overflow(minSecs, secs, &runTime))
                    throw OverflowError(ErrorKind::RunTimeOverflow,
                                        {Utf8FromPath(table.path()), rec.SongID, mins, secs},
                                        Utf8FromPath(table.path()));
                rec.RunTime = runTime;
                unfinished.done = true;
            },
            [&] { Songs.clear(); }); // the table changed under us: read it again from the start
    }
    // The reader hands out rows in block order; the catalogue is kept in key
    // order for FindSongID. Equal keys keep their table order.
    const auto byKey = [](const TSongRecord& a, const TSongRecord& b) { return a.SongID < b.SongID; };
    if (!std::is_sorted(Songs.begin(), Songs.end(), byKey))
        std::stable_sort(Songs.begin(), Songs.end(), byKey);
    if (songsRead)
        songsRead();

    const std::string composerTable = folder + "SongComposer.DB";
    const auto composerFile = db::FindTableFile(in.folder, "SongComposer.DB");
    if (!composerFile) {
        if (beforeMessage)
            beforeMessage();
        MessagesOf(in).warning("Не найдена база авторов песен. " + composerTable + ". Пропущено!");
        return true;
    }
    const db::Table table = db::Table::open(*composerFile);
    const int cId = table.column("SongID");
    const int cComposer = table.column("Composer");
    std::optional<SongKeys> made;
    std::optional<SongKeys>& keysHere = keysOut ? *keysOut : made;
    keysHere.emplace(Songs);
    const SongKeys& keys = *keysHere;
    std::string scratch;
    table.scan(
        [&](const db::Row& row) {
            const std::int64_t id = row.integer(cId);
            if (id < std::numeric_limits<std::int32_t>::min() ||
                id > std::numeric_limits<std::int32_t>::max())
                return; // cannot be a catalogue key
            const std::int32_t pos = keys.find(static_cast<std::int32_t>(id));
            if (pos >= 0)
                Songs[static_cast<std::size_t>(pos)].Composer = row.text(cComposer, scratch);
        },
        [&] {
            for (auto& song : Songs)
                song.Composer = Name64();
        });
    return true;
}

Performers Prepare_Accociate(const ReportInputs& in, ReportResult& result)
{
    TSongArray& Songs = result.songs;
    Performers performers;
    // A performer has several songs: the association base is searched once
    // per distinct name during the pass and its answer reused (the base does
    // not change meanwhile). The names point into Songs, which keeps its
    // size here.
    struct Seen {
        std::int16_t group = 0;
        std::uint32_t number = 0;
    };
    NameTable<Seen> seen(Songs.size() / 4);
    TSongRecord* const songs = Songs.data();
    const std::size_t n = Songs.size();
    performers.of.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kFetchAhead < n) {
            __builtin_prefetch(&songs[i + kFetchAhead].Artist);
            __builtin_prefetch(&songs[i + kFetchAhead].Group, 1);
        }
        TSongRecord& song = songs[i];
        const auto [entry, added] = seen.insert(song.Artist.view());
        if (added) {
            entry->group = in.groupOf ? static_cast<std::int16_t>(in.groupOf(song.Artist.view()))
                                      : static_cast<std::int16_t>(kGroupUndefined);
            entry->number = static_cast<std::uint32_t>(seen.size() - 1);
        }
        song.Group = entry->group;
        performers.of[i] = entry->number;
    }
    performers.names.reserve(seen.size());
    performers.groups.reserve(seen.size());
    for (const auto& [name, entry] : seen.entries()) {
        performers.names.push_back(name);
        performers.groups.push_back(entry.group);
    }
    return performers;
}

} // namespace velt
