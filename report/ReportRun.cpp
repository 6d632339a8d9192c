#include "report/ReportRun.h"

#include "db/Paradox.h"
#include "support/DaySerial.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/HugePages.h"
#include "support/NameTable.h"
#include "support/Parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace velt {

namespace {

// The passes over the catalogue read a few bytes of each large record: the
// records this far ahead are asked for early, so that a pass does not wait
// on each one.
constexpr std::size_t kFetchAhead = 8;

} // namespace

namespace {

// Stage captions on the progress window, in run order.
const char* const kStageLoad = "Загрузка базы песен";
const char* const kStageAssociate = "Обработка соответствий";
const char* const kStageCount = "Выполнение работы";
const char* const kStageSort = "Сортировка результатов";
const char* const kStageOutput = "Вывод данных";

// Used when the front end hands over no message or progress sink.
class SilentMessages final : public IMessages {
  public:
    void warning(const std::string&) override {}
    void error(const std::string&) override {}
};

IMessages& MessagesOf(const ReportInputs& in)
{
    static SilentMessages silent;
    return in.messages ? *in.messages : silent;
}

IProgress& ProgressOf(const ReportInputs& in)
{
    static NullProgress none;
    return in.progress ? *in.progress : none;
}

// A 64-bit value read from a table column as a signed 32-bit integer; a value
// that does not fit is an overflow, as the conversion would be.
std::int32_t ToInt32(std::int64_t v, const std::filesystem::path& file, const char* column,
                     std::int64_t songId)
{
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw OverflowError(file.string() + ": column " + column + " of song " + std::to_string(songId) +
                                " holds " + std::to_string(v) + ", which does not fit a 32-bit integer",
                            file.string());
    return static_cast<std::int32_t>(v);
}

bool IsDateLikeColumn(db::FieldType t)
{
    switch (t) {
    case db::FieldType::Date:
    case db::FieldType::Timestamp:
    case db::FieldType::Short:
    case db::FieldType::Long:
    case db::FieldType::AutoInc:
    case db::FieldType::Number:
    case db::FieldType::Money:
        return true;
    default:
        return false;
    }
}

// Most rows of the play log lie outside a report period. For a Timestamp
// column they are told apart on the stored bytes: a Paradox double, read as a
// big-endian unsigned number, orders like the value it holds (NaNs lie beyond
// the infinities). Any stored value below the milliseconds of the day before
// the period's first day, or above those of the second day after its last,
// gives a day outside the period whatever the rounding of the conversion;
// only the rows in between are converted and tested as before, whatever the
// period's length. Off when the period holds day 0, where a stored zero (read
// as day 0) would count.
struct TimestampWindow {
    bool active = false;
    std::uint64_t lo = 0, hi = 0;
    bool mayHold(const char* field) const noexcept
    {
        const std::uint64_t raw = db::StoredTimestampKey(field);
        return raw >= lo && raw <= hi;
    }
};

TimestampWindow TimestampWindowOf(db::FieldType type, double A, double B)
{
    TimestampWindow w;
    if (type != db::FieldType::Timestamp || (A <= 0 && B >= 0))
        return w;
    // Milliseconds since day 0 of the Paradox calendar (1 = 0001-01-01); the
    // bounds are whole numbers far below 2^53, so exact.
    const double loMs = kParadoxMsOfSerialZero + (A - 1) * kMsPerDay;
    const double hiMs = kParadoxMsOfSerialZero + (B + 2) * kMsPerDay;
    if (!(loMs >= 0 && hiMs < 9007199254740992.0))
        return w;
    w.lo = db::TimestampKeyOfMs(loMs);
    w.hi = db::TimestampKeyOfMs(hiMs);
    w.active = true;
    return w;
}

// A record's place in the sort: its position in the array and the first
// bytes of its performer and title, zero-padded, as big-endian numbers, with
// their lengths. Where two prefixes differ they order the records as the
// texts do: the first differing byte is either a byte of both texts, or the
// end of one text (a zero pad) against a byte of the other, which then is
// longer and begins with the shorter one. Where they agree and one text ends
// within its prefix, the lengths decide (the shorter is the beginning of the
// longer, equal lengths are equal texts). Only texts that agree over the
// whole prefix and go on past it are compared in the records.
struct SortKey {
    std::uint64_t artist[3] = {}; // Artist bytes 0-7, 8-15 and 16-23
    std::uint64_t title = 0;      // Title bytes 0-7
    std::uint32_t index = 0;      // the record's position in the array
    std::uint8_t artistLen = 0, titleLen = 0;
};

constexpr std::size_t kArtistPrefix = 24, kTitlePrefix = 8;

std::uint64_t Be64(const unsigned char* p) noexcept
{
    return static_cast<std::uint64_t>(p[0]) << 56 | static_cast<std::uint64_t>(p[1]) << 48 |
           static_cast<std::uint64_t>(p[2]) << 40 | static_cast<std::uint64_t>(p[3]) << 32 |
           static_cast<std::uint64_t>(p[4]) << 24 | static_cast<std::uint64_t>(p[5]) << 16 |
           static_cast<std::uint64_t>(p[6]) << 8 | p[7];
}

SortKey SortKeyOf(const TSongRecord& r, std::uint32_t index)
{
    SortKey k;
    unsigned char bytes[kArtistPrefix + kTitlePrefix] = {};
    const std::string_view artist = r.Artist.view(), title = r.Title.view();
    std::memcpy(bytes, artist.data(), std::min(artist.size(), kArtistPrefix));
    std::memcpy(bytes + kArtistPrefix, title.data(), std::min(title.size(), kTitlePrefix));
    for (std::size_t w = 0; w < 3; ++w)
        k.artist[w] = Be64(bytes + 8 * w);
    k.title = Be64(bytes + kArtistPrefix);
    k.index = index;
    k.artistLen = static_cast<std::uint8_t>(artist.size());
    k.titleLen = static_cast<std::uint8_t>(title.size());
    return k;
}

// NotLess below, once the first 24 bytes of the performers agree.
[[gnu::noinline]] bool NotLessPastArtistPrefix(const SortKey& a, const SortKey& b, const TSongArray& Songs)
{
    if (a.artistLen <= kArtistPrefix || b.artistLen <= kArtistPrefix) {
        if (a.artistLen != b.artistLen)
            return a.artistLen > b.artistLen;
    } else {
        const int c = CompareBytes(Songs[a.index].Artist.view(), Songs[b.index].Artist.view());
        if (c != 0)
            return c > 0;
    }
    // Equal performers: the title decides.
    if (a.title != b.title)
        return a.title > b.title;
    if (a.titleLen <= kTitlePrefix || b.titleLen <= kTitlePrefix)
        return a.titleLen >= b.titleLen;
    return CompareBytes(Songs[a.index].Title.view(), Songs[b.index].Title.view()) >= 0;
}

// Song_NotLess of the records behind two keys: the record a does not sort
// before the record b (Artist, then Title, byte by byte as unsigned
// Windows-1251 codes; a text that is the beginning of another sorts first).
inline bool NotLess(const SortKey& a, const SortKey& b, const TSongArray& Songs)
{
    for (std::size_t w = 0; w < 3; ++w)
        if (a.artist[w] != b.artist[w])
            return a.artist[w] > b.artist[w];
    return NotLessPastArtistPrefix(a, b, Songs);
}

} // namespace

