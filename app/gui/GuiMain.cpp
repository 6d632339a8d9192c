#include "app/gui/GuiMain.h"

#include "app/core/FilePlaces.h"
#include "app/gui/TForm_VELT_Report.h"
#include "app/gui/TempWorkbookSink.h"
#include "support/Engine.h"
#include "support/Error.h"

#include <memory>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>

namespace velt::gui {

bool InstallQtTranslation(QCoreApplication& app, const QString& programDir)
{
    const QDir dir(programDir);
    const QString places[] = {dir.filePath(QStringLiteral("translations")),
                              dir.filePath(QStringLiteral("../share/velt-report/translations")),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& place : places) {
        auto translator = std::make_unique<QTranslator>(&app);
        if (translator->load(QStringLiteral("qtbase_ru"), place) && app.installTranslator(translator.get())) {
            translator.release(); // owned by the application
            return true;
        }
    }
    return false;
}

int RunGui(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velt-report"));
    InstallQtTranslation(app, QCoreApplication::applicationDirPath());
    // The menu entry's name and icon, for the panels and window lists.
    QGuiApplication::setDesktopFileName(QStringLiteral("velt-report"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("velt-report")));

    // The same places as every command's, from the program's real location.
    FilePlaces places;
    try {
        places = DecidePlaces(PlaceEnvironment::Current());
    } catch (const std::exception& e) {
        const auto* known = dynamic_cast<const Error*>(&e);
        MessageBoxes(nullptr).error(
            std::string(
                "Не найдена папка для файла настроек и таблицы ассоциаций: не заданы ни XDG_CONFIG_HOME "
                "и XDG_DATA_HOME, ни HOME (") +
            (known ? known->russian() : std::string(e.what())) + ")");
        return 1;
    }
    TForm_VELT_Report window(std::move(places));
    MessageBoxes boxes(&window);
    ReportForm& logic = window.logic();
    TempWorkbookSink sink([&logic] { return logic.RunPeriodText(); }, boxes);
    sink.parent = &window;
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
    return app.exec();
}

} // namespace velt::gui
