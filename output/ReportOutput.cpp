#include "output/ReportOutput.h"

#include "excel/UExcel.h"
#include "excel/Workbook.h"
#include "support/Engine.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/Parallel.h"
#include "support/ReadOnlyFile.h"
#include "support/SafeSave.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velt::output {

using namespace excel;

namespace {

const char* const kRussianMonths[12] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                        "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

std::string MonthNameOf(const Period& period, const std::string& monthNameUtf8)
{
    return monthNameUtf8.empty() ? RussianMonthName(PeriodMonth(period)) : monthNameUtf8;
}

struct GroupNames {
    const char* outDate;
    const char* table;
    const char* totalTime;
    const char* totalCount;
};

// Text columns of the report row: title, composer, performer.
const std::vector<int> kLiteralColumns = {1, 2, 7};
// Durations of the report row, as minutes:seconds: run time and play time.
const std::vector<int> kMinutesSecondsColumns = {3, 5};

// The work of one group's table: the grid SGG that Create_Data fills, its
// totals, and whether it has rows.
struct WorkGrid {
    StringGrid SGG{9, 1};
    std::int32_t TotalCount = 0;
    double TotalTime = 0;
    bool rows = false;

    void make(const TSongArray& songs, int group)
    {
        rows = Create_Data(songs, group, SGG, TotalCount, TotalTime);
    }
};

// Writes one group on the current sheet; true when any value reached a named
// cell. made() gives the group's grid, made when the table is written.
template <class MadeGrid>
bool WriteGroup(MadeGrid&& made, const GroupNames& names, const std::string& caption,
                std::vector<std::string>& missing)
{
    bool placed = false;
    std::int32_t r = 0, c = 0;
    if (Find_Name(names.outDate, r, c)) {
        Put_Cell(r, c, caption, 0, 0, 0, 0);
        placed = true;
    } else {
        missing.emplace_back(names.outDate);
    }
    const bool haveTable = Find_Name(names.table, r, c);
    if (!haveTable)
        missing.emplace_back(names.table);
    const WorkGrid& work = made();
    if (work.rows && haveTable) {
        const int n = work.SGG.RowCount();
        const int k = work.SGG.ColCount();
        if (n > 1) {
            Set_Font(r + 1, c, r + n - 1, c + k - 1, 0, 0, 0, 1, std::string(), 0);
            ExcelApp()->Selection().EntireRowInsert();
            Set_Borders(r, c, r + n - 1, c + k - 1, 1, 2, 0);
        }
        Put_Grid(work.SGG, r, c, false, false, 15, 11, kLiteralColumns, kMinutesSecondsColumns);
        placed = true;
    }
    if (Find_Name(names.totalTime, r, c)) {
        Put_Cell(r, c, Format_Duration(1, work.TotalTime), 0, 0, 0, 0);
        placed = true;
    } else {
        missing.emplace_back(names.totalTime);
    }
    if (Find_Name(names.totalCount, r, c)) {
        Put_Cell(r, c, std::to_string(work.TotalCount), 0, 0, 0, 0);
        placed = true;
    } else {
        missing.emplace_back(names.totalCount);
    }
    return placed;
}

} // namespace

bool Create_Data(const TSongArray& Songs, int Group, StringGrid& SGG, std::int32_t& TotalCount,
                 double& TotalTime)
{
    // The grid is given its rows at once (a first pass counts them; a grid
    // left with more is cut to them at the end); its cells are written over
    // in place.
    int rows = 0;
    std::int32_t countSum = 0;
    double timeSum = 0;
    if (Walk_Data(
            Songs, Group, [&rows](const TSongRecord&, double) { ++rows; }, countSum, timeSum) &&
        rows > SGG.RowCount())
        SGG.setRowCount(rows);
    int r = 0;
    char count[16];
    const bool any = Visit_Data(
        Songs, Group,
        [&](const ReportRow& row) {
            if (r >= SGG.RowCount())
                SGG.setRowCount(std::max(64, r + r / 2));
            SGG.setCell(0, r, {});
            SGG.setCell(1, r, row.song.Title.view());
            SGG.setCell(2, r, row.song.Composer.view());
            SGG.setCell(3, r, row.runTimeText);
            SGG.setCell(4, r, {count, std::to_chars(count, count + sizeof count, row.song.PlayCount).ptr});
            SGG.setCell(5, r, row.playTimeText);
            SGG.setCell(6, r, {});
            SGG.setCell(7, r, row.song.Artist.view());
            SGG.setCell(8, r, {});
            ++r;
        },
        TotalCount, TotalTime);
    if (any)
        SGG.setRowCount(r);
    return any;
}

std::string RussianMonthName(int month)
{
    if (month < 1 || month > 12)
        throw RangeError("there is no month " + std::to_string(month));
    return kRussianMonths[month - 1];
}