namespace {

// The search of FindSongID over any sequence of keys in ascending order:
// both ends first, then halving.
template <class KeyAt> std::int32_t SearchKeys(std::int64_t count, KeyAt key, std::int32_t ID)
{
    std::int64_t hi = count - 1;
    if (hi < 0)
        return -1;
    if (key(hi) < ID || key(0) > ID)
        return -1;
    if (key(hi) == ID)
        return static_cast<std::int32_t>(hi);
    if (key(0) == ID)
        return 0;
    std::int64_t lo = 0;
    std::int64_t mid = (lo + hi) / 2;
    for (;;) {
        const std::int64_t prev = mid;
        if (key(mid) == ID)
            return static_cast<std::int32_t>(mid);
        if (key(mid) > ID)
            hi = mid;
        else
            lo = mid;
        mid = (lo + hi) / 2;
        if (mid == prev)
            return -1;
    }
}

// The catalogue's keys for the lookups of a pass over a table, each
// answering the position FindSongID would. The keys sit in one compact
// array and are searched as FindSongID searches the records, without
// touching a whole record (and a cache line) per step. Where they are
// distinct and lie close together, as a scheduler numbers its songs, a
// table from key to position answers at once instead: a lookup per counted
// play must not make a long period cost more than its read.
class SongKeys {
  public:
    explicit SongKeys(const TSongArray& Songs) : keys_(Songs.size())
    {
        for (std::size_t i = 0; i < Songs.size(); ++i) {
            if (i + kFetchAhead < Songs.size())
                __builtin_prefetch(&Songs[i + kFetchAhead].SongID);
            keys_[i] = Songs[i].SongID;
        }
        if (keys_.empty())
            return;
        for (std::size_t i = 1; i < keys_.size(); ++i)
            if (keys_[i] == keys_[i - 1])
                return; // which of equal keys the search finds is the search's to say
        const std::int64_t span = static_cast<std::int64_t>(keys_.back()) - keys_.front() + 1;
        if (span > 4 * static_cast<std::int64_t>(keys_.size()) + 4096)
            return;
        base_ = keys_.front();
        positions_.assign(static_cast<std::size_t>(span), -1);
        for (std::size_t i = 0; i < keys_.size(); ++i)
            positions_[static_cast<std::size_t>(static_cast<std::int64_t>(keys_[i]) - base_)] =
                static_cast<std::int32_t>(i);
    }

    std::size_t size() const { return keys_.size(); }

    std::int32_t find(std::int32_t ID) const
    {
        if (!positions_.empty()) {
            const std::uint64_t at = static_cast<std::uint64_t>(static_cast<std::int64_t>(ID) - base_);
            return at < positions_.size() ? positions_[at] : -1;
        }
        return SearchKeys(
            static_cast<std::int64_t>(keys_.size()),
            [&](std::int64_t i) { return keys_[static_cast<std::size_t>(i)]; }, ID);
    }

