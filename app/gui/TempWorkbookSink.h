#pragma once
// Where the finished report goes in the window: a new workbook file in the
// user's temporary folder, named after the report period (a name taken by
// creating the file, output::UniqueReportPath) and readable by the user
// only, opened with the desktop's spreadsheet program. When nothing can open it, a message box
// tells the path.
#include "excel/WorkbookSink.h"
#include "support/Controls.h"

#include <QString>

#include <functional>
#include <string>

namespace velt::gui {

class TempWorkbookSink final : public excel::IWorkbookSink {
  public:
    // The report's period as its file name gives it (UTF-8): "Март 2005",
    // "I квартал 2026" (output::PeriodFileText).
    using PeriodText = std::function<std::string()>;
    TempWorkbookSink(PeriodText period, IMessages& messages);
    void show(excel::Workbook& wb) override;

    // The folder the files go to (QStandardPaths::TempLocation by default).
    QString folder;
    // Opens a file; QDesktopServices by default. False when nothing could.
    std::function<bool(const QString&)> open;
    // The last file written.
    QString lastPath;

  private:
    PeriodText period_;
    IMessages& messages_;
};

} // namespace velt::gui
