#pragma once
// The window lives in a module of its own, velt-report-gui.so, which the
// program loads only when it opens the window: the command line starts
// without loading the window toolkit. The module is looked for beside the
// program (a build tree, a portable copy), then in ../lib/velt-report/ from
// the program's real location (an installed package), symbolic links to the
// program resolved.
#include <filesystem>
#include <ostream>
#include <vector>

// The module's one entry point, int ENTRY(int argc, char** argv): it opens
// the main window, runs the event loop and returns the exit code. The name
// carries a number that changes whenever the entry's signature or meaning
// does, so that a module of another build is refused instead of called.
#define VELT_WINDOW_MODULE_ENTRY velt_report_run_gui_v1

namespace velt::app {

inline constexpr const char* kWindowModuleFile = "velt-report-gui.so";

// Where the module is looked for, in order, for the program at `program`
// (its real path).
std::vector<std::filesystem::path> WindowModulePlaces(const std::filesystem::path& program);

// Loads the module from the first of WindowModulePlaces(program) that
// exists and runs the window; returns its exit code. When no place holds
// the module, or the one found cannot be loaded or lacks the entry point,
// says so on err (naming the file and what is wrong) and returns 1.
int RunWindowModule(const std::filesystem::path& program, int argc, char** argv, std::ostream& err);

} // namespace velt::app