  private:
    std::vector<std::int32_t> keys_;
    std::int64_t base_ = 0;
    std::vector<std::int32_t> positions_; // by key - base_; empty when the keys are searched
};

std::int32_t FindKey(const SongKeys& keys, std::int32_t ID)
{
    return keys.find(ID);
}

} // namespace

std::int32_t FindSongID(const TSongArray& Songs, std::int32_t ID)
{
    return SearchKeys(
        static_cast<std::int64_t>(Songs.size()),
        [&](std::int64_t i) { return Songs[static_cast<std::size_t>(i)].SongID; }, ID);
}

namespace {

// Read_MusFile, telling songsRead() when the songs are read and in key
// order, before their composers are: from then on the performers and titles
// do not change. beforeMessage() is called before a message is shown.
bool ReadCatalogue(const ReportInputs& in, ReportResult& result, const std::function<void()>& songsRead,
                   std::optional<SongKeys>* keysOut = nullptr,
                   const std::function<void()>& beforeMessage = {})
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
            AdviseHugePages(Songs.data(), Songs.capacity() * sizeof(TSongRecord));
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
                    throw OverflowError(table.path().string() + ": the running time of song " +
                                            std::to_string(rec.SongID) + " (" + std::to_string(mins) +
                                            " min " + std::to_string(secs) +
                                            " s) overflows a 32-bit count of seconds",
                                        table.path().string());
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
            const std::int32_t pos = FindKey(keys, static_cast<std::int32_t>(id));
            if (pos >= 0)
                Songs[static_cast<std::size_t>(pos)].Composer = row.text(cComposer, scratch);
        },
        [&] {
            for (auto& song : Songs)
                song.Composer = Name64();
        });
    return true;
}

} // namespace

bool Read_MusFile(const ReportInputs& in, ReportResult& result)
{
    return ReadCatalogue(in, result, {});
}

namespace {

// The catalogue's performers as group marking met them: each song's
// performer by number (in the order they were first met), and each
// performer's name (a view into the songs) and group. The tally of the
// plays (TallyGroups) sums by these numbers instead of looking the names up
// again.
struct Performers {
    std::vector<std::uint32_t> of; // by song
    std::vector<std::string_view> names;
    std::vector<std::int16_t> groups;
};

// Prepare_Accociate, giving the performers when asked.
void MarkGroups(const ReportInputs& in, ReportResult& result, Performers* performers)
{
    TSongArray& Songs = result.songs;
    if (!in.groupOf && !performers) {
        for (TSongRecord& song : Songs)
            song.Group = static_cast<std::int16_t>(kGroupUndefined);
        return;
    }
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
    if (performers)
        performers->of.resize(n);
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
        if (performers)
            performers->of[i] = entry->number;
    }
    if (performers) {
        performers->names.clear();
        performers->groups.clear();
        performers->names.reserve(seen.size());
        performers->groups.reserve(seen.size());
        for (const auto& [name, entry] : seen.entries()) {
            performers->names.push_back(name);
            performers->groups.push_back(entry.group);
        }
    }
}

} // namespace

void Prepare_Accociate(const ReportInputs& in, ReportResult& result)
{
    MarkGroups(in, result, nullptr);
}

namespace {

// The report period as whole day numbers: A of its first day, B of its
// last. velt::DateError when the period is not valid.
struct ReportDays {
    double A = 0, B = 0;
};

ReportDays ReportDaysOf(const ReportInputs& in)
{
    CheckPeriod(in.period);
    return {static_cast<double>(in.period.first), static_cast<double>(in.period.last)};
}

// The play log SongHistory.DB with the three columns the counting reads.
struct PlayLog {
    db::Table table;
    int cDate = -1, cSong = -1, cCat = -1;
    db::FieldType dateType{};
};

PlayLog OpenPlayLog(const std::string& folder)
{
    const std::string historyTable = Add_PathSlash(folder) + "SongHistory.DB";
    const auto historyFile = db::FindTableFile(folder, "SongHistory.DB");
    if (!historyFile)
        throw TableError(historyTable + ": the play log was not found", historyTable);
    PlayLog log{db::Table::open(*historyFile)};
    const db::Table& table = log.table;
    log.cDate = table.column("SongDatePlayed");
    log.cSong = table.column("SongID");
    log.cCat = table.column("CategoryID");
    log.dateType = table.fields()[static_cast<std::size_t>(log.cDate)].type;
    if (!IsDateLikeColumn(log.dateType))
        throw TableError(table.path().string() + ": column SongDatePlayed is not a date (field type " +
                             std::to_string(static_cast<int>(log.dateType)) + ")",
                         table.path().string());
    return log;
}

// The plays of the period from the ticked categories whose SongID names no
// song of the catalogue. They are few, so a set of their keys costs nothing
// that the scan would notice.
struct UnknownSongs {
    std::int64_t plays = 0;
    std::unordered_set<std::int64_t> ids;
    bool emptyId = false; // a play without a SongID was met
    void add(std::int64_t id, bool empty, std::int64_t count = 1)
    {
        plays += count;
        if (empty)
            emptyId = true;
        else
            ids.insert(id);
    }
    std::int64_t songs() const { return static_cast<std::int64_t>(ids.size()) + (emptyId ? 1 : 0); }
};

// The plays of the period from the ticked categories, tallied by SongID as
// the scan meets them: the log is counted without the catalogue, which is
// looked at once per distinct SongID afterwards (resolve). The keys that
// schedulers give (1 upwards, close together) are counted in an array by
// key; larger ones in a map. Either grows with the SongIDs played, not with
// the plays.
class LogCount {
  public:
    // A play whose SongID (1 to 2^31 - 1) may name a catalogue song.
    void add(std::int32_t id)
    {
        const auto at = static_cast<std::size_t>(id) - 1;
        if (at < dense_.size()) {
            ++dense_[at];
        } else if (at < kDenseKeys) {
            dense_.resize(std::min(kDenseKeys, std::max(at + 1, 2 * dense_.size())));
            ++dense_[at];
        } else {
            ++sparse_[id];
        }
    }
    // Plays whose SongID cannot name a song: 0 or below, beyond 32 bits, empty.
    UnknownSongs notSongs;

