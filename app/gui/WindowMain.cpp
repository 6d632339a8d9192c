// The window as a Windows program of its own (no console), built from the
// same libraries as the command line.
#include "app/ProcessSetup.h"
#include "app/gui/GuiMain.h"

int main(int argc, char** argv)
{
    velt::app::PrepareProcess();
    return velt::gui::RunGui(argc, argv);
}
