#include "app/gui/GuiMain.h"

#include "app/gui/TForm_VELT_Report.h"
#include "app/gui/TempWorkbookSink.h"
#include "support/Engine.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

namespace velt::gui {

int RunGui(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velt-report"));
    // Long work on this thread lets the window breathe through Process_Pause.
    SetProcessEventsHook([] { QCoreApplication::processEvents(); });

    TForm_VELT_Report window(QCoreApplication::applicationFilePath());
    MessageBoxes boxes(&window);
    ReportForm& logic = window.logic();
    TempWorkbookSink sink([&logic] { return logic.RunPeriodText(); }, boxes);
    window.setWorkbookSink(&sink);
    logic.busyCursor = [](bool busy) {
        if (busy && QApplication::overrideCursor())
            QApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
        else if (busy)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            while (QApplication::overrideCursor())
                QApplication::restoreOverrideCursor();
    };

    if (!window.FormCreate())
        return 1;

    if (QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - window.rect().center());
    }
    window.show();
    const int rc = app.exec();
    SetProcessEventsHook(nullptr);
    return rc;
}

} // namespace velt::gui