    // Each song's plays by catalogue position (keys: the catalogue's keys in
    // order, each answering as FindSongID would), and the plays of SongIDs
    // that are not in the catalogue into unknown.
    std::vector<std::int64_t> resolve(const SongKeys& keys, UnknownSongs& unknown) const
    {
        std::vector<std::int64_t> plays(keys.size(), 0);
        unknown = notSongs;
        const auto place = [&](std::int32_t id, std::int64_t count) {
            const std::int32_t pos = FindKey(keys, id);
            if (pos >= 0)
                plays[static_cast<std::size_t>(pos)] += count;
            else
                unknown.add(id, false, count);
        };
        for (std::size_t at = 0; at < dense_.size(); ++at)
            if (dense_[at] != 0)
                place(static_cast<std::int32_t>(at + 1), dense_[at]);
        for (const auto& [id, count] : sparse_)
            place(id, count);
        return plays;
    }

  private:
    static constexpr std::size_t kDenseKeys = std::size_t{1} << 21;
    std::vector<std::int64_t> dense_;                       // by SongID - 1
    std::unordered_map<std::int32_t, std::int64_t> sparse_; // SongIDs past dense_'s reach
};

// How far a scan of the log has come: rows read, plays of the period met,
// and the rows the header announces (at least 1).
struct ScanPosition {
    std::int64_t scanned = 0;
    std::int64_t n = 0;
    double total = 1;
    double percent() const { return std::min(100.0, static_cast<double>(scanned) / total * 100.0); }
};

// The scan of the play log: the plays of the period from the ticked
// categories into count. tick(position, inPeriod) is called after every row
// (the window's gauge, or a scan on another thread telling how far it has
// come); a scan that starts again (the scheduler wrote to the log while it
// was read) starts again from an empty count. Returns where it ended.
template <class Tick>
ScanPosition CountPlays(const PlayLog& log, const std::vector<std::int32_t>& CategoryFilter, ReportDays days,
                        LogCount& count, Tick&& tick)
{
    const db::Table& table = log.table;
    const int cDate = log.cDate, cSong = log.cSong, cCat = log.cCat;
    const double A = days.A, B = days.B;
    ScanPosition at;
    at.total = static_cast<double>(std::max<std::int64_t>(table.recordCount(), 1));

    const TimestampWindow window = TimestampWindowOf(log.dateType, A, B);

    table.scan(
        [&](const db::Row& row) {
            ++at.scanned;
            // A play counts when its day (the whole part of SongDatePlayed, a time
            // of day dropped) lies in the period. Rows without a date never match.
            // (A NULL reads as 0, so only a 0 needs the NULL test.)
            bool inPeriod = false;
            if (!window.active || window.mayHold(row.raw(cDate).data())) {
                const double value = row.number(cDate);
                const double day = std::floor(value);
                inPeriod = day >= A && day <= B && (value != 0 || !row.isNull(cDate));
            }
            if (inPeriod) {
                const std::int64_t cat = row.integer(cCat);
                bool ticked = false;
                for (std::int32_t key : CategoryFilter)
                    if (key == cat) {
                        ticked = true;
                        break;
                    }
                if (ticked) {
                    const std::int64_t id = row.integer(cSong);
                    if (id > 0 && id <= std::numeric_limits<std::int32_t>::max())
                        count.add(static_cast<std::int32_t>(id));
                    else // a NULL reads as 0; only a 0 needs the NULL test
                        count.notSongs.add(id, id == 0 && row.isNull(cSong));
                }
                ++at.n;
            }
            tick(at, inPeriod);
        },
        [&] {
            // The scheduler wrote to the log while it was read: count again.
            count = LogCount();
            at.scanned = 0;
            at.n = 0;
        });
    return at;
}

// The window's gauge during a scan on the calling thread. It moves once the
// period has shown a play, and shows the share of the log read, which is
// the share of the work done. The window stays responsive through long
// stretches of other days too. Within the period the clock is looked at on
// its first play and every 64th after it: a look at the clock costs more
// than a row, and a year holds twelve months of plays.
struct GaugeTick {
    IProgress& progress;
    void operator()(const ScanPosition& at, bool inPeriod) const
    {
        if (((inPeriod && (at.n & 0x3F) == 1) || (at.scanned & 0xFFF) == 0) && Refresh_Due() && at.n > 0)
            progress.Show_Progress(std::string(), at.percent());
    }
};

// The tally: each song's counted plays added to its PlayCount; a sum past
// 32 bits is an overflow naming the play log.
void AddPlays(TSongArray& Songs, const std::vector<std::int64_t>& plays, const std::filesystem::path& logFile)
{
    for (std::size_t i = 0; i < Songs.size(); ++i) {
        if (plays[i] == 0)
            continue;
        TSongRecord& song = Songs[i];
        const std::int64_t sum = static_cast<std::int64_t>(song.PlayCount) + plays[i];
        if (sum > std::numeric_limits<std::int32_t>::max())
            throw OverflowError(logFile.string() + ": the play count of song " + std::to_string(song.SongID) +
                                    " overflows a 32-bit integer",
                                logFile.string());
        song.PlayCount = static_cast<std::int32_t>(sum);
    }
}

// The scan's plays by the group of their song's performer; those of
// performers who are neither domestic nor foreign are summed per performer
// (a performer's songs are spread over the catalogue; Songs keeps its size
// here, so the names may point into it). With the performers group marking
// met, the sums go by their numbers, and the songs are not read.
void TallyGroups(const TSongArray& Songs, const std::vector<std::int64_t>& plays, PlayTally& tally,
                 const Performers* performers)
{
    tally.unclassified.clear();
    const auto add = [&tally](std::int16_t group, std::int64_t n) {
        if (group == kGroupDomestic)
            tally.domestic += n;
        else if (group == kGroupForeign)
            tally.foreign += n;
        else
            tally.unclassifiedPlays += n;
    };
    if (performers && performers->of.size() == Songs.size()) {
        std::vector<std::int64_t> byPerformer(performers->names.size(), 0);
        for (std::size_t i = 0; i < Songs.size(); ++i) {
            if (plays[i] == 0)
                continue;
            const std::uint32_t p = performers->of[i];
            const std::int16_t group = performers->groups[p];
            add(group, plays[i]);
            if (group != kGroupDomestic && group != kGroupForeign)
                byPerformer[p] += plays[i];
        }
        for (std::size_t p = 0; p < byPerformer.size(); ++p)
            if (byPerformer[p] != 0)
                tally.unclassified.push_back({std::string(performers->names[p]), byPerformer[p]});
    } else {
        NameTable<std::int64_t> byPerformer;
        for (std::size_t i = 0; i < Songs.size(); ++i) {
            if (plays[i] == 0)
                continue;
            const TSongRecord& song = Songs[i];
            add(song.Group, plays[i]);
            if (song.Group != kGroupDomestic && song.Group != kGroupForeign)
                *byPerformer.insert(song.Artist.view()).first += plays[i];
        }
        tally.unclassified.reserve(byPerformer.size());
        for (const auto& [name, n] : byPerformer.entries())
            tally.unclassified.push_back({std::string(name), n});
    }
    // Names are distinct: the order below is the whole order.
    std::sort(tally.unclassified.begin(), tally.unclassified.end(),
              [](const PerformerPlays& a, const PerformerPlays& b) {
                  if (a.plays != b.plays)
                      return a.plays > b.plays;
                  return CompareBytes(a.name, b.name) < 0;
              });
}

// The end of stage 3 once the log is counted: the plays reach their songs'
// PlayCount, and the result gets the period and the tally.
void TakePlays(ReportResult& result, const LogCount& count, const std::filesystem::path& logFile,
               const SongKeys* keys = nullptr, const Performers* performers = nullptr)
{
    TSongArray& Songs = result.songs;
    UnknownSongs unknown;
    std::optional<SongKeys> made;
    if (!keys)
        keys = &made.emplace(Songs);
    const std::vector<std::int64_t> plays = count.resolve(*keys, unknown);
    AddPlays(Songs, plays, logFile);
    TallyGroups(Songs, plays, result.tally, performers);
    result.tally.unknownSongPlays = unknown.plays;
    result.tally.unknownSongs = unknown.songs();
}

// The play log counted on another thread, begun with the run: it needs
// neither the catalogue nor the window, so it is read while the catalogue
// is. It tells how far it has come (every 4,096 rows) for the gauge, which
// the caller moves while it waits in stage 3; its error (the log missing or
// damaged, the period not valid) comes when it is waited for, in stage 3,
// as it would without the second core. A run that ends before stage 3 stops
// it.
class LogScan {
  public:
    explicit LogScan(const ReportInputs& in)
        : task_([this, &in] {
              const ReportDays days = ReportDaysOf(in);
              const PlayLog log = OpenPlayLog(in.folder);
              logFile_ = log.table.path();
              publish(CountPlays(log, in.categoryIds, days, count_, [this](const ScanPosition& at, bool) {
                  if ((at.scanned & 0xFFF) != 0)
                      return;
                  if (stop_.load(std::memory_order_relaxed))
                      throw Stopped();
                  publish(at);
              }));
          })
    {
    }
    ~LogScan() { stop_ = true; } // task_ is joined after this

