#pragma once
// The domestic share's figures counted from the play log: the report's own
// scan of the log and its own look-ups (catalogue, groups, SongIDs), with
// each play's day and time of day kept, so that the plays and air time of
// each group over the period are those the report counts.
#include "report/AirShare.h"
#include "report/ReportRun.h"

#include <atomic>
#include <optional>
#include <vector>

namespace velt {

// The figures for in.period and in.categoryIds, each song's group from
// in.groupOf (empty: all undefined), per day and per window given. Plays
// are those the report counts: the period's days, the ticked categories,
// and the report's SongID rules (a SongID not in the catalogue, 0 or below,
// or empty is a play of an unknown song).
//
// Nothing when no category is ticked, when Song.DB is missing (after the
// report's warning on in.messages) or once *cancel is seen set. Errors as
// the report's (a damaged table, an invalid period, an overflow); besides,
// velt::TableError when windows are given and SongDatePlayed carries no time
// of day (a Date column, or every play of the period at midnight), and
// velt::RangeError for a period or windows EmptyAirShares refuses. Shows no
// progress and lets no window events through: it may run on any thread.
std::optional<AirShares> CountAirShares(const ReportInputs& in, const std::vector<DayWindow>& windows,
                                        const std::atomic<bool>* cancel = nullptr);

} // namespace velt
