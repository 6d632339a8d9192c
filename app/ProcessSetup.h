#pragma once
// What a program of velt-report sets up before anything else, and its
// arguments as UTF-8 text, on each system.
//
// - POSIX systems: a write past the file-size limit fails with EFBIG
//   instead of ending the program (SIGXFSZ ignored).
// - Windows: libraries are loaded only from the program's own folder and
//   the system folder, never the current folder or PATH; stdout and stderr
//   are binary (files written through them keep "\n" line ends) and the
//   console shows UTF-8; the arguments are taken from the wide command line,
//   so that they are UTF-8 whatever the system's code page.
#include <ostream>
#include <string>
#include <vector>

namespace velt::app {

void PrepareProcess();

// The arguments after the program's name, as UTF-8 text.
std::vector<std::string> ProgramArguments(int argc, char** argv);

#ifdef _WIN32
// Starts the window program from this program's own folder (by its full
// path, never searched for) and returns 0; when it is missing or cannot be
// started, says so on err, naming the file, and returns 1.
int StartWindowProgram(std::ostream& err);
#endif

} // namespace velt::app