    // Waits for the count, moving the gauge meanwhile as the scan on the
    // calling thread would: once the period has shown a play, when
    // Refresh_Due answers true (which lets the window through); once more
    // when the scan has ended. Rethrows the scan's error.
    const LogCount& wait(IProgress& progress, std::filesystem::path& logFile)
    {
        for (;;) {
            const bool ended = task_.waitFor(std::chrono::milliseconds(25));
            if (ended)
                task_.wait(); // its error, if any, before the last look at the gauge
            const ScanPosition at = published();
            if (at.n > 0 && Refresh_Due())
                progress.Show_Progress(std::string(), at.percent());
            if (ended)
                break;
        }
        logFile = logFile_;
        return count_;
    }

  private:
    struct Stopped {};
    void publish(const ScanPosition& at)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        at_ = at;
    }
    ScanPosition published()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return at_;
    }

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    ScanPosition at_; // guarded by mutex_
    LogCount count_;  // the task's until it has ended
    std::filesystem::path logFile_;
    BackgroundTask task_; // last: joined first, while the rest still lives
};

} // namespace

void Exec_History(const ReportInputs& in, ReportResult& result)
{
    result.period = in.period;
    result.tally = PlayTally();
    if (in.categoryIds.empty())
        return;
    const ReportDays days = ReportDaysOf(in);
    const PlayLog log = OpenPlayLog(in.folder);
    LogCount count;
    CountPlays(log, in.categoryIds, days, count, GaugeTick{ProgressOf(in)});
    TakePlays(result, count, log.table.path());
}

