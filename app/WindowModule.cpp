#include "app/WindowModule.h"

#include "app/core/FilePlaces.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace velt::app {

namespace fs = std::filesystem;

namespace {

#define VELT_STRINGIFY2(x) #x
#define VELT_STRINGIFY(x) VELT_STRINGIFY2(x)
constexpr const char* kEntry = VELT_STRINGIFY(VELT_WINDOW_MODULE_ENTRY);

std::string Octal(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why the file or folder at `p` may not be trusted with code the program
// runs: someone besides its owner can write it, or its owner is neither the
// user running the program nor root. A folder of root's that everyone may
// write but only the owner of a name may remove it from (the sticky bit, as
// /tmp) is trusted. Empty when it may be trusted.
std::string LooseHold(const fs::path& p, bool folder)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return p.string() + " cannot be examined (" + std::strerror(errno) + ")";
    if (folder != S_ISDIR(st.st_mode))
        return p.string() + (folder ? " is not a folder" : " is a folder");
    const uid_t me = ::getuid();
    if (st.st_uid != 0 && st.st_uid != me)
        return p.string() + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !(folder && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0))
        return p.string() + " can be written by others than its owner (mode " + Octal(st.st_mode) + ")";
    return {};
}

// The folders from `from` to `to`: up from `from` to the folder the two
// share, then down to `to`, both ends included.
std::vector<fs::path> FoldersBetween(const fs::path& from, const fs::path& to)
{
    std::vector<fs::path> a, b;
    for (fs::path p = from;; p = p.parent_path()) {
        a.push_back(p);
        if (p == p.parent_path())
            break;
    }
    for (fs::path p = to;; p = p.parent_path()) {
        b.push_back(p);
        if (p == p.parent_path())
            break;
    }
    // Both lists end at the root: drop what they share but the last.
    while (a.size() > 1 && b.size() > 1 && a[a.size() - 2] == b[b.size() - 2]) {
        a.pop_back();
        b.pop_back();
    }
    std::vector<fs::path> out(a.begin(), a.end());
    for (auto it = b.rbegin() + 1; it != b.rend(); ++it)
        out.push_back(*it);
    return out;
}

} // namespace

std::vector<fs::path> WindowModulePlaces(const fs::path& program)
{
    const fs::path dir = program.parent_path();
    return {dir / kWindowModuleFile,
            (dir / ".." / "lib" / "velt-report" / kWindowModuleFile).lexically_normal()};
}

std::string UntrustedModule(const fs::path& program, const fs::path& module)
{
    for (const fs::path& folder : FoldersBetween(program.parent_path(), module.parent_path()))
        if (std::string why = LooseHold(folder, true); !why.empty())
            return why;
    return LooseHold(module, false);
}

int RunWindowModule(int argc, char** argv, std::ostream& err)
{
    // The module is looked for only from where the program really lies:
    // never from the current folder, which a name without a folder, or a
    // relative one, would mean.
    std::string unknown;
    const fs::path program = ReadRunningProgramPath(unknown);
    if (program.empty()) {
        err << "velt-report: cannot open the window: the program's own location cannot be told (" << unknown
            << "), and its module " << kWindowModuleFile
            << " is looked for only there; the sub-commands work without it (velt-report --help)\n";
        return 1;
    }
    const std::vector<fs::path> places = WindowModulePlaces(program);
    const fs::path* found = nullptr;
    for (const fs::path& place : places) {
        std::error_code ec;
        if (fs::exists(place, ec)) {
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
    // Code that others could have put or changed there is not run as this
    // user.
    if (const std::string why = UntrustedModule(program, *found); !why.empty()) {
        err << "velt-report: cannot open the window: its module " << found->string()
            << " is not trusted: " << why << "\n";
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
