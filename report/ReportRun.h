#pragma once
// The report run behind the report button: five stages from the scheduler's
// tables to the spreadsheet. The run is given plain inputs (ReportInputs)
// and returns one value that owns what it produced (ReportResult); the
// stages share nothing else. The last stage, the report output, lies above
// this layer: the front end hands it in.
#include "classify/Types.h"
#include "report/SongRecord.h"
#include "support/Controls.h"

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
    int monthIndex = -1;                          // report month as CBMonth's position (0..11), -1 none
    double year = 0;                              // RXYear's value; its whole part is the year
    std::vector<std::int32_t> categoryIds;        // keys of the ticked categories, in check-list order
    std::function<int(std::string_view)> groupOf; // Get_Artist_ACCGroup (Windows-1251 name); empty: all -1
    IMessages* messages = nullptr;
    IProgress* progress = nullptr;
};

// What a run produced. Once the run has ended, songs holds the whole
// catalogue (played or not, of every group) with each song's plays in the
// report month and its performer's group, in report order (performer, then
// title); the report's two tables and their totals are built from it.
struct ReportResult {
    TSongArray songs;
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
// fifth stage is announced and writes nothing.
std::optional<ReportResult> Exec_Calculate(const ReportInputs& in, const ReportOutputStage& outToExcel = {});

// Stage 1: the song catalogue in ascending SongID with composers attached;
// result.songs is replaced. False (after its warning) when Song.DB is missing.
bool Read_MusFile(const ReportInputs& in, ReportResult& result);
// Position of the song with this SongID while Songs is in key order, or -1.
std::int32_t FindSongID(const TSongArray& Songs, std::int32_t ID);
// Stage 2: each song's group from the association base.
void Prepare_Accociate(const ReportInputs& in, ReportResult& result);
// Stage 3: the month's plays from the ticked categories.
void Exec_History(const ReportInputs& in, ReportResult& result);
// Stage 4: report order (performer, then title), twins (equal performer and
// title) in the order the heap sort of the steps leaves them.
void Sort_Result(TSongArray& Songs);

} // namespace velt
