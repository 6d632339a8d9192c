// Program entry: with a sub-command the program works headless; without
// arguments it opens the main window.
#include "app/cli/Cli.h"

#include <csignal>
#include <filesystem>
#include <iostream>

#ifdef VELT_WITH_GUI
#include <dlfcn.h>
#endif

namespace {

#ifdef VELT_WITH_GUI
// The window lives in a module beside the program, loaded only here: the
// window toolkit's libraries take longer to load than a whole report
// command takes to run without them.
int RunWindow(int argc, char** argv)
{
    const std::filesystem::path module =
        std::filesystem::path(velt::cli::ProgramPath()).parent_path() / "velt-report-gui.so";
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Run = int (*)(int, char**);
    Run run = handle ? reinterpret_cast<Run>(::dlsym(handle, "velt_report_run_gui")) : nullptr;
    if (!run) {
        const char* why = ::dlerror();
        std::cerr << "velt-report: cannot open the window: " << (why ? why : module.string()) << "\n";
        return 2;
    }
    return run(argc, argv);
}
#endif

} // namespace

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
    return RunWindow(argc, argv);
#else
    std::cerr << "velt-report: built without a window; see velt-report --help\n";
    return 2;
#endif
}
