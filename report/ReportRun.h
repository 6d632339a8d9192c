#pragma once
// The report run behind the report button: five stages from the scheduler's
// tables to the spreadsheet. The window (or the command line) owns the state
// and hands it over in a ReportContext.
#include "classify/Types.h"
#include "report/SongRecord.h"
#include "support/Controls.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

struct ReportContext {
    // What the run reads from the window.
    std::string folder;        // text of DEPgPath: the scheduler folder (UTF-8 path)
    int monthIndex = -1;       // selected position of CBMonth (0..11), -1 none
    std::string monthName;     // UTF-8 text of that item, for the period caption
    double year = 0;           // value of RXYear (whole part is the year)
    std::string templateName;  // file name in FEXlt
    std::string programFolder; // folder of the program (template, association table)

    const ICheckList* categoryList = nullptr;                // RXCategory (ticks)
    const std::vector<TCategoryEntry>* categories = nullptr; // entry i = item i
    std::function<int(std::string_view)> groupOf;            // Get_Artist_ACCGroup (Windows-1251 name)

    // State the run rebuilds (members of the main window).
    TSongArray* songs = nullptr;
    std::int32_t* totalCount = nullptr;
    double* totalTime = nullptr;

    IMessages* messages = nullptr;
    IProgress* progress = nullptr;
    // Stage 5: the report output (Out_ToExcel), wired by the front end.
    std::function<void()> outToExcel;
};

// The whole run. True when all five stages ran; false when no category is
// ticked or Song.DB is missing (after its warning). Errors of a stage
// propagate as velt::Error after the progress window was closed.
bool Exec_Calculate(ReportContext& ctx);

// Stage 1: the song catalogue in ascending SongID with composers attached.
bool Read_MusFile(ReportContext& ctx);
// Position of the song with this SongID while Songs is in key order, or -1.
std::int32_t FindSongID(const TSongArray& Songs, std::int32_t ID);
// Stage 2: each song's group from the association base.
void Prepare_Accociate(ReportContext& ctx);
// Stage 3: the month's plays from the ticked categories.
void Exec_History(ReportContext& ctx);
// Stage 4: report order (performer, then title), heap sort in place.
void Sort_Result(TSongArray& Songs);

} // namespace velt
