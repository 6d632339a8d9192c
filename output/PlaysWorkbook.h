#pragma once
// The play list as a new workbook (no template): the sheet "Эфирная
// справка" with the period and the station folder in its first rows, a
// bold header row under them, the view frozen below the header and an
// auto-filter over the table; dates and times as date and time values in
// Russian formats, the run time as a duration; the columns as wide as
// their texts. The rows are not held by the workbook: each sheet writes its
// plays into the file as it is saved, so the memory taken does not grow
// with them. A list longer than a sheet holds goes on in "Эфирная справка
// (2)" and on, each sheet with the same first rows and header.
#include "excel/CellRef.h"
#include "excel/Workbook.h"
#include "report/PlayList.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace velt::output {

inline constexpr const char* kPlaysSheetName = "Эфирная справка";
// The rows above the table on every sheet: the title, the period, the
// station folder, a blank row; the header is the row after them.
inline constexpr std::int32_t kPlaysHeaderRow = 5;

// The workbook of the list. list must outlive every save of it (the sheets
// read it as they are written). folderUtf8 is the station (scheduler)
// folder as the user named it. sheetRows is the last row a sheet may use:
// the spreadsheet's own limit, fewer only in tests.
std::unique_ptr<excel::Workbook> MakePlaysWorkbook(const PlayList& list, const std::string& folderUtf8,
                                                   std::int32_t sheetRows = excel::kMaxRows);

// The plays on each sheet: how many of the list's plays the sheets of
// MakePlaysWorkbook hold, in order (one sheet, empty, for no plays).
std::vector<std::int64_t> PlaysPerSheet(std::int64_t plays, std::int32_t sheetRows = excel::kMaxRows);

// The period in the workbook's title row: "за период с 01.03.2025 по 31.03.2025".
std::string PlaysPeriodText(const Period& period);

} // namespace velt::output
