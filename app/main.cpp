// Program entry: with a sub-command the program works headless; without
// arguments it opens the main window.
#include "app/cli/Cli.h"

#include <csignal>
#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef VELT_WITH_GUI
#include "app/WindowModule.h"
#endif

int main(int argc, char** argv)
{
    // A write past the file-size limit (ulimit -f) would otherwise end the
    // program at once, leaving a temporary file behind; ignored, the write
    // fails with EFBIG and is reported like any other write error.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc > 1) {
#if defined(__GLIBC__)
        // A command runs once and ends: memory it has given back is kept for
        // what it asks for next (every page the system hands out anew costs a
        // fault and its clearing), its threads take it from two pools (one a
        // core: the two sheets of the report are filled side by side, each
        // making tens of thousands of rows, and one pool would have them
        // wait for each other), and arrays of up to 64 MB come from those
        // pools too. On the report of a large station this saves a fifth of
        // the page faults (with --json a quarter) and a few per cent of the
        // time. The window, which stays open, keeps the defaults.
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        mallopt(M_ARENA_MAX, 2);
#endif
        velt::cli::Args args(argv + 1, argv + argc);
        return velt::cli::Run(args, std::cout, std::cerr);
    }
#ifdef VELT_WITH_GUI
    return velt::app::RunWindowModule(velt::cli::ProgramPath(), argc, argv, std::cerr);
#else
    std::cerr << "velt-report: built without a window; see velt-report --help\n";
    return 2;
#endif
}
