#include "report/PlayCount.h"

#include "support/DaySerial.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace velt {

namespace {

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

// What a scan tells a keeper: nothing for a count alone (the run's, the
// plays per performer), each play for one that keeps more.
struct NoKeeper {
    static constexpr bool kKeeps = false;
    void play(double, std::int64_t, bool, std::size_t) const noexcept {}
    void restart() const noexcept {}
};
struct ToKeeper {
    static constexpr bool kKeeps = true;
    PlayKeeper& keeper;
    void play(double value, std::int64_t id, bool empty, std::size_t category) const
    {
        keeper.play(value, id, empty, category);
    }
    void restart() const { keeper.restart(); }
};

// The scan of the play log: the plays of the period from the ticked
// categories into count, each also told to keep. tick(position) is called
// after every row; a scan that starts again (the scheduler wrote to the log
// while it was read) starts again from an empty count. Returns where it
// ended. The period must be valid (CheckPeriod). Kept here, beside its one
// user (LogScan), so that each of its forms is compiled into one loop.
template <class Tick, class Keep>
ScanPosition CountPlays(const PlayLog& log, const std::vector<std::int32_t>& CategoryFilter,
                        const Period& period, LogCount& count, Tick&& tick, const Keep& keep)
{
    const db::Table& table = log.table;
    const int cDate = log.cDate, cSong = log.cSong, cCat = log.cCat;
    const double A = static_cast<double>(period.first), B = static_cast<double>(period.last);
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
                    if constexpr (Keep::kKeeps)
                        keep.play(value, id, !songId && id == 0 && row.isNull(cSong), k);
                }
                ++at.n;
            }
            tick(at);
        },
        [&] {
            // The scheduler wrote to the log while it was read: count again.
            count = LogCount();
            keep.restart();
            at.scanned = 0;
            at.n = 0;
        });
    return at;
}

} // namespace

PlayLog OpenPlayLog(const std::string& folder)
{
    const std::string historyTable = Add_PathSlash(folder) + "SongHistory.DB";
    const auto historyFile = db::FindTableFile(folder, "SongHistory.DB");
    if (!historyFile)
        throw TableError(ErrorKind::PlayLogMissing, {historyTable}, historyTable);
    PlayLog log{db::Table::open(*historyFile)};
    const db::Table& table = log.table;
    log.cDate = table.column("SongDatePlayed");
    log.cSong = table.column("SongID");
    log.cCat = table.column("CategoryID");
    log.dateType = table.fields()[static_cast<std::size_t>(log.cDate)].type;
    if (!IsDateLikeColumn(log.dateType))
        throw TableError(ErrorKind::PlayLogDateColumn,
                         {Utf8FromPath(table.path()), static_cast<int>(log.dateType)},
                         Utf8FromPath(table.path()));
    return log;
}

std::vector<std::int64_t> LogCount::resolve(const SongKeys& keys, UnknownSongs& unknown) const
{
    std::vector<std::int64_t> plays(keys.size(), 0);
    unknown = notSongs;
    const auto place = [&](std::int32_t id, std::int64_t count) {
        const std::int32_t pos = keys.find(id);
        if (pos >= 0)
            plays[static_cast<std::size_t>(pos)] += count;
        else
            unknown.add(id, count);
    };
    for (std::size_t at = 0; at < dense_.size(); ++at)
        if (dense_[at] != 0)
            place(static_cast<std::int32_t>(at + 1), dense_[at]);
    for (const auto& [id, count] : sparse_)
        place(id, count);
    return plays;
}

void AddPlays(TSongArray& Songs, const std::vector<std::int64_t>& plays, const std::filesystem::path& logFile)
{
    for (std::size_t i = 0; i < Songs.size(); ++i) {
        if (plays[i] == 0)
            continue;
        TSongRecord& song = Songs[i];
        const std::int64_t sum = static_cast<std::int64_t>(song.PlayCount) + plays[i];
        if (sum > std::numeric_limits<std::int32_t>::max())
            throw OverflowError(ErrorKind::PlayCountOverflow, {Utf8FromPath(logFile), song.SongID},
                                Utf8FromPath(logFile));
        song.PlayCount = static_cast<std::int32_t>(sum);
    }
}

