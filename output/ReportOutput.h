#pragma once
// Filling the report template: the domestic table on the first sheet, the
// foreign table on the second, each with the period caption and totals.
#include "excel/WorkbookSink.h"
#include "report/ReportRun.h"
#include "report/SongRecord.h"
#include "support/Controls.h"
#include "support/StringGrid.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velt::excel {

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
    std::function<void(bool busy)> cursor;     // the hourglass while the table is sent; may be empty
    std::vector<std::string>* trace = nullptr; // object-model calls, recorded for tests
};

// The output stage's inputs for a report run: the run's inputs and state,
// the work grid, and where the finished workbook goes.
OutputContext OutputContextFor(const ReportContext& run, StringGrid& SGG, IWorkbookSink* sink);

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
};

// The whole output stage. The template is ctx.templateName: a bare name is
// looked up in ctx.programFolder, a full path (as the file box's picker
// gives it) is used directly. Names of the template that are missing (or
// point at another sheet) are not written anywhere; one warning lists them
// after the output. The text columns (title, composer, performer) always
// reach the sheet as literal text; counts go as typed; the run time and play
// time go as typed durations (see Put_Grid), shown as minutes:seconds.
OutputResult Out_ToExcel(const OutputContext& ctx);

// The period caption: "за Март месяц (квартал) 2005 г." (UTF-8).
std::string PeriodCaption(const std::string& monthNameUtf8, double year);

// The command line's sink: saves the workbook to a file. An existing file is
// refused (velt::SpreadsheetError, the file is kept) unless force is set.
class FileSink final : public IWorkbookSink {
  public:
    explicit FileSink(std::filesystem::path path, bool force = false) : path_(std::move(path)), force_(force)
    {
    }
    void show(Workbook& wb) override;
    bool saved() const { return saved_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    bool force_;
    bool saved_ = false;
};

// A file name for a new report in dir that does not exist yet:
// "Отчет ВЕЛТ за Март 2005.xlsx", then "... (2).xlsx", "... (3).xlsx", ...
// Characters a file name cannot hold are replaced by '_'. The caller still
// saves without overwriting (Workbook::save), in case another program takes
// the name in between.
std::filesystem::path UniqueReportPath(const std::filesystem::path& dir, const std::string& monthNameUtf8,
                                       double year);

} // namespace velt::excel
