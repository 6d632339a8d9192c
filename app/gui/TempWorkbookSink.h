#pragma once
// Where the finished report goes in the window: a new workbook file in the
// user's temporary folder, named after the report period, opened with the
// desktop's spreadsheet program. When nothing can open it, a message box
// tells the path.
#include "excel/ReportOutput.h"
#include "support/Controls.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <string>

namespace velt::gui {

// A free file name "VELT_Report_<period>.xlsx" (then "..._2.xlsx", ...) in
// `folder`; characters a file name cannot hold become '_'.
std::filesystem::path FreeReportPath(const std::filesystem::path& folder, const std::string& utf8Period);

class TempWorkbookSink final : public excel::IWorkbookSink {
public:
    // `period` gives the report period's text (e.g. "Март 2025") at show time.
    TempWorkbookSink(std::function<std::string()> period, IMessages& messages);
    void show(excel::Workbook& wb) override;

    // The folder the files go to (QStandardPaths::TempLocation by default).
    QString folder;
    // Opens a file; QDesktopServices by default. False when nothing could.
    std::function<bool(const QString&)> open;
    // The last file written.
    QString lastPath;

private:
    std::function<std::string()> period_;
    IMessages& messages_;
};

} // namespace velt::gui