namespace {

// Thrown out of the scan when the caller no longer wants the count.
struct CountCancelled {};

} // namespace

std::optional<std::vector<PerformerPlays>> CountPerformerPlays(const ReportInputs& in,
                                                               const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    std::vector<PerformerPlays> performers;
    if (in.categoryIds.empty())
        return performers;

    // The run's order of work, so that of two faults the same one is told;
    // no gauge and no messages, as this may run beside the window.
    ReportInputs quiet;
    quiet.folder = in.folder;
    quiet.period = in.period;
    ReportResult result;
    if (!Read_MusFile(quiet, result))
        return performers;
    if (cancelled())
        return std::nullopt;
    TSongArray& Songs = result.songs;
    const ReportDays days = ReportDaysOf(in);
    const PlayLog log = OpenPlayLog(in.folder);

    // The run's own scan of the log and its own look-up of each SongID, so
    // the plays counted here are those the report counts or leaves out.
    LogCount count;
    try {
        CountPlays(log, in.categoryIds, days, count, [&](const ScanPosition& at, bool) {
            if ((at.scanned & 0xFFF) == 0 && cancelled())
                throw CountCancelled{};
        });
    } catch (const CountCancelled&) {
        return std::nullopt;
    }
    UnknownSongs unknown;
    const std::vector<std::int64_t> plays = count.resolve(SongKeys(Songs), unknown);
    // The run's own check of each song's count.
    AddPlays(Songs, plays, log.table.path());

    // Per performer; Songs keeps its size, so the names may point into it.
    NameTable<std::int64_t> byPerformer;
    for (std::size_t i = 0; i < Songs.size(); ++i)
        if (plays[i] != 0)
            *byPerformer.insert(Songs[i].Artist.view()).first += plays[i];
    performers.reserve(byPerformer.size());
    for (const auto& [name, n] : byPerformer.entries())
        performers.push_back({std::string(name), n});
    std::sort(performers.begin(), performers.end(), [](const PerformerPlays& a, const PerformerPlays& b) {
        return CompareBytes(a.name, b.name) < 0;
    });
    return performers;
}

