#pragma once
// The play counting of a run: one pass over the play log SongHistory.DB for
// the period's plays from the ticked categories, counted by SongID (into a
// LogCount) on a thread of its own beside the catalogue (LogScan), then
// taken to the catalogue's songs and tallied by group (TakePlays), waited
// for in stage 3 (Exec_History). Every count of plays goes this way: the
// plays per performer (CountPerformerPlays), the share figures and the play
// list (which keep more of each play, PlayKeeper).
#include "report/Catalogue.h"
#include "report/ReportTypes.h"

#include "db/Paradox.h"
#include "support/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velt {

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

// What a scan keeps of each play it counts besides its count, for those
// who ask (the share figures keep each play's day and time, the play list
// each play). Called on the scan's thread.
class PlayKeeper {
  public:
    virtual ~PlayKeeper() = default;
    // Told the type of the log's SongDatePlayed before the scan; false
    // leaves the log unscanned (its count empty), for a keeper that refuses
    // such a log once the catalogue's errors have had their turn.
    virtual bool scans(db::FieldType dateType) = 0;
    // A counted play: its SongDatePlayed, its SongID as stored (0 when
    // empty), whether that is empty, and its category's place among the
    // ticked ones (ReportInputs::categoryIds).
    virtual void play(double value, std::int64_t id, bool empty, std::size_t category) = 0;
    // The scan starts again (the scheduler wrote to the log while it was
    // read): what was kept goes.
    virtual void restart() = 0;
};

// The tally: each song's counted plays added to its PlayCount; a sum past
// 32 bits is an overflow naming the play log.
void AddPlays(TSongArray& Songs, const std::vector<std::int64_t>& plays,
              const std::filesystem::path& logFile);

// The scan's plays (by catalogue position) added to the tally by the group
// of their song's performer; those of performers who are neither domestic
// nor foreign are summed per performer, by the numbers group marking gave
// them (Prepare_Accociate), without reading the songs.
void TallyGroups(const std::vector<std::int64_t>& plays, PlayTally& tally, const Performers& performers);

// The end of stage 3 once the log is counted: the plays reach their songs'
// PlayCount (keys: the catalogue's), and the tally gets them by group.
void TakePlays(ReportResult& result, const LogCount& count, const std::filesystem::path& logFile,
               const SongKeys& keys, const Performers& performers);

// The play log counted on another thread: it needs neither the catalogue
// nor the window, so the run begins it first and reads the catalogue
// meanwhile. The period is checked here (CheckPeriod), once, and goes as it
// is to the counting loop. It tells how far it has come (every 4,096 rows)
// for the gauge, which the caller moves while it waits in stage 3; its
// error (the log missing or damaged, the period not valid) comes when it is
// waited for, in stage 3, as it would without the second core. Destroying
// it stops the scan. in, keeper and cancel must outlive it.
class LogScan {
  public:
    // keeper, when given, is told each counted play; cancel, when given, is
    // looked at every 4,096 rows, and once it is set the scan stops.
    explicit LogScan(const ReportInputs& in, PlayKeeper* keeper = nullptr,
                     const std::atomic<bool>* cancel = nullptr);
    ~LogScan() { stop_ = true; } // task_ is joined after this

    // Waits for the count, moving the gauge of progress (when given)
    // meanwhile: once the period has shown a play, whenever Refresh_Due
    // answers true; once more when the scan has ended. Rethrows the scan's
    // error. Nothing when the scan was cancelled. logFile: the play log's
    // path.
    const LogCount* wait(IProgress* progress, std::filesystem::path& logFile);
    // The type of the log's SongDatePlayed, once waited for.
    db::FieldType dateType() const { return dateType_; }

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
    const std::atomic<bool>* cancel_ = nullptr;
    bool cancelled_ = false; // the task's until it has ended
    std::mutex mutex_;
    ScanPosition at_; // guarded by mutex_
    LogCount count_;  // the task's until it has ended
    std::filesystem::path logFile_;
    db::FieldType dateType_{};
    BackgroundTask task_; // last: joined first, while the rest still lives
};

// Stage 3: the period's plays from the ticked categories, counted by scan
// (begun over the same inputs), into each song's PlayCount, and
// result.period and result.tally (keys: the catalogue's, performers:
// stage 2's). The scan's errors come here: velt::DateError when in.period
// is not valid (CheckPeriod), the play log's TableError. False, with
// nothing taken, when the scan was cancelled.
bool Exec_History(const ReportInputs& in, ReportResult& result, LogScan& scan, const SongKeys& keys,
                  const Performers& performers);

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
