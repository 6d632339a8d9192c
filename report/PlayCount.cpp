#include "report/PlayCount.h"

#include "support/DaySerial.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/NameTable.h"

#include <algorithm>
#include <string>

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

} // namespace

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

ReportDays ReportDaysOf(const ReportInputs& in)
{
    CheckPeriod(in.period);
    return {static_cast<double>(in.period.first), static_cast<double>(in.period.last)};
}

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
                         {table.path().string(), static_cast<int>(log.dateType)}, table.path().string());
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
            throw OverflowError(ErrorKind::PlayCountOverflow, {logFile.string(), song.SongID},
                                logFile.string());
        song.PlayCount = static_cast<std::int32_t>(sum);
    }
}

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

void TakePlays(ReportResult& result, const LogCount& count, const std::filesystem::path& logFile,
               const SongKeys* keys, const Performers* performers)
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

} // namespace velt
