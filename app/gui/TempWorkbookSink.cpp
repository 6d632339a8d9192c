/*
 * Writes a finished workbook to a new file in `folder`, then opens it through the replaceable
 * `open` function; when opening did not succeed, `openFailed` gets the text built by
 * OpenFailureText and the path. On Unix other than macOS the default opener runs xdg-open
 * asynchronously and turns its exit into an OpenResult; elsewhere it asks QDesktopServices and
 * answers at once. The default failure handler is a message box that offers to open the report's
 * folder or to save a copy, which is written beside the target as ".part" and then renamed into
 * place.
 */
#include "app/gui/TempWorkbookSink.h"

#include "app/gui/QtControls.h"
#include "excel/Workbook.h"
#include "output/ReportOutput.h"
#include "support/Error.h"
#include "support/NativePath.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <system_error>

namespace velt::gui {

namespace {

// Opens `path` with the desktop's program and tells how that ended.
void OpenWithDesktop(const QString& path, TempWorkbookSink::OpenDone done)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // xdg-open says by its exit whether a program took the file (3: no tool
    // for it, 4: the program failed); QDesktopServices only says whether
    // xdg-open started.
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({path});
    // With no standard input, xdg-open and the program it starts cannot wait on this process's
    // input.
    process->setStandardInputFile(QProcess::nullDevice());
    // Their output goes straight to this program's own output channels.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Both handlers share this one callback, so whichever fires first calls it and clears it; the
    // other then finds it empty, and `done` runs at most once.
    auto finish = std::make_shared<TempWorkbookSink::OpenDone>(std::move(done));
    // errorOccurred also fires for errors other than a failed start; those are left to the
    // finished handler. After FailedToStart, finished is not emitted, so this handler reports and
    // deletes the process.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart || !*finish)
            return;
        (*finish)({OpenResult::Outcome::NoProgram, 0});
        *finish = nullptr;
        // The process deletes itself from the event loop; nothing else holds it.
        process->deleteLater();
    });
    // Exit 0 with a normal exit leaves `r` at its default, Opened. For example, exit 4 gives
    // ProgramFailed with code 4, and a crash gives ProgramFailed with -1.
    QObject::connect(process, &QProcess::finished, process,
                     [process, finish](int code, QProcess::ExitStatus status) {
                         if (*finish) {
                             OpenResult r;
                             if (status != QProcess::NormalExit)
                                 r = {OpenResult::Outcome::ProgramFailed, -1};
                             else if (code == 3)
                                 r = {OpenResult::Outcome::NoProgram, code};
                             else if (code != 0)
                                 r = {OpenResult::Outcome::ProgramFailed, code};
                             (*finish)(r);
                             *finish = nullptr;
                         }
                         // Deleted whether or not the callback was still pending.
                         process->deleteLater();
                     });
    process->start();
#else
    // Here `done` is called before OpenWithDesktop returns.
    done(QDesktopServices::openUrl(QUrl::fromLocalFile(path))
             ? OpenResult{}
             : OpenResult{OpenResult::Outcome::NoProgram, 0});
#endif
}

} // namespace

// Gives an empty text for Opened; any other outcome gives the saved path with native separators
// and its cause.
QString OpenFailureText(const QString& path, const OpenResult& result)
{
    QString cause;
    switch (result.outcome) {
    case OpenResult::Outcome::Opened:
        return {};
    case OpenResult::Outcome::NoProgram:
#ifdef Q_OS_WIN
        cause = QStringLiteral("в системе нет программы, которая открывает таблицы Excel (.xlsx): установите "
                               "Excel или другую программу для таблиц либо назначьте ее для файлов .xlsx");
#else
        cause = QStringLiteral("в системе нет программы, которая открывает файлы по их типу (xdg-open), или "
                               "для таблиц Excel не задана программа");
#endif
        break;
    case OpenResult::Outcome::ProgramFailed:
        // An exit code of -1 is the value the opener sets for an abnormal exit; it selects the
        // crash wording.
        cause = result.exitCode >= 0
                    ? QStringLiteral("программа открытия файлов (xdg-open) завершилась с ошибкой (код %1)")
                          .arg(result.exitCode)
                    : QStringLiteral("программа открытия файлов (xdg-open) завершилась аварийно");
        break;
    }
    return QStringLiteral(
               "Отчет сохранен в файл\n%1\nно открыть его не удалось: %2.\n\nМожно открыть папку с "
               "отчетом или сохранить его копию в другое место.")
        .arg(QDir::toNativeSeparators(path), cause);
}

