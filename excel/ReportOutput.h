#pragma once
// Filling the report template: the domestic table on the first sheet, the
// foreign table on the second, each with the period caption and totals.
#include "report/SongRecord.h"
#include "support/Controls.h"
#include "support/StringGrid.h"

#include <cstdint>
#include <string>

namespace velt::excel {

class Workbook; // the in-process spreadsheet engine's workbook

// What happens to the finished workbook ("Show_Excel"): the GUI writes it to a
// new file in the temporary folder and opens it; the command line saves it
// to --output.
class IWorkbookSink {
public:
    virtual ~IWorkbookSink() = default;
    virtual void show(Workbook& wb) = 0;
};

struct OutputContext {
    std::string templateName;  // file name in FEXlt (bare name or full path)
    std::string programFolder; // where a bare template name is looked up
    std::string monthName;     // UTF-8 long month name as shown in CBMonth
    double year = 0;           // RXYear value; its whole part is written
    const TSongArray* songs = nullptr;
    StringGrid* SGG = nullptr;
    std::int32_t* TotalCount = nullptr;
    double* TotalTime = nullptr;
    IMessages* messages = nullptr;
    IProgress* progress = nullptr;
    IWorkbookSink* sink = nullptr;
};

// Fills SGG with the played songs of one group (rows of 9 Windows-1251 texts)
// and sets TotalCount/TotalTime. True when at least one row was written.
bool Create_Data(const TSongArray& Songs, int Group, StringGrid& SGG, std::int32_t& TotalCount,
                 double& TotalTime);

// The whole output stage.
void Out_ToExcel(const OutputContext& ctx);

} // namespace velt::excel
