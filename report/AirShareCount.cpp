#include "report/AirShareCount.h"

#include "report/Catalogue.h"
#include "report/PlayCount.h"
#include "support/DaySerial.h"
#include "support/Error.h"
#include "support/NativePath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>

namespace velt {

namespace {

// Each counted play's SongID (0 for one that cannot name a song), its day
// within the period and the minute of the day it started, packed as the
// scan meets them: the SongID in the upper 32 bits, the day's offset from
// the period's first day in the next 21 (the periods counted are far
// shorter, kMaxShareDays), the minute (0..1439) in the lowest 11.
class PlayStamps final : public PlayKeeper {
  public:
    PlayStamps(double firstDay, bool windows) : first_(firstDay), windows_(windows) {}

    // A column of days is refused with windows (after the catalogue's
    // errors): the log is then not read.
    bool scans(db::FieldType dateType) override
    {
        daysOnly_ = DaysOnly(dateType);
        return !(daysOnly_ && windows_);
    }
    void play(double value, std::int64_t storedId, bool, std::size_t) override
    {
        const std::int32_t id = storedId > 0 && storedId <= std::numeric_limits<std::int32_t>::max()
                                    ? static_cast<std::int32_t>(storedId)
                                    : 0;
        const double day = std::floor(value);
        // The time of day to the millisecond a Timestamp holds, which the
        // fraction of the day serial carries closely enough to round back.
        const std::int64_t ms = std::clamp<std::int64_t>(
            std::llround((value - day) * static_cast<double>(kMsPerDay)), 0, kMsPerDay - 1);
        anyTime_ = anyTime_ || ms != 0;
        const auto offset = static_cast<std::uint64_t>(day - first_);
        stamps_.push_back(static_cast<std::uint64_t>(static_cast<std::uint32_t>(id)) << 32 | offset << 11 |
                          static_cast<std::uint64_t>(ms / 60'000));
    }
    void restart() override
    {
        stamps_.clear();
        anyTime_ = false;
    }

    const std::vector<std::uint64_t>& stamps() const { return stamps_; }
    // Whether any play was not at midnight.
    bool anyTime() const { return anyTime_; }
    // Whether the log's SongDatePlayed is a column of whole days.
    bool daysOnly() const { return daysOnly_; }

  private:
    // A column of whole days: it holds no time of day.
    static bool DaysOnly(db::FieldType t)
    {
        return t == db::FieldType::Date || t == db::FieldType::Short || t == db::FieldType::Long ||
               t == db::FieldType::AutoInc;
    }

    double first_;
    bool windows_;
    bool daysOnly_ = false;
    std::vector<std::uint64_t> stamps_;
    bool anyTime_ = false;
};

} // namespace

std::optional<AirShares> CountAirShares(const ReportInputs& in, const std::vector<DayWindow>& windows,
                                        const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    if (in.categoryIds.empty())
        return std::nullopt;
    // Refused before anything is read: a period or windows the figures
    // cannot hold.
    AirShareTally tally(in.period, windows);

    // The log is scanned on another thread while the catalogue is read and
    // its groups marked here, as the report does; its error comes after the
    // catalogue's, in the report's order of stages.
    PlayStamps stamps(static_cast<double>(in.period.first), !windows.empty());
    LogScan scan(in, &stamps, cancel);

    // The report's catalogue and groups; no gauge, as this may run beside
    // the window.
    ReportInputs quiet = in;
    quiet.progress = nullptr;
    quiet.whileLogCounts = {};
    ReportResult result;
    std::optional<SongKeys> keys;
    if (!Read_MusFile(quiet, result, {}, &keys))
        return std::nullopt;
    if (cancelled())
        return std::nullopt;
    Prepare_Accociate(quiet, result);
    std::filesystem::path logFile;
    if (!scan.wait(nullptr, logFile))
        return std::nullopt;
    const bool daysOnly = stamps.daysOnly();
    if (!windows.empty() && (daysOnly || (!stamps.stamps().empty() && !stamps.anyTime())))
        throw TableError(Utf8FromPath(logFile) + ": SongDatePlayed carries no time of day (" +
                             (daysOnly ? std::string("a column of days")
                                       : "every play from " + IsoDayText(in.period.first) + " to " +
                                             IsoDayText(in.period.last) + " at midnight") +
                             "), so the plays cannot be counted by windows of the day; leave the windows out",
                         Utf8FromPath(logFile));

    // The report's own look-up of each SongID, and its songs' groups and
    // run times.
    const TSongArray& Songs = result.songs;
    if (!keys)
        keys.emplace(Songs);
    const std::int64_t first = in.period.first;
    for (const std::uint64_t p : stamps.stamps()) {
        const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(p >> 32));
        const std::int64_t day = first + static_cast<std::int64_t>((p >> 11) & 0x1FFFFF);
        const auto minute = static_cast<std::int32_t>(p & 0x7FF);
        const std::int32_t pos = id > 0 ? keys->find(id) : -1;
        if (pos < 0) {
            tally.addUnknown(day, minute);
            continue;
        }
        const TSongRecord& song = Songs[static_cast<std::size_t>(pos)];
        tally.addPlay(day, minute, song.Group, static_cast<std::int64_t>(song.RunTime));
    }
    return std::move(tally).finish();
}

} // namespace velt
