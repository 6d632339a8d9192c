#include "app/WindowModule.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

namespace velt::app {

namespace {

#define VELT_STRINGIFY2(x) #x
#define VELT_STRINGIFY(x) VELT_STRINGIFY2(x)
constexpr const char* kEntry = VELT_STRINGIFY(VELT_WINDOW_MODULE_ENTRY);

} // namespace

std::vector<std::filesystem::path> WindowModulePlaces(const std::filesystem::path& program)
{
    const std::filesystem::path dir = program.parent_path();
    return {dir / kWindowModuleFile,
            (dir / ".." / "lib" / "velt-report" / kWindowModuleFile).lexically_normal()};
}

int RunWindowModule(const std::filesystem::path& program, int argc, char** argv, std::ostream& err)
{
    const std::vector<std::filesystem::path> places = WindowModulePlaces(program);
    const std::filesystem::path* found = nullptr;
    for (const std::filesystem::path& place : places) {
        std::error_code ec;
        if (std::filesystem::exists(place, ec)) {
            found = &place;
            break;
        }
    }
    if (!found) {
        err << "velt-report: cannot open the window: its module " << kWindowModuleFile
            << " is missing (looked for " << places[0].string() << " and " << places[1].string()
            << "); the sub-commands work without it (velt-report --help)\n";
        return 1;
    }
    // The module stays loaded until the program ends: the window's toolkit
    // keeps running code of it until then.
    void* handle = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        err << "velt-report: cannot open the window: " << found->string() << " cannot be loaded ("
            << (why ? why : "no reason given") << ")\n";
        return 1;
    }
    using Entry = int (*)(int, char**);
    const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kEntry));
    if (!entry) {
        err << "velt-report: cannot open the window: " << found->string() << " has no entry point " << kEntry
            << " (a module of another version of the program?)\n";
        return 1;
    }
    return entry(argc, argv);
}

} // namespace velt::app
