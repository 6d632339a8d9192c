#pragma once
// Filling the report template from a report run's result: the domestic
// table on the first sheet, the foreign table on the second, each with the
// period caption and totals, through the automation layer (excel/UExcel.h).
#include "excel/UExcel.h"
#include "excel/WorkbookSink.h"
#include "report/Period.h"
#include "report/ReportRun.h"
#include "report/SongRecord.h"
#include "support/StringGrid.h"

#include <cstdint>
#include <filesystem>
#include <string>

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

// A file name for a new report in dir that does not exist yet, after the
// period text (PeriodFileText): "Отчет ВЕЛТ за Март 2005.xlsx", then
// "... (2).xlsx", "... (3).xlsx", ... Characters a file name cannot hold are
// replaced by '_'. The caller still saves without overwriting
// (Workbook::save), in case another program takes the name in between.
std::filesystem::path UniqueReportPath(const std::filesystem::path& dir, const std::string& periodTextUtf8);

} // namespace velt::output
