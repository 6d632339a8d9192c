#include "report/PlayList.h"

#include <algorithm>
#include <cmath>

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

} // namespace velt
