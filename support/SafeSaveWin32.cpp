// The Windows side of SafeSave: every system call of a save is here. The
// bytes go to a temporary file beside the target, are flushed to the disk
// (FlushFileBuffers), and the file is then moved to the target's name
// (MoveFileExW, written through).
#include "support/SafeSave.h"

#include "support/Error.h"
#include "support/NativePath.h"
#include "support/ReadOnlyFile.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <system_error>

#include <windows.h>

namespace velt {

namespace fs = std::filesystem;

namespace {

// Another program holds the file open and does not let it be replaced (a
// spreadsheet application showing last month's report).
bool HeldError(DWORD e)
{
    return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION;
}

ErrorArg Why(DWORD e)
{
    return SystemErrorCause(std::error_code(static_cast<int>(e), std::system_category()));
}

// What stands at a name about to be replaced.
struct Target {
    bool exists = false;
    bool regular = false;
    bool held = false;
    bool readOnly = false;
    ErrorArg kind = ""; // when not a regular file
    fs::path resolved;  // where a symbolic link leads, else the name itself
};

Target Inspect(const fs::path& path)
{
    Target t;
    t.resolved = path;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            return t;
        // A device name (NUL, CON) has no attributes to tell; it exists.
        t.exists = true;
        t.kind = ErrorMessage(ErrorKind::FileIsDevice, {});
        return t;
    }
    t.exists = true;
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        std::error_code ec;
        const fs::path target = fs::canonical(path, ec);
        if (!ec)
            t.resolved = target;
    }
    if (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        t.kind = ErrorMessage(ErrorKind::FileIsFolder, {});
        return t;
    }
    t.readOnly = (attributes.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Asking for delete access with every sharing tells whether another
    // program holds the file open without letting it be replaced.
    const HANDLE h = CreateFileW(t.resolved.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        t.held = HeldError(GetLastError());
        t.regular = true;
        return t;
    }
    const DWORD type = GetFileType(h);
    CloseHandle(h);
    if (type != FILE_TYPE_DISK) {
        t.kind = ErrorMessage(type == FILE_TYPE_PIPE ? ErrorKind::FileIsPipe : ErrorKind::FileIsDevice, {});
        return t;
    }
    t.regular = true;
    return t;
}

} // namespace

fs::path ReplaceTarget(const fs::path& path)
{
    const std::string shown = Utf8FromPath(path);
    const Target t = Inspect(path);
    if (!t.exists)
        return path;
    ErrorArg named = shown;
    if (t.resolved != path)
        named = ErrorMessage(ErrorKind::SaveVia, {shown, Utf8FromPath(t.resolved)});
    if (!t.regular)
        throw SaveError(ErrorKind::SaveNotRegular, {named, t.kind}, shown);
    return t.resolved;
}

struct SafeSave::Native {
    fs::path path, target, tmp;
    std::string shown;
    Existing existing = Existing::Refuse;
    HANDLE h = INVALID_HANDLE_VALUE;
    std::uint64_t end = 0; // where the next appended byte goes
    bool done = false;     // committed, or the temporary file already removed

    [[noreturn]] void fail(ErrorKind kind, ErrorArgs args = {})
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        if (!done)
            DeleteFileW(tmp.c_str());
        done = true;
        throw SaveError(ErrorKind::InFile, {shown, ErrorMessage(kind, std::move(args))}, shown);
    }

    void writeAt(std::uint64_t offset, std::string_view bytes)
    {
        while (!bytes.empty()) {
            OVERLAPPED where{};
            where.Offset = static_cast<DWORD>(offset);
            where.OffsetHigh = static_cast<DWORD>(offset >> 32);
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 24));
            DWORD wrote = 0;
            if (!WriteFile(h, bytes.data(), want, &wrote, &where) || wrote == 0)
                fail(ErrorKind::SaveCannotWrite, {Why(GetLastError())});
            bytes.remove_prefix(wrote);
            offset += wrote;
        }
    }
};

