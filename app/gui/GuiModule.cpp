// The window as a module of its own (velt-report-gui.so beside the program),
// which the program loads only when it opens the window: the command line
// starts without loading the window toolkit.
#include "app/gui/GuiMain.h"

extern "C" __attribute__((visibility("default"))) int velt_report_run_gui(int argc, char** argv)
{
    return velt::gui::RunGui(argc, argv);
}
