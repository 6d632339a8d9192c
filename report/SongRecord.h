#pragma once
#include "support/Text.h"

#include <cstdint>
#include <vector>

namespace velt {

// One song of the catalogue with its figures for the current run. A plain
// value type: records are copied and exchanged whole.
struct TSongRecord {
    Name64 Title;    // Windows-1251, first 64 characters of SongTitle
    Name64 Artist;   // Windows-1251, first 64 characters of SongArtistDisplayText
    Name64 Composer; // Windows-1251, empty when the song has no composer row
    std::int32_t SongID = 0;
    std::int32_t PlayCount = 0; // plays in the report period from the ticked categories
    std::int16_t Group = -1;    // -1 undefined, 0 domestic, 1 foreign
    double RunTime = 0;         // seconds, SongRunTimeMins * 60 + SongRunTimeSecs
};

using TSongArray = std::vector<TSongRecord>;

} // namespace velt