// The default `openFailed` captures `this`. The sink must therefore outlive any open that reports
// later from the event loop.
TempWorkbookSink::TempWorkbookSink(PeriodText period, IMessages& messages)
    : folder(QStandardPaths::writableLocation(QStandardPaths::TempLocation)), open(OpenWithDesktop),
      openFailed([this](const QString& text, const QString& path) { showOpenFailure(text, path); }),
      period_(std::move(period)), messages_(messages)
{
}

void TempWorkbookSink::show(excel::Workbook& wb)
{
    // The name is taken by making the file, readable by the user alone; the
    // report then replaces it, keeping that mode.
    const std::filesystem::path path =
        output::UniqueReportPath(PathFromUtf8(folder.toStdString()), period_ ? period_() : "");
    // Removes the half-written file; the error_code keeps a failed removal from throwing over the
    // first error.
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
        throw SpreadsheetError(e.message(), Utf8FromPath(path));
    } catch (...) {
        giveBack();
        throw;
    }
    lastPath = QString::fromStdString(Utf8FromPath(path));
    // Copied by value, so a callback that comes later reports this file even if `lastPath` or
    // `openFailed` change meanwhile.
    const QString saved = lastPath;
    const auto failed = openFailed;
    const auto report = [saved, failed](const OpenResult& r) {
        if (r.outcome != OpenResult::Outcome::Opened && failed)
            failed(OpenFailureText(saved, r), saved);
    };
    // With no opener set, the file is treated as having no program, so the failure handler still
    // runs.
    if (!open)
        report({OpenResult::Outcome::NoProgram, 0});
    else
        open(saved, report);
}

void TempWorkbookSink::showOpenFailure(const QString& text, const QString& path)
{
    // exec() blocks until the user closes the box; clickedButton() then tells which button ended
    // it.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Отчет в ВЕЛТ"), text, QMessageBox::Ok, parent);
    box.setObjectName("OpenFailedBox");
    QPushButton* openFolder = box.addButton(QStringLiteral("Открыть папку"), QMessageBox::ActionRole);
    QPushButton* saveCopyButton = box.addButton(QStringLiteral("Сохранить копию…"), QMessageBox::ActionRole);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
    if (box.clickedButton() == openFolder) {
        const QString dir = QFileInfo(path).absolutePath();
        // The folder is opened the same way as any local file; when that fails, only an
        // information message is shown.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(dir)))
            messages_.information("Папку открыть не удалось (нет программы для этого): " +
                                  ToUtf8(QDir::toNativeSeparators(dir)));
    } else if (box.clickedButton() == saveCopyButton) {
        saveCopy(path);
    }
}

// The dialog offers the report's own file name in the home folder and filters on the report's
// suffix.
void TempWorkbookSink::saveCopy(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix();
    const QString target = QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить копию отчета"),
                                                        QDir::home().filePath(QFileInfo(path).fileName()),
                                                        QStringLiteral("Книга Excel (*.%1)").arg(suffix));
    // Cancelling, or choosing the report file itself, does nothing.
    if (target.isEmpty() || QFileInfo(target).absoluteFilePath() == QFileInfo(path).absoluteFilePath())
        return;
    // The copy is made beside the target and then put in its place, so that
    // a file the user chose to replace (the dialog asked) is lost only to a
    // whole copy.
    const QString part = target + QStringLiteral(".part");
    // QFile::copy will not overwrite, so a `.part` left from an earlier attempt is removed first.
    QFile::remove(part);
    QFile source(path);
    std::string why;
    if (!source.copy(part)) {
        why = ToUtf8(source.errorString());
    } else {
        std::error_code ec;
        // The rename replaces an existing target in one step; on failure the partial copy is
        // removed and the target stays as it was.
        std::filesystem::rename(PathFromUtf8(part.toStdString()), PathFromUtf8(target.toStdString()), ec);
        if (ec) {
            why = ec.message();
            QFile::remove(part);
        }
    }
    if (!why.empty())
        messages_.error("Не удалось сохранить копию отчета в файл " +
                        ToUtf8(QDir::toNativeSeparators(target)) + ": " + why);
}

} // namespace velt::gui
