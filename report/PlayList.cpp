#include "report/PlayList.h"

#include "report/Catalogue.h"
#include "report/PlayCount.h"
#include "report/ReportRun.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace velt {

PlayGroup PlayGroupOf(int group)
{
    if (group == kGroupDomestic)
        return PlayGroup::Domestic;
    if (group == kGroupForeign)
        return PlayGroup::Foreign;
    return PlayGroup::Undefined;
}

PlayGroup PlayList::groupOf(const PlayEntry& play) const
{
    const TSongRecord* song = songOf(play);
    return song ? PlayGroupOf(song->Group) : PlayGroup::Unknown;
}

void OrderPlays(std::vector<PlayEntry>& plays)
{
    const auto earlier = [](const PlayEntry& a, const PlayEntry& b) { return a.played < b.played; };
    // A scheduler writes its log as it plays: mostly in order already.
    if (!std::is_sorted(plays.begin(), plays.end(), earlier))
        std::stable_sort(plays.begin(), plays.end(), earlier);
}

int SecondOfDay(double played)
{
    const double fraction = played - std::floor(played);
    long long ms = std::llround(fraction * 86'400'000.0);
    ms = std::clamp(ms, 0LL, 86'399'999LL);
    return static_cast<int>(ms / 1000);
}

namespace {

// The plays of the list as the scan meets them: each SongID looked up as
// the report looks it up, a play of any group not asked for left out.
class ListedPlays final : public PlayKeeper {
  public:
    ListedPlays(const TSongArray& songs, const SongKeys& keys, const PlayGroups& groups)
        : songs_(songs), keys_(keys), groups_(groups)
    {
    }

    bool scans(db::FieldType) override { return true; }
    void play(double played, std::int64_t id, bool empty, std::size_t category) override
    {
        PlayEntry e;
        e.played = played;
        e.category = static_cast<std::uint32_t>(category);
        const std::int32_t pos = id > 0 && id <= std::numeric_limits<std::int32_t>::max()
                                     ? keys_.find(static_cast<std::int32_t>(id))
                                     : -1;
        if (pos >= 0) {
            if (!groups_[static_cast<std::size_t>(PlayGroupOf(songs_[static_cast<std::size_t>(pos)].Group))])
                return;
            e.song = pos;
        } else {
            if (!groups_[static_cast<std::size_t>(PlayGroup::Unknown)])
                return;
            e.song = unknownAt(id, empty);
        }
        plays.push_back(e);
    }
    void restart() override
    {
        plays.clear();
        unknown.clear();
        unknownIndex_.clear();
    }

    std::vector<PlayEntry> plays;
    std::vector<UnknownSongID> unknown;

  private:
    // -1 - the SongID's place among the unknown ones (an empty one is one of them).
    std::int32_t unknownAt(std::int64_t id, bool empty)
    {
        const auto [it, added] = unknownIndex_.try_emplace(empty ? kEmptyKey : id, 0);
        if (added) {
            it->second = -1 - static_cast<std::int32_t>(unknown.size());
            unknown.push_back({empty ? 0 : id, empty});
        }
        return it->second;
    }
    // No SongID of a table is this: Long and Short fields cannot hold it.
    static constexpr std::int64_t kEmptyKey = std::numeric_limits<std::int64_t>::min();

    const TSongArray& songs_;
    const SongKeys& keys_;
    const PlayGroups& groups_;
    std::unordered_map<std::int64_t, std::int32_t> unknownIndex_;
};

// Stage captions as the run shows them.
const char* const kStageLoad = "Загрузка базы песен";
const char* const kStageAssociate = "Обработка соответствий";
const char* const kStageCount = "Выполнение работы";
const char* const kStageSort = "Сортировка результатов";

} // namespace

std::optional<PlayList> ListPlays(const ReportInputs& in, const std::vector<TCategoryEntry>& categories,
                                  const PlayGroups& groups)
{
    IProgress& progress = ProgressOf(in);
    if (in.whileLogCounts)
        in.whileLogCounts();
    if (in.categoryIds.empty()) {
        MessagesOf(in).warning("Нет разрешенных категорий!");
        return std::nullopt;
    }
    PlayList list;
    list.period = in.period;
    for (const std::int32_t id : in.categoryIds) {
        TCategoryEntry entry;
        entry.CategoryID = id;
        for (const TCategoryEntry& c : categories)
            if (c.CategoryID == id) {
                entry = c;
                break;
            }
        list.categories.push_back(entry);
    }

    // The run's stages 1 to 3 one after the other, with its own reading of
    // the catalogue, marking of groups, scan of the log and look-ups; the
    // scan, which looks each play's song up as it meets it, begins once the
    // catalogue's keys are known.
    progress.Show_Progress(kStageLoad, 0);
    ReportResult result;
    std::optional<SongKeys> keys;
    if (!Read_MusFile(in, result, {}, &keys))
        return std::nullopt;
    if (!keys)
        keys.emplace(result.songs); // no composer table: the keys are made here
    progress.Show_Progress(kStageAssociate, 0);
    const Performers performers = Prepare_Accociate(in, result);
    progress.Show_Progress(kStageCount, 0);
    ListedPlays listed(result.songs, *keys, groups);
    LogScan scan(in, &listed);
    // Each song's PlayCount as the report's: the same count, the same check.
    Exec_History(in, result, scan, *keys, performers);
    const db::FieldType dateType = scan.dateType();
    list.timeOfDay = dateType == db::FieldType::Timestamp || dateType == db::FieldType::Number ||
                     dateType == db::FieldType::Money;
    progress.Show_Progress(kStageSort, 0);
    list.songs = std::move(result.songs);
    list.plays = std::move(listed.plays);
    list.unknown = std::move(listed.unknown);
    OrderPlays(list.plays);
    return list;
}

} // namespace velt