SafeSave::SafeSave(const fs::path& path, Existing existing) : native_(std::make_unique<Native>())
{
    Native& n = *native_;
    n.path = path;
    n.shown = Utf8FromPath(path);
    n.existing = existing;
    const Target t = Inspect(path);
    if (existing == Existing::Refuse && t.exists)
        throw SaveError(ErrorKind::SaveExists, {n.shown}, n.shown);
    n.target = existing != Existing::Refuse ? ReplaceTarget(path) : path;
    if (t.exists && t.held)
        throw SaveError(ErrorKind::SaveHeld, {n.shown}, n.shown);
    if (t.exists && existing == Existing::ReplaceWritable && t.readOnly)
        throw SaveError(ErrorKind::SaveReadOnly, {n.shown, Why(ERROR_ACCESS_DENIED)}, n.shown);
    fs::path dir = n.target.parent_path();
    if (dir.empty())
        dir = L".";
    // A name of our own beside the target: the move then stays on its disk.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && n.h == INVALID_HANDLE_VALUE; ++attempt) {
        n.tmp = dir / (L"." + n.target.filename().wstring() + L"." + std::to_wstring(GetCurrentProcessId()) +
                       L"-" + std::to_wstring(counter++) + L".tmp");
        n.h =
            CreateFileW(n.tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (n.h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (n.h == INVALID_HANDLE_VALUE) {
        n.done = true;
        throw SaveError(ErrorKind::SaveCannotCreate, {n.shown, Utf8FromPath(dir), Why(GetLastError())},
                        n.shown);
    }
}

SafeSave::~SafeSave()
{
    Native& n = *native_;
    if (n.h != INVALID_HANDLE_VALUE)
        CloseHandle(n.h);
    if (!n.done)
        DeleteFileW(n.tmp.c_str());
}

void SafeSave::write(std::string_view bytes)
{
    Native& n = *native_;
    if (n.h == INVALID_HANDLE_VALUE)
        throw std::logic_error("SafeSave::write after the save ended");
    n.writeAt(n.end, bytes);
    n.end += bytes.size();
}

void SafeSave::writeAt(std::uint64_t offset, std::string_view bytes)
{
    Native& n = *native_;
    if (n.h == INVALID_HANDLE_VALUE)
        throw std::logic_error("SafeSave::writeAt after the save ended");
    n.writeAt(offset, bytes);
}

void SafeSave::commit()
{
    Native& n = *native_;
    if (n.h == INVALID_HANDLE_VALUE)
        throw std::logic_error("SafeSave::commit after the save ended");
    if (!FlushFileBuffers(n.h))
        n.fail(ErrorKind::SaveCannotWrite, {Why(GetLastError())});
    CloseHandle(n.h);
    n.h = INVALID_HANDLE_VALUE;
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (n.existing != Existing::Refuse) {
        // Checked again: the write may have taken a while, and something
        // else may have taken the name meanwhile.
        fs::path now;
        try {
            now = ReplaceTarget(n.target);
        } catch (const SaveError& e) {
            DeleteFileW(n.tmp.c_str());
            n.done = true;
            throw SaveError(e.message(), n.shown);
        }
        if (now != n.target)
            n.fail(ErrorKind::SaveLinkSwapped);
        flags |= MOVEFILE_REPLACE_EXISTING;
    }
    if (!MoveFileExW(n.tmp.c_str(), n.target.c_str(), flags)) {
        const DWORD e = GetLastError();
        if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
            n.fail(ErrorKind::SaveExistsNow);
        // Taken meanwhile by a program that holds it open.
        if (HeldError(e) || (e == ERROR_ACCESS_DENIED && Inspect(n.target).held))
            n.fail(ErrorKind::SaveHeldNow);
        n.fail(ErrorKind::SaveCannotRename, {Why(e)});
    }
    n.done = true;
}

bool CreateNewPrivateFile(const fs::path& path)
{
    // The folders the program makes such files in (the user's temporary
    // folder) are the user's own; a new file inherits that.
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS)
            return false;
        // A folder of that name answers "access denied".
        if (e == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
            return false;
        throw std::system_error(static_cast<int>(e), std::system_category());
    }
    CloseHandle(h);
    return true;
}

void SaveFile(const fs::path& path, std::string_view bytes, Existing existing)
{
    SafeSave save(path, existing);
    save.write(bytes);
    save.commit();
}

} // namespace velt
