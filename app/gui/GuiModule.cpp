// The window as a module of its own (app/WindowModule.h), which the program
// loads only when it opens the window.
#include "app/WindowModule.h"
#include "app/gui/GuiMain.h"

extern "C" __attribute__((visibility("default"))) int VELT_WINDOW_MODULE_ENTRY(int argc, char** argv)
{
    return velt::gui::RunGui(argc, argv);
}
