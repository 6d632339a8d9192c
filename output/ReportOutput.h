#pragma once
// Filling the report template from a report run's result: the domestic
// table on the first sheet, the foreign table on the second, each with the
// period caption and totals, through the automation layer (excel/UExcel.h).
#include "excel/StringGrid.h"
#include "excel/UExcel.h"
#include "excel/WorkbookSink.h"
#include "report/Period.h"
#include "report/ReportRun.h"
#include "report/SongRecord.h"
#include "support/Engine.h"
#include "support/Error.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velt::output {

// What the output stage is given besides the run's result (whose period
// the captions follow).
struct OutputSettings {
    std::string templateName; // file name in FEXlt: a bare name, or a full path as the picker gives it
    // For a month's caption: the UTF-8 long month name as CBMonth shows it;
    // empty: the Russian name (RussianMonthName).
    std::string monthName;
    // The automation layer's surroundings, installed as they are: the folder
    // a bare template name is looked up in, the message boxes, the progress
    // window, the sink that receives the finished workbook, the hourglass.
    excel::ExcelEnvironment excel;
};

// One row of a report table: the song, and its running time and play time
// as the table shows them (Format_Duration, mode 3).
struct ReportRow {
    const TSongRecord& song;
    double playTime; // seconds: PlayCount x RunTime
    std::string_view runTimeText, playTimeText;
};

// The played songs (PlayCount at least 1) whose group takes(Group) accepts,
// in the array's order, each handed to visit(const TSongRecord&).
template <class Takes, class Visit> void WalkPlayed(const TSongArray& Songs, Takes&& takes, Visit&& visit)
{
    // The records are large and a pass reads a few bytes of each: the ones
    // ahead are asked for early, so that the pass does not wait on each.
    constexpr std::size_t kAhead = 8;
    const TSongRecord* const songs = Songs.data();
    const std::size_t n = Songs.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n)
            __builtin_prefetch(&songs[i + kAhead].Group);
        const TSongRecord& song = songs[i];
        if (takes(song.Group) && song.PlayCount >= 1)
            visit(song);
    }
}

// A table's totals with one more song; OverflowError past a 32-bit count.
inline void AddToTotals(std::int32_t& count, double& time, std::int32_t plays, double playTime)
{
    std::int32_t sum = 0;
    if (__builtin_add_overflow(count, plays, &sum))
        throw OverflowError("the total number of plays of the report exceeds 2147483647");
    count = sum;
    time += playTime;
}

// The played songs of one group, in the array's order, each handed to
// song(const TSongRecord&, double playTime) with its play time in seconds
// (PlayCount x RunTime), and TotalCount and TotalTime summed as Create_Data
// sums them. True when there was one. OverflowError when the plays add up
// past a 32-bit count.
template <class SongFn>
bool Walk_Data(const TSongArray& Songs, int Group, SongFn&& visit, std::int32_t& TotalCount,
               double& TotalTime)
{
    bool result = false;
    TotalCount = 0;
    TotalTime = 0;
    WalkPlayed(
        Songs, [Group](int group) { return group == Group; },
        [&](const TSongRecord& song) {
            const double playTime = static_cast<double>(song.PlayCount) * song.RunTime;
            visit(song, playTime);
            AddToTotals(TotalCount, TotalTime, song.PlayCount, playTime);
            result = true;
        });
    return result;
}

// The rows of one group's table: each played song of the group, in the
// array's order, handed to row(const ReportRow&), with TotalCount and
// TotalTime summed as Create_Data sums them. True when there was a row.
// Create_Data's grid is filled from these rows, and the command line's JSON
// is written from them, so both hold the same texts.
template <class RowFn>
bool Visit_Data(const TSongArray& Songs, int Group, RowFn&& row, std::int32_t& TotalCount, double& TotalTime)
{
    return Walk_Data(
        Songs, Group,
        [&row](const TSongRecord& song, double playTime) {
            const DurationText runTimeText = Format_DurationText(3, song.RunTime);
            const DurationText playTimeText = Format_DurationText(3, playTime);
            row(ReportRow{song, playTime, runTimeText.view(), playTimeText.view()});
        },
        TotalCount, TotalTime);
}

