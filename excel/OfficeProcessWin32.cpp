/*
 * Windows counterparts of the same three functions, sharing no state. FindOffice takes the first
 * existing absolute path among the App Paths registry entries (current user before machine) and
 * then LibreOffice under each Program Files folder. MakePrivateTempFolder tries numbered names
 * until CreateDirectoryW makes one. RunToEnd builds a quoted command line, waits up to the limit
 * and terminates the process after that.
 */
#include "excel/OfficeProcess.h"

#include "support/NativePath.h"

#include <system_error>

#include <windows.h>

namespace velt::excel {

namespace {

// A registry string value, or empty.
std::wstring RegistryText(HKEY root, const wchar_t* key)
{
    // RegGetValueW takes and returns the size in bytes and fails rather than truncate a longer
    // value; the result is cut at its first NUL.
    std::wstring buf(32768, L'\0');
    DWORD size = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key, nullptr, RRF_RT_REG_SZ, nullptr, buf.data(), &size) != ERROR_SUCCESS)
        return {};
    buf.resize(wcsnlen(buf.c_str(), buf.size()));
    return buf;
}

// One argument of a Windows command line, quoted as CommandLineToArgvW reads it.
std::wstring Quoted(const std::wstring& a)
{
    // Backslashes are held back until the next character is seen. Before a quote they are doubled
    // plus one, so a\"b gives "a\\\"b"; before anything else they are written as they are.
    std::wstring r = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        r.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        r += c;
    }
    r.append(slashes * 2, L'\\');
    return r + L"\"";
}

[[noreturn]] void ThrowLast()
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
}

} // namespace

// LibreOffice says where it is in the registry's App Paths; else its usual
// install folders.
std::optional<std::filesystem::path> FindOffice()
{
    std::vector<std::filesystem::path> candidates;
    const wchar_t* appPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\soffice.exe";
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        if (std::wstring p = RegistryText(root, appPath); !p.empty())
            candidates.emplace_back(p);
    for (const wchar_t* v : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"})
        if (const wchar_t* folder = _wgetenv(v); folder && *folder)
            candidates.push_back(std::filesystem::path(folder) / L"LibreOffice" / L"program" /
                                 L"soffice.exe");
    for (const auto& c : candidates) {
        std::error_code ec;
        // A relative registry value is skipped; candidates are tried in the order they were
        // gathered.
        if (c.is_absolute() && std::filesystem::is_regular_file(c, ec))
            return c;
    }
    return std::nullopt;
}

std::filesystem::path MakePrivateTempFolder(const std::string& prefix)
{
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec)
        throw std::system_error(ec);
    // The user's temporary folder is the user's own; a new folder in it
    // inherits that.
    for (unsigned i = 0; i < 100; ++i) {
        // For example, prefix "tmp" gives tmp4242-9001234-0; only "already exists" moves on to the
        // next attempt.
        const auto candidate =
            temp / (PathFromUtf8(prefix).wstring() + std::to_wstring(GetCurrentProcessId()) + L"-" +
                    std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(i));
        if (CreateDirectoryW(candidate.c_str(), nullptr))
            return candidate;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            ThrowLast();
    }
    // After 100 taken names, that last error is thrown.
    ThrowLast();
}

bool RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
              std::chrono::seconds limit)
{
    std::wstring commandLine = Quoted(program.wstring());
    for (const std::string& a : args)
        commandLine += L" " + Quoted(PathFromUtf8(a).wstring());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Given as the application name, the program is not searched for; the command line is passed
    // as a writable buffer, and no handles are inherited.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
        ThrowLast();
    // Only the process handle is needed for the wait.
    CloseHandle(pi.hThread);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    const DWORD waited = WaitForSingleObject(pi.hProcess, static_cast<DWORD>(ms));
    // Unless the process ended within the limit, it is terminated with exit code 1 and given up to
    // five seconds to go.
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hProcess);
        return false;
    }
    CloseHandle(pi.hProcess);
    return true;
}

} // namespace velt::excel
