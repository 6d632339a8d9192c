#include "app/gui/TempWorkbookSink.h"

#include "excel/Workbook.h"
#include "output/ReportOutput.h"
#include "support/Error.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

namespace velt::gui {

TempWorkbookSink::TempWorkbookSink(PeriodText period, IMessages& messages)
    : folder(QStandardPaths::writableLocation(QStandardPaths::TempLocation)),
      open([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }),
      period_(std::move(period)), messages_(messages)
{
}

void TempWorkbookSink::show(excel::Workbook& wb)
{
    const std::filesystem::path path =
        output::UniqueReportPath(folder.toStdString(), period_ ? period_() : "");
    try {
        wb.save(path, false);
    } catch (const SpreadsheetError& e) {
        // The window names the file that could not be written, not the template.
        if (!e.path().empty())
            throw;
        throw SpreadsheetError(e.what(), path.string());
    }
    lastPath = QString::fromStdString(path.string());
    if (!open || !open(lastPath))
        messages_.information("Отчет сохранен в файл " + path.string() +
                              ", но открыть его не удалось: не найдена программа для работы с таблицами.");
}

} // namespace velt::gui
