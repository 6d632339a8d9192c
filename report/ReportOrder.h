#pragma once
// The report order of the songs: performer, then title, byte by byte as
// unsigned Windows-1251 codes, twins (equal performer and title) in the
// order the heap sort of the steps leaves them.
#include "report/SongRecord.h"

#include <cstdint>
#include <vector>

namespace velt {

// The report order, decided by performers and titles alone: position j of
// the order takes the record now at position from[j]. It reads only Artist
// and Title, so it may be worked out while other fields of the records are
// being written.
// velt::RangeError when the catalogue has more songs than 32 bits number.
std::vector<std::uint32_t> ReportOrderOf(const TSongArray& Songs);

// Places the records: position j takes the record that stood at from[j].
// Each cycle of that permutation is followed once, with one record held
// aside, so every record is copied once and no second array is needed. The
// records lie scattered over the array: the one a few steps ahead on the
// cycle is fetched from memory while the current one is copied. A placed
// position is marked by pointing at itself (so the look-ahead stops at a
// cycle's end); from is used up.
void PlaceRecords(TSongArray& Songs, std::vector<std::uint32_t>& from);

// Stage 4: report order (performer, then title), twins (equal performer and
// title) in the order the heap sort of the steps leaves them.
void Sort_Result(TSongArray& Songs);

} // namespace velt