namespace {

// Places the records: position j takes the record that stood at from[j].
// Each cycle of that permutation is followed once, with one record held
// aside, so every record is copied once and no second array is needed. The
// records lie scattered over the array: the one a few steps ahead on the
// cycle is fetched from memory while the current one is copied. A placed
// position is marked by pointing at itself (so the look-ahead stops at a
// cycle's end); from is used up.
void PlaceRecords(TSongArray& Songs, std::vector<std::uint32_t>& from)
{
    constexpr int kAhead = 8;
    const auto prefetch = [&](std::size_t at) {
        const char* p = reinterpret_cast<const char*>(&Songs[at]);
        for (std::size_t b = 0; b < sizeof(TSongRecord); b += 64)
            __builtin_prefetch(p + b);
    };
    const std::size_t N = Songs.size();
    for (std::size_t i = 0; i < N; ++i) {
        if (from[i] == i)
            continue;
        std::size_t ahead = i;
        for (int s = 0; s < kAhead; ++s) {
            ahead = from[ahead];
            prefetch(ahead);
        }
        const TSongRecord held = Songs[i];
        std::size_t j = i;
        for (;;) {
            const std::size_t source = from[j];
            from[j] = static_cast<std::uint32_t>(j);
            if (source == i) {
                Songs[j] = held;
                break;
            }
            ahead = from[ahead];
            prefetch(ahead);
            Songs[j] = Songs[source];
            j = source;
        }
    }
}

// The heap sort of the steps over an array of small keys: each key holds
// the rank of its record's performer and title among all of them (equal
// texts, equal ranks) above the record's position. A parent and child are
// compared on their ranks, which answers as Song_NotLess answers for the
// records, so the exchanges, and the order the twins end in, are the steps'
// own. Keys are moved instead of records; sift moves hold the moving key
// aside and write it once where it stops, which the exchanges of the steps
// come to.
void HeapSortRanked(std::vector<std::uint64_t>& keys)
{
    const std::size_t N = keys.size();
    const auto notLess = [](std::uint64_t a, std::uint64_t b) { return (a >> 32) >= (b >> 32); };
    std::uint64_t spare = 0;
    // Build the heap (positions count from 1), sifting each new element up:
    // while its parent sorts before it, Swap_Songs(p - 1, j - 1).
    for (std::size_t k = 2; k <= N; ++k) {
        std::size_t j = k;
        if (notLess(keys[j / 2 - 1], keys[j - 1]))
            continue;
        spare = keys[k - 1];
        while (j != 1) {
            const std::size_t p = j / 2;
            if (notLess(keys[p - 1], spare))
                break;
            keys[j - 1] = keys[p - 1];
            j = p;
        }
        keys[j - 1] = spare;
    }
    // Take it apart: Swap_Songs(k, 0) puts the greatest record in its final
    // place, then the new first record sifts down: while the greater child
    // (the right one on a tie) does not sort below it, Swap_Songs(c - 1, j - 1).
    for (std::size_t k = N - 1; k >= 1; --k) {
        spare = keys[k];
        keys[k] = keys[0];
        std::size_t j = 1;
        for (;;) {
            std::size_t c = 2 * j;
            if (c > k)
                break;
            if (c < k && notLess(keys[c], keys[c - 1]))
                c = c + 1; // the right child wins a tie
            if (notLess(spare, keys[c - 1]))
                break;
            keys[j - 1] = keys[c - 1];
            j = c;
        }
        keys[j - 1] = spare;
    }
}

// Sorts n keys whose performers' prefixes agree on their first `depth`
// bytes, by the next bytes that tell them apart (a most significant digit
// radix sort, which skips the bytes all of them share); keys with the same
// 24-byte prefix, and small groups, are ordered by less. tmp has room for n.
template <class Less>
void SortByArtistBytes(SortKey* keys, SortKey* tmp, std::size_t n, std::size_t depth, const Less& less)
{
    for (;;) {
        if (n <= 32 || depth >= kArtistPrefix) {
            std::sort(keys, keys + n, less);
            return;
        }
        const std::size_t w = depth / 8;
        const std::uint64_t mask = ~std::uint64_t{0} >> (8 * (depth % 8));
        std::uint64_t differ = 0;
        for (std::size_t i = 1; i < n; ++i)
            differ |= keys[i].artist[w] ^ keys[0].artist[w];
        differ &= mask;
        if (differ != 0) {
            depth = 8 * w + static_cast<std::size_t>(__builtin_clzll(differ)) / 8;
            break;
        }
        depth = 8 * (w + 1);
    }
    const std::size_t w = depth / 8;
    const unsigned shift = 56 - 8 * static_cast<unsigned>(depth % 8);
    std::size_t start[257] = {};
    for (std::size_t i = 0; i < n; ++i)
        ++start[((keys[i].artist[w] >> shift) & 0xFF) + 1];
    for (std::size_t b = 0; b < 256; ++b)
        start[b + 1] += start[b];
    std::size_t next[256];
    std::copy(start, start + 256, next);
    for (std::size_t i = 0; i < n; ++i)
        tmp[next[(keys[i].artist[w] >> shift) & 0xFF]++] = keys[i];
    std::copy(tmp, tmp + n, keys);
    for (std::size_t b = 0; b < 256; ++b)
        if (start[b + 1] - start[b] > 1)
            SortByArtistBytes(keys + start[b], tmp, start[b + 1] - start[b], depth + 1, less);
}

// The keys of the records in ascending order.
std::vector<SortKey> SortedKeys(const TSongArray& Songs)
{
    const std::size_t N = Songs.size();
    std::vector<SortKey> order(N);
    AdviseHugePages(order.data(), N * sizeof(SortKey));
    for (std::size_t i = 0; i < N; ++i) {
        if (i + kFetchAhead < N)
            __builtin_prefetch(&Songs[i + kFetchAhead].Artist);
        order[i] = SortKeyOf(Songs[i], static_cast<std::uint32_t>(i));
    }
    std::vector<SortKey> tmp(N);
    SortByArtistBytes(order.data(), tmp.data(), N, 0,
                      [&Songs](const SortKey& a, const SortKey& b) { return !NotLess(a, b, Songs); });
    return order;
}

// The report order, decided by performers and titles alone: position j of
// the order takes the record now at position from[j]. It reads only Artist
// and Title, so it may be worked out while other fields of the records are
// being written.
std::vector<std::uint32_t> ReportOrderOf(const TSongArray& Songs)
{
    const std::size_t N = Songs.size();
    if (N > std::numeric_limits<std::uint32_t>::max())
        throw RangeError("the catalogue of " + std::to_string(N) + " songs is too large to sort");
    std::vector<std::uint32_t> from(N);
    if (N < 2) {
        for (std::size_t i = 0; i < N; ++i)
            from[i] = static_cast<std::uint32_t>(i);
        return from;
    }

    // The records in report order, by small keys. Where no two records have
    // the same performer and title, that order is the only ascending one and
    // so the one the heap sort of the steps ends in. Where some do, the heap
    // sort decides the order of those twins: it is run, on ranks taken from
    // this order.
    std::vector<SortKey> order = SortedKeys(Songs);
    bool twins = false;
    for (std::size_t k = 1; k < N && !twins; ++k)
        twins = NotLess(order[k - 1], order[k], Songs);

    if (!twins) {
        for (std::size_t j = 0; j < N; ++j)
            from[j] = order[j].index;
        return from;
    }
    std::vector<std::uint64_t> keys(N);
    std::uint64_t rank = 0;
    for (std::size_t k = 0; k < N; ++k) {
        if (k > 0 && !NotLess(order[k - 1], order[k], Songs))
            ++rank; // a greater performer or title
        keys[order[k].index] = rank << 32 | order[k].index;
    }
    order = {};
    HeapSortRanked(keys);
    for (std::size_t j = 0; j < N; ++j)
        from[j] = static_cast<std::uint32_t>(keys[j]);
    return from;
}

} // namespace

