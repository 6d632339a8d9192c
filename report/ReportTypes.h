#pragma once
// What a report run is given and what it gives back, shared by its stages
// (Catalogue.h, PlayCount.h, ReportOrder.h) and the run (ReportRun.h).
#include "classify/Types.h"
#include "report/Period.h"
#include "report/SongRecord.h"
#include "support/Feedback.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

// What a run reads, taken from the window (or the command line) before it
// starts. The message and progress sinks are borrowed for the length of the
// run; without them nothing is shown.
struct ReportInputs {
    std::string folder;                           // the scheduler folder (UTF-8 path)
    Period period;                                // the days whose plays count; checked by the run
    std::vector<std::int32_t> categoryIds;        // keys of the ticked categories, in check-list order
    std::function<int(std::string_view)> groupOf; // Get_Artist_ACCGroup (Windows-1251 name); empty: all -1
    // The front end's last preparation, made by the run on a thread of its
    // own while the play log is counted and the catalogue read (the command
    // line loads the association table that groupOf reads here): it must
    // not touch what the run reads or writes. The run waits for it before
    // it shows anything past the first stage and before groupOf is asked:
    // an error it throws ends the run, with no message shown before it.
    // Empty: none.
    std::function<void()> whileLogCounts;
    IMessages* messages = nullptr;
    IProgress* progress = nullptr;
    // For tests: called by Exec_Calculate after each reading of the tables
    // (1 for the first), before it looks whether they changed meanwhile.
    std::function<void(int reading)> afterTablesRead;
};

// A performer whose plays were left out of the report, and how many.
struct PerformerPlays {
    std::string name; // Windows-1251, as the catalogue and the performer lists hold it
    std::int64_t plays = 0;

    bool operator==(const PerformerPlays&) const = default;
};

// What the counting made of the plays of the period from the ticked
// categories: those counted for each group, and those left out of the
// report and why. Plays of other days or of unticked categories are in
// none of these figures.
struct PlayTally {
    std::int64_t domestic = 0; // plays of songs whose performer is domestic (group 0)
    std::int64_t foreign = 0;  // of songs whose performer is foreign (group 1)
    // Plays of catalogue songs whose performer is neither domestic nor
    // foreign (undefined, without a row in the association table, or any
    // other group): in total, and per performer with most plays first,
    // equal plays in the name order of the lists (Windows-1251 bytes).
    std::int64_t unclassifiedPlays = 0;
    std::vector<PerformerPlays> unclassified;
    // Plays whose SongID names no song of the catalogue: not in Song.DB,
    // 0 or below, or empty; and how many distinct SongIDs they carry (an
    // empty one counts as one).
    std::int64_t unknownSongPlays = 0;
    std::int64_t unknownSongs = 0;

    bool operator==(const PlayTally&) const = default;
};

// What a run produced. Once the run has ended, songs holds the whole
// catalogue (played or not, of every group) with each song's plays in the
// report period and its performer's group, in report order (performer,
// then title); the report's two tables and their totals are built from it.
// period is the period the run counted, tally what it counted and left out.
struct ReportResult {
    TSongArray songs;
    Period period;
    PlayTally tally;
};

// The inputs' sinks, or ones that show nothing when the front end handed
// over none.
IMessages& MessagesOf(const ReportInputs& in);
IProgress& ProgressOf(const ReportInputs& in);

// The passes over the catalogue read a few bytes of each large record: the
// records this far ahead are asked for early, so that a pass does not wait
// on each one.
constexpr std::size_t kFetchAhead = 8;

} // namespace velt
