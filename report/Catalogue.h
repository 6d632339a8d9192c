#pragma once
// The song catalogue of a run: Song.DB read into the songs in key order with
// their composers (Read_MusFile), the look-up of a song by its SongID
// (FindSongID, SongKeys), and each song's group from the association base
// (Prepare_Accociate).
#include "report/ReportTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace velt {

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

// Position of the song with this SongID while Songs is in key order, or -1.
std::int32_t FindSongID(const TSongArray& Songs, std::int32_t ID);

// Stage 1: the song catalogue in ascending SongID with composers attached;
// result.songs is replaced. False (after its warning) when Song.DB is
// missing. songsRead(), when given, is told when the songs are read and in
// key order, before their composers are: from then on the performers and
// titles do not change. beforeMessage(), when given, is called before a
// message is shown. The catalogue's keys, as the composers' pass found them,
// go to *keysOut when given (left empty without SongComposer.DB).
bool Read_MusFile(const ReportInputs& in, ReportResult& result, const std::function<void()>& songsRead = {},
                  std::optional<SongKeys>* keysOut = nullptr,
                  const std::function<void()>& beforeMessage = {});

// The catalogue's performers as group marking met them: each song's
// performer by number (in the order they were first met), and each
// performer's name (a view into the songs, valid while they keep their
// size) and group. The tally of the plays (TallyGroups) sums by these
// numbers instead of looking the names up again.
struct Performers {
    std::vector<std::uint32_t> of; // by song
    std::vector<std::string_view> names;
    std::vector<std::int16_t> groups;
};

// Stage 2: each song's group from the association base (in.groupOf, asked
// once per performer; without it every song is undefined), and the
// performers it met.
Performers Prepare_Accociate(const ReportInputs& in, ReportResult& result);

} // namespace velt
