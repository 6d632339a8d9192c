#pragma once
// The report run behind the report button: five stages from the scheduler's
// tables to the spreadsheet. The run is given plain inputs (ReportInputs)
// and returns one value that owns what it produced (ReportResult); the
// stages share nothing else. The last stage, the report output, lies above
// this layer: the front end hands it in.
#include "classify/Types.h"
#include "report/Period.h"
#include "report/SongRecord.h"
#include "support/Controls.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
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

// Stage 5, the report output (Out_ToExcel), as the front end wires it: it
// writes the finished result. Errors it does not handle end the run.
using ReportOutputStage = std::function<void(const ReportResult&)>;

// The keys of the ticked items of the category check list, whose item i
// belongs to categories[i]. velt::Error when a ticked item has no category.
std::vector<std::int32_t> TickedCategoryIDs(const ICheckList& list,
                                            const std::vector<TCategoryEntry>& categories);

// The whole run. The result when all five stages ran; nothing when the run
// was refused: no category ticked (the warning "Нет разрешенных категорий!")
// or Song.DB missing (after its warning). Errors of a stage propagate as
// velt::Error after the progress window was closed. Without outToExcel the
// fifth stage is announced and writes nothing. The run uses two more
// threads, which touch neither the window nor the messages: one counts the
// play log from the start while the catalogue is read, one works the report
// order out from stage 2 on; each error still comes at its stage, in the
// stages' order, and the result is the same as the stages run one by one.
std::optional<ReportResult> Exec_Calculate(const ReportInputs& in, const ReportOutputStage& outToExcel = {});

// Stage 1: the song catalogue in ascending SongID with composers attached;
// result.songs is replaced. False (after its warning) when Song.DB is missing.
bool Read_MusFile(const ReportInputs& in, ReportResult& result);
// Position of the song with this SongID while Songs is in key order, or -1.
std::int32_t FindSongID(const TSongArray& Songs, std::int32_t ID);
// Stage 2: each song's group from the association base.
void Prepare_Accociate(const ReportInputs& in, ReportResult& result);
// Stage 3: the period's plays from the ticked categories, into each song's
// PlayCount, and result.period and result.tally. velt::DateError when
// in.period is not valid (CheckPeriod).
void Exec_History(const ReportInputs& in, ReportResult& result);
// Stage 4: report order (performer, then title), twins (equal performer and
// title) in the order the heap sort of the steps leaves them.
void Sort_Result(TSongArray& Songs);

// The plays of each performer in the period from the ticked categories, as
// a report run over the same inputs counts them: its catalogue, period,
// category and song rules, and its errors (a damaged table, an invalid
// period, an overflow) with the same messages. A performer is the Artist of
// the catalogue's songs (cut to 64 characters, as the performer lists hold
// it) and its plays are those of all its songs, whatever its group; so the
// performers of any group but 0 and 1 are exactly the run's
// tally.unclassified, with the same plays. Only performers with plays, in
// the byte order of their names (CompareBytes). None when no category is
// ticked or Song.DB is missing.
//
// Shows nothing (in.messages, in.progress and in.groupOf are not used) and
// lets no window events through, so it may run on any thread. Nothing is
// returned once *cancel is seen set (between the tables and every few
// thousand rows of the play log).
std::optional<std::vector<PerformerPlays>> CountPerformerPlays(const ReportInputs& in,
                                                               const std::atomic<bool>* cancel = nullptr);

} // namespace velt