// Only the totals of the two tables, the same figures Create_Data gives
// each, in one pass: [0] the domestic table's, [1] the foreign one's.
// OverflowError as Walk_Data.
struct GroupTotals {
    std::int32_t count = 0;
    double time = 0;
};
inline std::array<GroupTotals, 2> Total_Data(const TSongArray& Songs)
{
    static_assert(kGroupDomestic == 0 && kGroupForeign == 1);
    std::array<GroupTotals, 2> totals{};
    WalkPlayed(
        Songs, [](int group) { return group == kGroupDomestic || group == kGroupForeign; },
        [&totals](const TSongRecord& song) {
            GroupTotals& t = totals[static_cast<std::size_t>(song.Group)];
            AddToTotals(t.count, t.time, song.PlayCount, static_cast<double>(song.PlayCount) * song.RunTime);
        });
    return totals;
}

// Fills SGG with the played songs of one group (rows of 9 Windows-1251 texts)
// and sets TotalCount/TotalTime. True when at least one row was written.
bool Create_Data(const TSongArray& Songs, int Group, StringGrid& SGG, std::int32_t& TotalCount,
                 double& TotalTime);

// What the output stage did, for the front ends: the window has shown its
// messages already; the command line fails when no report data was placed.
struct OutputResult {
    bool shown = false;       // a workbook was made from the template and handed to the sink
    bool dataPlaced = false;  // at least one value (caption, table, totals) reached a named cell
    std::string templateFile; // the template as opened, for messages; empty when it was not found
    // The totals of the group built last (the foreign one after a whole
    // output), as Create_Data left them.
    std::int32_t TotalCount = 0;
    double TotalTime = 0; // seconds
};

// The whole output stage over a run's result. The template is
// settings.templateName: a bare name is looked up in the program folder, a
// full path (as the file box's picker gives it) is used directly. Names of
// the template that are missing (or point at another sheet) are not written
// anywhere; one warning lists them after the output. The text columns
// (title, composer, performer) always reach the sheet as literal text;
// counts go as typed; the run time and play time go as typed durations (see
// Put_Grid), shown as minutes:seconds.
OutputResult Out_ToExcel(const OutputSettings& settings, const ReportResult& result);

// The Russian name of month 1..12, as the report has always been captioned:
// "Январь" .. "Декабрь" (UTF-8).
std::string RussianMonthName(int month);

// The period caption both sheets carry (UTF-8), by the period's kind:
// "за Март месяц (квартал) 2005 г." (monthNameUtf8, or the Russian name
// when it is empty), "за I квартал 2026 г.", "за 2026 год", "за период с
// 01.01.2026 по 15.02.2026".
std::string PeriodCaption(const Period& period, const std::string& monthNameUtf8 = std::string());

// The period in a report's file name (UTF-8): "Март 2005", "I квартал
// 2026", "2026 год", "01.01.2026-15.02.2026".
std::string PeriodFileText(const Period& period, const std::string& monthNameUtf8 = std::string());

// A new report's file in dir, after the period text (PeriodFileText): "Отчет
// ВЕЛТ за Март 2005.xlsx", then "... (2).xlsx", "... (3).xlsx", ...
// Characters a file name cannot hold are replaced by '_'. titleUtf8 names
// another kind of workbook ("Эфирная справка"). The name is taken by
// creating the file, empty and readable by its owner only (mode 0600),
// exclusively and without following a link: a name anything holds already,
// a symbolic link leading nowhere included, moves on to the next number.
// The caller replaces the file with the workbook (Workbook::save with
// overwrite, which keeps its mode), or removes it. Throws SpreadsheetError
// naming the file when it cannot be created.
inline constexpr const char* kReportFileTitle = "Отчет ВЕЛТ";
std::filesystem::path UniqueReportPath(const std::filesystem::path& dir, const std::string& periodTextUtf8,
                                       const std::string& titleUtf8 = kReportFileTitle);

} // namespace velt::output
