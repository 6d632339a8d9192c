#pragma once

namespace velt::gui {

// Opens the main window and runs the event loop; returns the exit code.
int RunGui(int argc, char** argv);

} // namespace velt::gui