void TallyGroups(const std::vector<std::int64_t>& plays, PlayTally& tally, const Performers& performers)
{
    tally.unclassified.clear();
    std::vector<std::int64_t> byPerformer(performers.names.size(), 0);
    for (std::size_t i = 0; i < plays.size(); ++i) {
        if (plays[i] == 0)
            continue;
        const std::uint32_t p = performers.of[i];
        const std::int16_t group = performers.groups[p];
        if (group == kGroupDomestic) {
            tally.domestic += plays[i];
        } else if (group == kGroupForeign) {
            tally.foreign += plays[i];
        } else {
            tally.unclassifiedPlays += plays[i];
            byPerformer[p] += plays[i];
        }
    }
    for (std::size_t p = 0; p < byPerformer.size(); ++p)
        if (byPerformer[p] != 0)
            tally.unclassified.push_back({std::string(performers.names[p]), byPerformer[p]});
    // Names are distinct: the order below is the whole order.
    std::sort(tally.unclassified.begin(), tally.unclassified.end(),
              [](const PerformerPlays& a, const PerformerPlays& b) {
                  if (a.plays != b.plays)
                      return a.plays > b.plays;
                  return CompareBytes(a.name, b.name) < 0;
              });
}

void TakePlays(ReportResult& result, const LogCount& count, const std::filesystem::path& logFile,
               const SongKeys& keys, const Performers& performers)
{
    UnknownSongs unknown;
    const std::vector<std::int64_t> plays = count.resolve(keys, unknown);
    AddPlays(result.songs, plays, logFile);
    TallyGroups(plays, result.tally, performers);
    result.tally.unknownSongPlays = unknown.plays;
    result.tally.unknownSongs = unknown.songs();
}

LogScan::LogScan(const ReportInputs& in, PlayKeeper* keeper, const std::atomic<bool>* cancel)
    : cancel_(cancel), task_([this, &in, keeper] {
          CheckPeriod(in.period);
          const PlayLog log = OpenPlayLog(in.folder);
          logFile_ = log.table.path();
          dateType_ = log.dateType;
          if (keeper && !keeper->scans(log.dateType))
              return;
          const auto tick = [this](const ScanPosition& at) {
              if ((at.scanned & 0xFFF) != 0)
                  return;
              if (stop_.load(std::memory_order_relaxed))
                  throw Stopped();
              if (cancel_ && cancel_->load(std::memory_order_relaxed)) {
                  cancelled_ = true;
                  throw Stopped();
              }
              publish(at);
          };
          if (keeper)
              publish(CountPlays(log, in.categoryIds, in.period, count_, tick, ToKeeper{*keeper}));
          else
              publish(CountPlays(log, in.categoryIds, in.period, count_, tick, NoKeeper()));
      })
{
}

const LogCount* LogScan::wait(IProgress* progress, std::filesystem::path& logFile)
{
    for (;;) {
        const bool ended = task_.waitFor(std::chrono::milliseconds(25));
        if (ended) {
            try {
                task_.wait(); // its error, if any, before the last look at the gauge
            } catch (const Stopped&) {
                if (cancelled_)
                    return nullptr;
                throw;
            }
        }
        const ScanPosition at = published();
        if (progress && at.n > 0 && Refresh_Due())
            progress->Show_Progress(std::string(), at.percent());
        if (ended)
            break;
    }
    logFile = logFile_;
    return &count_;
}

bool Exec_History(const ReportInputs& in, ReportResult& result, LogScan& scan, const SongKeys& keys,
                  const Performers& performers)
{
    result.period = in.period;
    result.tally = PlayTally();
    std::filesystem::path logFile;
    const LogCount* plays = scan.wait(in.progress, logFile);
    if (!plays)
        return false;
    TakePlays(result, *plays, logFile, keys, performers);
    return true;
}

std::optional<std::vector<PerformerPlays>> CountPerformerPlays(const ReportInputs& in,
                                                               const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (in.categoryIds.empty())
        return std::vector<PerformerPlays>();

    // The run's stages 1 to 3 over the same tables, period and categories,
    // so that of two faults the same one is told; no groups, so that every
    // performer's plays are summed as the run sums those of the undefined
    // ones; no gauge and no messages, as this may run beside the window.
    ReportInputs quiet;
    quiet.folder = in.folder;
    quiet.period = in.period;
    quiet.categoryIds = in.categoryIds;
    LogScan scan(quiet, nullptr, cancel);
    ReportResult result;
    std::optional<SongKeys> keys;
    if (!Read_MusFile(quiet, result, {}, &keys))
        return std::vector<PerformerPlays>();
    if (cancelled())
        return std::nullopt;
    const Performers performers = Prepare_Accociate(quiet, result);
    if (!keys) // no composers were read
        keys.emplace(result.songs);
    if (!Exec_History(quiet, result, scan, *keys, performers))
        return std::nullopt;
    std::vector<PerformerPlays> plays = std::move(result.tally.unclassified);
    std::sort(plays.begin(), plays.end(), [](const PerformerPlays& a, const PerformerPlays& b) {
        return CompareBytes(a.name, b.name) < 0;
    });
    return plays;
}

} // namespace velt
