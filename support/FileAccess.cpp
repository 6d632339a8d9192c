/*
 * Answers WhyNotWritable on each platform: the Windows build tries to open the file for writing,
 * or to create a temporary file in a folder, and the POSIX build asks access(2). Either way a
 * refusal comes back as the result of LastSystemError(), taken right after the failing call.
 */
#include "support/FileAccess.h"

#include "support/ReadOnlyFile.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace velt {

#ifdef _WIN32

std::optional<ErrorArg> WhyNotWritable(const std::filesystem::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return LastSystemError();
    HANDLE h = INVALID_HANDLE_VALUE;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        // A folder's read-only flag means nothing; only trying tells.
        const std::wstring probe =
            (path / (L"velt-report-write-test-" + std::to_wstring(GetCurrentProcessId()) + L".tmp"))
                .wstring();
        // CREATE_NEW with the process id in the name leaves any existing file untouched, and
        // FILE_FLAG_DELETE_ON_CLOSE removes the probe when the handle is closed below.
        h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    } else {
        h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE)
        return LastSystemError();
    CloseHandle(h);
    return std::nullopt;
}

#else

std::optional<ErrorArg> WhyNotWritable(const std::filesystem::path& path)
{
    // ec absorbs a failure of is_directory, so a missing path counts as a file and access()
    // supplies the reason.
    std::error_code ec;
    // A folder needs search permission too, to create a file in it.
    const int mode = std::filesystem::is_directory(path, ec) ? W_OK | X_OK : W_OK;
    if (::access(path.c_str(), mode) == 0)
        return std::nullopt;
    return LastSystemError();
}

#endif

} // namespace velt
