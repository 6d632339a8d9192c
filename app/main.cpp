// Program entry: with a sub-command the program works headless; without
// arguments it opens the main window.
#include "app/ProcessSetup.h"
#include "app/cli/Cli.h"

#include <iostream>

#ifdef VELT_WITH_GUI
#include "app/WindowModule.h"
#endif

int main(int argc, char** argv)
{
    velt::app::PrepareProcess();
    if (argc > 1) {
        const velt::cli::Args args = velt::app::ProgramArguments(argc, argv);
        return velt::cli::Run(args, std::cout, std::cerr);
    }
#if defined(_WIN32)
    // The window is a program of its own beside this one.
    return velt::app::StartWindowProgram(std::cerr);
#elif defined(VELT_WITH_GUI)
    return velt::app::RunWindowModule(argc, argv, std::cerr);
#else
    std::cerr << "velt-report: built without a window; see velt-report --help\n";
    return 2;
#endif
}
