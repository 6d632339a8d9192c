#include "app/gui/TempWorkbookSink.h"

#include "excel/Workbook.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

namespace velt::gui {

std::filesystem::path FreeReportPath(const std::filesystem::path& folder, const std::string& utf8Period)
{
    std::string stem = "VELT_Report";
    if (!utf8Period.empty())
        stem += "_" + utf8Period;
    for (char& c : stem) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|' || c == ' ')
            c = '_';
    }
    std::error_code ec;
    std::filesystem::path p = folder / (stem + ".xlsx");
    for (int i = 2; std::filesystem::exists(p, ec); ++i)
        p = folder / (stem + "_" + std::to_string(i) + ".xlsx");
    return p;
}

TempWorkbookSink::TempWorkbookSink(std::function<std::string()> period, IMessages& messages)
    : folder(QStandardPaths::writableLocation(QStandardPaths::TempLocation)),
      open([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }),
      period_(std::move(period)), messages_(messages)
{
}

void TempWorkbookSink::show(excel::Workbook& wb)
{
    const std::filesystem::path path = FreeReportPath(folder.toStdString(), period_ ? period_() : std::string());
    wb.save(path, false);
    lastPath = QString::fromStdString(path.string());
    if (!open || !open(lastPath))
        messages_.information("Отчет сохранен в файл " + path.string() +
                              ", но открыть его не удалось: нет программы для таблиц.");
}

} // namespace velt::gui
