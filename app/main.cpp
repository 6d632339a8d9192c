// Program entry: with a sub-command the program works headless; without
// arguments it opens the main window.
#include "app/cli/Cli.h"

#include <csignal>
#include <iostream>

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
        velt::cli::Args args(argv + 1, argv + argc);
        return velt::cli::Run(args, std::cout, std::cerr);
    }
#ifdef VELT_WITH_GUI
    return velt::app::RunWindowModule(argc, argv, std::cerr);
#else
    std::cerr << "velt-report: built without a window; see velt-report --help\n";
    return 2;
#endif
}
