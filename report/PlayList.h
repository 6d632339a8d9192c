#pragma once
// The play-by-play list of a period: every play of the period from the
// ticked categories, in the order of its time of play, with what the report
// knows of its song. It is made by the report's own scan of the play log
// and look-ups of the catalogue (ListPlays), so the plays it lists of each
// song are the plays the report counts for it.
#include "classify/Types.h"
#include "report/Period.h"
#include "report/SongRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velt {

// A SongID of the log that names no song of the catalogue: not in Song.DB,
// 0 or below, or empty.
struct UnknownSongID {
    std::int64_t id = 0;
    bool empty = false; // the log's SongID is empty (id is 0 then)

    bool operator==(const UnknownSongID&) const = default;
};

// One play. 16 bytes: a year of a large station holds millions of them.
struct PlayEntry {
    double played = 0;          // SongDatePlayed: day serial, the time of day as the fraction
    std::int32_t song = 0;      // position in PlayList::songs, or -1 - position in PlayList::unknown
    std::uint32_t category = 0; // position in PlayList::categories

    bool operator==(const PlayEntry&) const = default;
};

// How a play is grouped in the list: by its song's performer, or not in the
// catalogue at all.
enum class PlayGroup { Domestic, Foreign, Undefined, Unknown };
inline constexpr std::size_t kPlayGroups = 4;

struct PlayList {
    Period period;
    // The log's SongDatePlayed carries a time of day (a timestamp, not a bare date).
    bool timeOfDay = false;
    // The catalogue in key order with each performer's group, as the report
    // marks them, and each song's PlayCount: its plays listed here.
    TSongArray songs;
    std::vector<UnknownSongID> unknown;
    // The ticked categories, in check-list order.
    std::vector<TCategoryEntry> categories;
    // By the time of play; plays of the same moment in the order of the log.
    std::vector<PlayEntry> plays;

    PlayGroup groupOf(const PlayEntry& play) const;
    const TSongRecord* songOf(const PlayEntry& play) const
    {
        return play.song >= 0 ? &songs[static_cast<std::size_t>(play.song)] : nullptr;
    }
    const UnknownSongID* unknownOf(const PlayEntry& play) const
    {
        return play.song < 0 ? &unknown[static_cast<std::size_t>(-1 - play.song)] : nullptr;
    }
};

// The group of a song's performer as the list shows it: 0 domestic, 1
// foreign, any other undefined.
PlayGroup PlayGroupOf(int group);

// Which groups a list takes: all four unless told otherwise.
using PlayGroups = std::array<bool, kPlayGroups>;
inline constexpr PlayGroups kAllPlayGroups = {true, true, true, true};

// The play list of a run's inputs (folder, period, ticked categories and
// groupOf, messages and progress): the report run's own stages 1 to 4 over
// the same tables, with its warnings and errors, and its scan of the play
// log and look-up of each SongID, so that a song's listed plays are its
// PlayCount in the report. categories are the scheduler's categories, for
// the names of the ticked ones; a play is listed when its group is in
// groups (the songs' PlayCount counts every play all the same).
// in.whileLogCounts, when set, is made first. Nothing when the run is
// refused (no category ticked, Song.DB missing), after its warning.
struct ReportInputs;
std::optional<PlayList> ListPlays(const ReportInputs& in, const std::vector<TCategoryEntry>& categories,
                                  const PlayGroups& groups = kAllPlayGroups);

// Puts plays in the order of their time of play, keeping the order they
// come in (the log's) among plays of the same moment.
void OrderPlays(std::vector<PlayEntry>& plays);

// The time of day of a day serial, in whole seconds (0..86399): the
// fraction rounded to the millisecond the log stores, then cut to the
// second, so that 10:15:59.9996 is 10:15:59 and never 24:00:00.
int SecondOfDay(double played);

} // namespace velt
