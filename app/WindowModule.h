#pragma once
// The window lives in a module of its own, velt-report-gui.so, which the
// program loads only when it opens the window: the command line starts
// without loading the window toolkit. The module is looked for beside the
// program (a build tree, a portable copy), then in ../lib/velt-report/ from
// the program's real location (an installed package), symbolic links to the
// program resolved; never from the current folder, and only from folders
// that no one but their owner (the user or root) can write.
#include <filesystem>
#include <ostream>
#include <string>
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

// Why `module` may not be loaded by the program at `program`: the module
// file, or a folder from the program's folder to the module's (both
// included), can be written by others than its owner, or belongs to a user
// other than the one running the program or root (a root-owned folder with
// the sticky bit, as /tmp, is accepted). Empty when it may be loaded.
std::string UntrustedModule(const std::filesystem::path& program, const std::filesystem::path& module);

// Loads the module from the first of WindowModulePlaces() of the running
// program's real file that exists and runs the window; returns its exit
// code. When the program's location cannot be told, no place holds the
// module, the one found is not trusted (UntrustedModule), cannot be loaded
// or lacks the entry point, says so on err (naming the file and what is
// wrong) and returns 1.
int RunWindowModule(int argc, char** argv, std::ostream& err);

} // namespace velt::app