std::string PeriodCaption(const Period& period, const std::string& monthNameUtf8)
{
    CheckPeriod(period);
    const std::string year = std::to_string(PeriodYear(period));
    switch (period.kind) {
    case PeriodKind::Month:
        return "за " + MonthNameOf(period, monthNameUtf8) + " месяц (квартал) " + year + " г.";
    case PeriodKind::Quarter:
        return std::string("за ") + QuarterNumeral(PeriodQuarter(period)) + " квартал " + year + " г.";
    case PeriodKind::Year:
        return "за " + year + " год";
    case PeriodKind::Range:
        break;
    }
    return "за период с " + DottedDayText(period.first) + " по " + DottedDayText(period.last);
}

std::string PeriodFileText(const Period& period, const std::string& monthNameUtf8)
{
    CheckPeriod(period);
    const std::string year = std::to_string(PeriodYear(period));
    switch (period.kind) {
    case PeriodKind::Month:
        return MonthNameOf(period, monthNameUtf8) + " " + year;
    case PeriodKind::Quarter:
        return std::string(QuarterNumeral(PeriodQuarter(period))) + " квартал " + year;
    case PeriodKind::Year:
        return year + " год";
    case PeriodKind::Range:
        break;
    }
    return DottedDayText(period.first) + "-" + DottedDayText(period.last);
}

OutputResult Out_ToExcel(const OutputSettings& settings, const ReportResult& run)
{
    Set_ExcelEnvironment(settings.excel);
    OutputResult result;
    if (!Start_Excel(settings.templateName))
        return result;
    const std::string caption = PeriodCaption(run.period, settings.monthName);
    const bool oneSheet = ExcelApp()->SheetsCount() < 2;
    const std::string templateFile = ExcelApp()->ActiveWorkbook()->displayName();
    result.templateFile = templateFile;
    std::vector<std::string> missing;
    // The foreign table's grid is made on another core while the domestic
    // sheet is filled; an error of its making comes where it would without
    // that core, when the foreign table is written.
    WorkGrid domestic, foreign;
    BackgroundTask makingForeign([&foreign, &run] { foreign.make(run.songs, 1); });
    Select_Sheet(1, std::string());
    result.dataPlaced = WriteGroup(
        [&]() -> const WorkGrid& {
            domestic.make(run.songs, 0);
            return domestic;
        },
        {"N_OutDate", "N_Table", "N_TotalTime", "N_TotalCount"}, caption, missing);
    Select_Sheet(2, std::string());
    result.dataPlaced = WriteGroup(
                            [&]() -> const WorkGrid& {
                                makingForeign.wait();
                                return foreign;
                            },
                            {"I_OutDate", "I_Table", "I_TotalTime", "I_TotalCount"}, caption, missing) ||
                        result.dataPlaced;
    result.TotalCount = foreign.TotalCount;
    result.TotalTime = foreign.TotalTime;
    Select_Sheet(1, std::string());
    std::int32_t r = 0, c = 0;
    Find_Name("N_TotalCount", r, c);
    Show_Excel();
    result.shown = true;
    if (!missing.empty() && settings.excel.messages) {
        std::string list;
        for (const auto& m : missing)
            list += (list.empty() ? "" : ", ") + m;
        std::string text = "Шаблон " + templateFile + ": ";
        if (oneSheet)
            text += "в нем только один лист, второй лист добавлен пустым; ";
        text += "не найдены имена " + list + ". Эти значения в отчет не выведены.";
        settings.excel.messages->warning(text);
    }
    return result;
}

std::filesystem::path UniqueReportPath(const std::filesystem::path& dir, const std::string& periodTextUtf8,
                                       const std::string& titleUtf8)
{
    std::string period;
    for (char ch : periodTextUtf8)
        period += (ch == '/' || ch == '\\' || ch == ':' || ch == '*' || ch == '?' || ch == '"' || ch == '<' ||
                   ch == '>' || ch == '|' || static_cast<unsigned char>(ch) < 0x20)
                      ? '_'
                      : ch;
    const std::string stem = titleUtf8 + " за " + period;
    // A name is taken only by making the file: whatever holds it already (a
    // file, a folder, a symbolic link, whether or not it leads anywhere) is
    // passed over, and no one can slip a link under the name once it is ours.
    constexpr int kTries = 10000;
    for (int k = 1; k <= kTries; ++k) {
        const std::string name = k == 1 ? stem + ".xlsx" : stem + " (" + std::to_string(k) + ").xlsx";
        const auto p = dir / PathFromUtf8(name);
        // Readable by its owner alone, whatever the umask: the file lies in
        // a folder others may look into.
        try {
            if (CreateNewPrivateFile(p))
                return p;
        } catch (const std::system_error& e) {
            throw SpreadsheetError(ErrorKind::OutputCannotCreate,
                                   {Utf8FromPath(p), SystemErrorCause(e.code())}, Utf8FromPath(p));
        }
    }
    const std::string first = Utf8FromPath(dir / PathFromUtf8(stem + ".xlsx"));
    throw SpreadsheetError(ErrorKind::OutputNamesTaken, {first, kTries - 1}, first);
}

} // namespace velt::output
