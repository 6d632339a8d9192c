#include "app/ProcessSetup.h"

#ifdef _WIN32
#include "app/core/FilePlaces.h"
#include "support/NativePath.h"
#include "support/ReadOnlyFile.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <io.h>
#else
#include <csignal>
#endif

namespace velt::app {

#ifdef _WIN32

void PrepareProcess()
{
    // Libraries named without a path come from the program's folder or the
    // system's; the current folder is out of every search.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    SetDllDirectoryW(L"");
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < n; ++i) {
        const int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string s(len > 0 ? static_cast<std::size_t>(len - 1) : 0, '\0');
        if (len > 1)
            WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, s.data(), len, nullptr, nullptr);
        args.push_back(std::move(s));
    }
    LocalFree(wide);
    return args;
}

int StartWindowProgram(std::ostream& err)
{
    // Only from beside the program's real, absolute location.
    std::string why;
    const std::string self = ReadRunningProgramPath(why);
    if (self.empty()) {
        err << "velt-report: cannot start the window: the program's own location is unknown (" << why
            << ")\n";
        return 1;
    }
    const std::filesystem::path window = PathFromUtf8(self).parent_path() / PathFromUtf8(kWindowProgramFile);
    std::wstring commandLine = L"\"" + window.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(window.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        err << "velt-report: cannot start the window " << Utf8FromPath(window) << " ("
            << WindowsErrorText(GetLastError()) << ")\n";
        return 1;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}

#else

void PrepareProcess()
{
    // A write past the file-size limit (ulimit -f) would otherwise end the
    // program at once, leaving a temporary file behind; ignored, the write
    // fails with EFBIG and is reported like any other write error.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return {argv + 1, argv + argc};
}

#endif

} // namespace velt::app
