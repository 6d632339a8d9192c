#pragma once
// Where the finished report goes in the window: a new workbook file in the
// user's temporary folder, named after the report period (a name taken by
// creating the file, output::UniqueReportPath) and readable by the user
// only, opened with the desktop's program for it. When it cannot be opened,
// a message box says what failed, gives the path and offers to open its
// folder or to save a copy elsewhere.
#include "excel/WorkbookSink.h"
#include "support/Feedback.h"

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace velt::gui {

// How opening a file ended.
struct OpenResult {
    enum class Outcome {
        Opened,        // handed to the desktop's program
        NoProgram,     // there is no program to open files with
        ProgramFailed, // the program that opens files ended with an error
    };
    Outcome outcome = Outcome::Opened;
    int exitCode = 0; // ProgramFailed: its exit code
};

// The message when the report saved at `path` could not be opened.
QString OpenFailureText(const QString& path, const OpenResult& result);

class TempWorkbookSink final : public excel::IWorkbookSink {
  public:
    // The report's period as its file name gives it (UTF-8): "Март 2005",
    // "I квартал 2026" (output::PeriodFileText).
    using PeriodText = std::function<std::string()>;
    TempWorkbookSink(PeriodText period, IMessages& messages);
    void show(excel::Workbook& wb) override;

    // The folder the files go to (QStandardPaths::TempLocation by default).
    QString folder;
    // Opens a file and calls `done` with how that ended, now or later (from
    // the event loop). By default xdg-open (on Linux), whose exit tells
    // whether a program took the file.
    using OpenDone = std::function<void(const OpenResult&)>;
    std::function<void(const QString& path, OpenDone done)> open;
    // Called when the file could not be opened, with the message and the
    // file; by default a message box with "Открыть папку" and "Сохранить
    // копию…" besides OK.
    std::function<void(const QString& text, const QString& path)> openFailed;
    // The window the message boxes and the save dialog belong to.
    QWidget* parent = nullptr;
    // The last file written.
    QString lastPath;

  private:
    void showOpenFailure(const QString& text, const QString& path);
    void saveCopy(const QString& path);

    PeriodText period_;
    IMessages& messages_;
};

} // namespace velt::gui
