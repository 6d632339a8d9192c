#pragma once
#include <QString>

class QCoreApplication;

namespace velt::gui {

// Opens the main window and runs the event loop; returns the exit code.
int RunGui(int argc, char** argv);

// Installs Qt's own Russian texts (dialogs, context menus) into `app`: the
// window is Russian whatever the locale. qtbase_ru.qm is looked for beside
// the program in translations/ (the build tree, a portable copy), in
// ../share/velt-report/translations/ from it (an installation), then in Qt's
// own translations folder. `programDir`: the program's real folder. False
// when none was found (the dialogs then stay in Qt's English).
bool InstallQtTranslation(QCoreApplication& app, const QString& programDir);

} // namespace velt::gui