void Sort_Result(TSongArray& Songs)
{
    if (Songs.size() < 2)
        return;
    std::vector<std::uint32_t> from = ReportOrderOf(Songs);
    PlaceRecords(Songs, from);
}

std::vector<std::int32_t> TickedCategoryIDs(const ICheckList& list,
                                            const std::vector<TCategoryEntry>& categories)
{
    std::vector<std::int32_t> ids;
    const int n = list.count();
    for (int i = 0; i < n; ++i) {
        if (!list.isChecked(i))
            continue;
        if (static_cast<std::size_t>(i) >= categories.size())
            throw Error("The category list holds more items (" + std::to_string(n) +
                        ") than categories were read (" + std::to_string(categories.size()) + ").");
        ids.push_back(categories[static_cast<std::size_t>(i)].CategoryID);
    }
    return ids;
}

std::optional<ReportResult> Exec_Calculate(const ReportInputs& in, const ReportOutputStage& outToExcel)
{
    IProgress& progress = ProgressOf(in);
    // Closes the progress window however the run ends.
    struct Guard {
        IProgress& progress;
        ~Guard()
        {
            try {
                progress.Show_Progress(std::string(), -1);
            } catch (...) {
                // closing the window must not replace the run's own error
            }
        }
    } guard{progress};

    if (in.categoryIds.empty()) {
        if (in.whileLogCounts)
            in.whileLogCounts();
        MessagesOf(in).warning("Нет разрешенных категорий!");
        return std::nullopt;
    }

    ReportResult result;
    progress.Show_Progress(kStageLoad, 0);
    // Both cores: the play log needs neither the catalogue nor the window,
    // so it is counted on another thread from the start, by SongID, while
    // the catalogue is read and the groups marked here; stage 3 waits for
    // it, moving the gauge, and takes its plays. The report order depends
    // on performers and titles alone, which nothing changes once the songs
    // are read: it is worked out on a third thread from then on, and the
    // records placed in stage 4 (the composers, stages 2 and 3 write only
    // Composer, Group and PlayCount). The front end's preparation is made
    // on a thread of its own beside them; the run waits for it before its
    // first message or error and before the groups are marked, so that its
    // error comes first. Whatever the scheduling, an error comes at the
    // stage that meets it without the other threads, in the order of the
    // stages, and the result is the same.
    LogScan logScan(in);
    std::unique_ptr<BackgroundTask> preparing;
    if (in.whileLogCounts)
        preparing = std::make_unique<BackgroundTask>(in.whileLogCounts);
    const auto prepared = [&preparing] { // its error once, the first time
        if (const std::unique_ptr<BackgroundTask> task = std::move(preparing))
            task->wait();
    };
    std::vector<std::uint32_t> order;
    std::optional<BackgroundTask> ordering;
    std::optional<SongKeys> keys; // the catalogue's keys, as its reading found them
    bool read = false;
    try {
        read = ReadCatalogue(
            in, result,
            [&] {
                ordering.emplace(
                    [&order, &songs = std::as_const(result.songs)] { order = ReportOrderOf(songs); });
            },
            &keys, prepared);
    } catch (...) {
        prepared(); // its error, if any, comes first
        throw;
    }
    prepared();
    if (!read)
        return std::nullopt;
    progress.Show_Progress(kStageAssociate, 0);
    Performers performers;
    MarkGroups(in, result, &performers);
    progress.Show_Progress(kStageCount, 0);
    result.period = in.period;
    std::filesystem::path logFile;
    const LogCount& plays = logScan.wait(progress, logFile);
    TakePlays(result, plays, logFile, keys ? &*keys : nullptr, &performers);
    progress.Show_Progress(kStageSort, 0);
    ordering->wait();
    if (result.songs.size() >= 2)
        PlaceRecords(result.songs, order);
    progress.Show_Progress(kStageOutput, 0);
    if (outToExcel)
        outToExcel(result);
    return result;
}

} // namespace velt
