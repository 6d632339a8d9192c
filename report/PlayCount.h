#pragma once
// The play counting of a run: one pass over the play log SongHistory.DB for
// the period's plays from the ticked categories, counted by SongID
// (CountPlays into a LogCount), then taken to the catalogue's songs and
// tallied by group (TakePlays); the pass on a thread of its own beside the
// catalogue (LogScan); stage 3 (Exec_History) and the plays per performer
// (CountPerformerPlays) by the same rules.
#include "report/Catalogue.h"
#include "report/ReportTypes.h"

#include "db/Paradox.h"
#include "support/Engine.h"
#include "support/Parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velt {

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

TimestampWindow TimestampWindowOf(db::FieldType type, double A, double B);

// The report period as whole day numbers: A of its first day, B of its
// last. velt::DateError when the period is not valid.
struct ReportDays {
    double A = 0, B = 0;
};

ReportDays ReportDaysOf(const ReportInputs& in);

// The play log SongHistory.DB with the three columns the counting reads.
struct PlayLog {
    db::Table table;
    int cDate = -1, cSong = -1, cCat = -1;
    db::FieldType dateType{};
};

// Opens the play log of the folder; velt::TableError when it is missing or
// its SongDatePlayed is not a date.
PlayLog OpenPlayLog(const std::string& folder);

// The plays of the period from the ticked categories whose SongID names no
// song of the catalogue, and how many distinct SongIDs they have. A play
// without a SongID counts as SongID 0: neither names a song, and the two
// together are one song left out, not two. They are few, so a set of their
// keys costs nothing that the scan would notice.
struct UnknownSongs {
    std::int64_t plays = 0;
    std::unordered_set<std::int64_t> ids;
    void add(std::int64_t id, std::int64_t count = 1)
    {
        plays += count;
        ids.insert(id);
    }
    std::int64_t songs() const { return static_cast<std::int64_t>(ids.size()); }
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
    std::vector<std::int64_t> resolve(const SongKeys& keys, UnknownSongs& unknown) const;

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

// What a scan tells about each play it counts besides its count: nothing,
// unless a caller asks (the share figures keep each play's day and time).
// play(value, id) gets the play's SongDatePlayed and its SongID, 0 for one
// that cannot name a song; restart() when the scan starts again. A hook
// whose play takes (value, SongID as stored, whether it is empty, the
// category's place in CategoryFilter) is given those instead (the play list).
struct NoPlayHook {
    void play(double, std::int32_t) const noexcept {}
    void restart() const noexcept {}
};

// The scan of the play log: the plays of the period from the ticked
// categories into count. tick(position, inPeriod) is called after every row
// (the window's gauge, or a scan on another thread telling how far it has
// come); a scan that starts again (the scheduler wrote to the log while it
// was read) starts again from an empty count. Each counted play is also
// told to onPlay (NoPlayHook). Returns where it ended.
template <class Tick, class OnPlay = const NoPlayHook&>
ScanPosition CountPlays(const PlayLog& log, const std::vector<std::int32_t>& CategoryFilter, ReportDays days,
                        LogCount& count, Tick&& tick, OnPlay&& onPlay = NoPlayHook())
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
            double value = 0;
            if (!window.active || window.mayHold(row.raw(cDate).data())) {
                value = row.number(cDate);
                const double day = std::floor(value);
                inPeriod = day >= A && day <= B && (value != 0 || !row.isNull(cDate));
            }
            if (inPeriod) {
                const std::int64_t cat = row.integer(cCat);
                bool ticked = false;
                std::size_t k = 0;
                for (; k < CategoryFilter.size(); ++k)
                    if (CategoryFilter[k] == cat) {
                        ticked = true;
                        break;
                    }
                if (ticked) {
                    const std::int64_t id = row.integer(cSong);
                    const bool songId = id > 0 && id <= std::numeric_limits<std::int32_t>::max();
                    if (songId)
                        count.add(static_cast<std::int32_t>(id));
                    else // a NULL reads as 0, which is how it counts
                        count.notSongs.add(id);
                    // The play list asks for more of each play: its whole
                    // SongID, whether that is empty, and its category's
                    // place in CategoryFilter.
                    if constexpr (requires { onPlay.play(value, id, false, k); })
                        onPlay.play(value, id, !songId && id == 0 && row.isNull(cSong), k);
                    else
                        onPlay.play(value, songId ? static_cast<std::int32_t>(id) : 0);
                }
                ++at.n;
            }
            tick(at, inPeriod);
        },
        [&] {
            // The scheduler wrote to the log while it was read: count again.
            count = LogCount();
            onPlay.restart();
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
void AddPlays(TSongArray& Songs, const std::vector<std::int64_t>& plays,
              const std::filesystem::path& logFile);

// The scan's plays by the group of their song's performer; those of
// performers who are neither domestic nor foreign are summed per performer
// (a performer's songs are spread over the catalogue; Songs keeps its size
// here, so the names may point into it). With the performers group marking
// met, the sums go by their numbers, and the songs are not read.
void TallyGroups(const TSongArray& Songs, const std::vector<std::int64_t>& plays, PlayTally& tally,
                 const Performers* performers);

// The end of stage 3 once the log is counted: the plays reach their songs'
// PlayCount, and the result gets the period and the tally.
void TakePlays(ReportResult& result, const LogCount& count, const std::filesystem::path& logFile,
               const SongKeys* keys = nullptr, const Performers* performers = nullptr);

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

// Stage 3: the period's plays from the ticked categories, into each song's
// PlayCount, and result.period and result.tally. velt::DateError when
// in.period is not valid (CheckPeriod).
void Exec_History(const ReportInputs& in, ReportResult& result);

// The plays of each performer in the period from the ticked categories, as
// a report run over the same inputs counts them: its catalogue, period,
// category and song rules, and its errors (a damaged table, an invalid
// period, an overflow) with the same messages. A performer is the Artist of
// the catalogue's songs (cut to 64 characters, as the performer lists hold
// it) and its plays are those of all its songs, whatever its group; so the
// performers of any group but 0 and 1 are exactly the run's
// tally.unclassified, with the same plays. Only performers with plays, in
// the byte order of their names (CompareBytes). None when no category is
// ticked or Song.DB is missing.
//
// Shows nothing (in.messages, in.progress and in.groupOf are not used) and
// lets no window events through, so it may run on any thread. Nothing is
// returned once *cancel is seen set (between the tables and every few
// thousand rows of the play log).
std::optional<std::vector<PerformerPlays>> CountPerformerPlays(const ReportInputs& in,
                                                               const std::atomic<bool>* cancel = nullptr);

} // namespace velt
