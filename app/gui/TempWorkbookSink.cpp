#include "app/gui/TempWorkbookSink.h"

#include "excel/Workbook.h"
#include "output/ReportOutput.h"
#include "support/Error.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace velt::gui {

TempWorkbookSink::TempWorkbookSink(PeriodText period, IMessages& messages)
    : folder(QStandardPaths::writableLocation(QStandardPaths::TempLocation)),
      open([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }),
      period_(std::move(period)), messages_(messages)
{
}

void TempWorkbookSink::show(excel::Workbook& wb)
{
    // The name is taken by making the file, readable by the user alone; the
    // report then replaces it, keeping that mode.
    const std::filesystem::path path =
        output::UniqueReportPath(folder.toStdString(), period_ ? period_() : "");
    const auto giveBack = [&] {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    };
    try {
        wb.save(path, true);
    } catch (const SpreadsheetError& e) {
        giveBack();
        // The window names the file that could not be written, not the template.
        if (!e.path().empty())
            throw;
        throw SpreadsheetError(e.what(), path.string());
    } catch (...) {
        giveBack();
        throw;
    }
    lastPath = QString::fromStdString(path.string());
    if (!open || !open(lastPath))
        messages_.information("Отчет сохранен в файл " + path.string() +
                              ", но открыть его не удалось: не найдена программа для работы с таблицами.");
}

} // namespace velt::gui
