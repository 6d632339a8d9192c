/*
 * Opens files for reading only, holding either a POSIX descriptor or a Windows HANDLE in one
 * integer, with -1 meaning no file. open looks at what the path names before and after opening,
 * and throws a ReadOnlyFileError for anything but a regular file, with its kind and cause taken
 * from the platform's error. readAt reads at an explicit offset on every call, and readAll is
 * built on it. ReadWholeInput on POSIX opens without that look and reads with plain read, so pipes
 * work too. The error helpers turn system codes into ErrorArg; on Windows the common codes are
 * folded into the errno wording.
 */
#include "support/ReadOnlyFile.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velt {

using Kind = ReadOnlyFileError::Kind;

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : handle_(other.handle_)
{
    // The moved-from object keeps -1, so its destructor closes nothing.
    other.handle_ = -1;
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    if (this != &other) {
        // Running the destructor closes the handle this object held before it takes the other's.
        // Self-assignment is skipped because destroying first would close the very handle about to
        // be copied.
        this->~ReadOnlyFile();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

std::string ReadOnlyFile::readAll() const
{
    std::string bytes;
    // A 64 KiB stack buffer. Each pass appends what it got, so memory grows only with the file.
    unsigned char buf[65536];
    for (;;) {
        // The offset is the number of bytes already gathered, so each pass resumes where the last
        // stopped. For a 100000-byte file the passes return 65536, then 34464, then 0, and the 0
        // ends the loop.
        const std::size_t n = readAt(bytes.size(), sizeof buf, buf);
        if (n == 0)
            return bytes;
        bytes.append(reinterpret_cast<const char*>(buf), n);
    }
}

#ifdef _WIN32

namespace {

HANDLE H(std::intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

[[noreturn]] void ThrowLast()
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            WindowsErrorText(GetLastError()));
}

} // namespace

// A Windows error code in words: the common ones as the POSIX side words
// them (with their Russian), the rest as the system words them.
static ErrorArg WindowsCause(DWORD e)
{
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ErrorArg::SystemError(ENOENT);
    case ERROR_ACCESS_DENIED:
        return ErrorArg::SystemError(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ErrorArg::SystemError(ENOSPC);
    // Any other code keeps the system's own text.
    default:
        return ErrorArg(WindowsErrorText(e));
    }
}

ErrorArg LastSystemError()
{
    return WindowsCause(GetLastError());
}

ErrorArg SystemErrorCause(const std::error_code& code)
{
    // On Windows the system category holds GetLastError codes, so they go through the same
    // folding. The generic category holds errno values.
    if (code.category() == std::system_category())
        return WindowsCause(static_cast<DWORD>(code.value()));
    if (code.category() == std::generic_category())
        return ErrorArg::SystemError(code.value());
    return ErrorArg(code.message());
}

std::string WindowsErrorText(unsigned long code)
{
    wchar_t* buf = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    // FormatMessageW returns the character count without the terminator; on failure it returns 0,
    // which leaves w empty.
    std::wstring w = n ? std::wstring(buf, n) : std::wstring();
    if (buf)
        LocalFree(buf);
    // Trailing line breaks, periods and spaces are cut so the text can sit inside a sentence:
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.' || w.back() == L' '))
        w.pop_back();
    // A code with no system text, such as 12345, gives "error 12345".
    if (w.empty())
        return "error " + std::to_string(code);
    // The first call only measures; because the length is passed explicitly, len counts bytes
    // without a terminator. The second call fills s.
    const int len =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), len, nullptr, nullptr);
    return s;
}

ReadOnlyFile ReadOnlyFile::open(const std::filesystem::path& file)
{
    const std::wstring name = file.wstring();
    // A device name (NUL, CON) may have no attributes to tell: opening it
    // below tells what it is.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    // If the attributes cannot be read, the path falls through to CreateFileW, whose error decides
    // the kind.
    if (GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &attributes) &&
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        throw ReadOnlyFileError(Kind::Folder, ErrorMessage(ErrorKind::FileIsFolder, {}));
    // Shared every way: the scheduler may write, rename or delete the table
    // while we read it, and reads what it wrote.
    const HANDLE h =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // Both not-found codes count as Missing; every other failure is CannotOpen.
        throw ReadOnlyFileError(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Kind::Missing
                                                                                       : Kind::CannotOpen,
                                WindowsCause(e));
    }
    // A device name (NUL, CON, COM1, \\.\...) opens like a file: what was
    // opened decides.
    const DWORD type = GetFileType(h);
    if (type != FILE_TYPE_DISK) {
        // No ReadOnlyFile owns the handle yet, so it is closed here before the throw.
        CloseHandle(h);
        throw ReadOnlyFileError(
            Kind::NotRegular,
            ErrorMessage(type == FILE_TYPE_PIPE ? ErrorKind::FileIsPipe : ErrorKind::FileIsDevice, {}));
    }
    return ReadOnlyFile(reinterpret_cast<std::intptr_t>(h));
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (handle_ != -1)
        CloseHandle(H(handle_));
}

std::string ReadWholeInput(const std::filesystem::path& file)
{
    return ReadOnlyFile::open(file).readAll();
}

std::uint64_t ReadOnlyFile::size() const
{
    LARGE_INTEGER n{};
    if (!GetFileSizeEx(H(handle_), &n))
        ThrowLast();
    return static_cast<std::uint64_t>(n.QuadPart);
}

std::int64_t ReadOnlyFile::mtime() const
{
    FILETIME ft{};
    if (!GetFileTime(H(handle_), nullptr, nullptr, &ft))
        ThrowLast();
    // 100-nanosecond ticks since 1601-01-01.
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // Subtracting the ticks from 1601 to 1970 moves the epoch, and multiplying by 100 turns
    // 100-nanosecond ticks into nanoseconds.
    return (ticks - 116444736000000000LL) * 100;
}

std::size_t ReadOnlyFile::readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const
{
    std::size_t done = 0;
    while (done < n) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        // Each request is capped at 1 GiB so that it fits in a DWORD; the loop asks again for the
        // rest.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(H(handle_), out + done, want, &got, &where)) {
            // Reading at or past the end can report ERROR_HANDLE_EOF. It ends the read like a
            // zero-byte result, returning what was gathered.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            ThrowLast();
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

#else

namespace {

// What a file that is not a regular file is, for messages.
ErrorMessage FileKind(mode_t mode)
{
    // Mode bits are tested in turn; whatever matches none of them is reported as unknown.
    if (S_ISFIFO(mode))
        return {ErrorKind::FileIsPipe, {}};
    if (S_ISCHR(mode))
        return {ErrorKind::FileIsCharDevice, {}};
    if (S_ISBLK(mode))
        return {ErrorKind::FileIsBlockDevice, {}};
    if (S_ISSOCK(mode))
        return {ErrorKind::FileIsSocket, {}};
    return {ErrorKind::FileIsUnknown, {}};
}

[[noreturn]] void Refuse(mode_t mode)
{
    // A folder gets its own kind, Folder, rather than NotRegular.
    if (S_ISDIR(mode))
        throw ReadOnlyFileError(Kind::Folder, ErrorMessage(ErrorKind::FileIsFolder, {}));
    throw ReadOnlyFileError(Kind::NotRegular, FileKind(mode));
}

ErrorArg ErrnoText(int e)
{
    return ErrorArg::SystemError(e);
}

struct stat Stat(int fd)
{
    struct stat st {};
    // A failure is thrown as std::system_error, as size and mtime declare.
    if (::fstat(fd, &st) != 0)
        throw std::system_error(errno, std::generic_category());
    return st;
}

} // namespace

ErrorArg LastSystemError()
{
    return ErrorArg::SystemError(errno);
}

ErrorArg SystemErrorCause(const std::error_code& code)
{
    if (code.category() == std::generic_category() || code.category() == std::system_category())
        return ErrorArg::SystemError(code.value());
    return ErrorArg(code.message());
}

ReadOnlyFile ReadOnlyFile::open(const std::filesystem::path& file)
{
    auto cannotOpen = [](int e) {
        // Only ENOENT counts as Missing.
        return ReadOnlyFileError(e == ENOENT ? Kind::Missing : Kind::CannotOpen, ErrnoText(e));
    };
    // Look before opening: opening a named pipe waits for a writer, and a
    // device may act on being opened.
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(file.c_str(), &st) != 0)
        throw cannotOpen(errno);
    if (!S_ISREG(st.st_mode))
        Refuse(st.st_mode);
    // Non-blocking in case the name was given to a pipe meanwhile; what was
    // opened decides.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw cannotOpen(errno);
    // The opened descriptor is checked again, because the name may have changed between stat and
    // open. A failure here is reported as CannotRead.
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        throw ReadOnlyFileError(Kind::CannotRead, ErrnoText(e));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        Refuse(st.st_mode);
    }
    // Blocking mode is restored for later reads. If F_GETFL fails, the descriptor stays
    // non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return ReadOnlyFile(fd);
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (handle_ != -1)
        ::close(static_cast<int>(handle_));
}

std::string ReadWholeInput(const std::filesystem::path& file)
{
    // Opened without a look first: a pipe or /dev/stdin is read as well as
    // a file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        throw ReadOnlyFileError(e == ENOENT ? Kind::Missing : Kind::CannotOpen, ErrnoText(e));
    }
    // Closed however the reading ends.
    struct Closer {
        int fd;
        // The destructor runs on return and on every throw below, so the descriptor is never left
        // open.
        ~Closer() { ::close(fd); }
    } const closer{fd};
    struct stat st {};
    // A failed fstat is ignored and reading goes ahead. The check only gives a folder the Folder
    // kind instead of a read error.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        throw ReadOnlyFileError(Kind::Folder, ErrorMessage(ErrorKind::FileIsFolder, {}));
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return bytes;
        if (n < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category());
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
}

std::uint64_t ReadOnlyFile::size() const
{
    return static_cast<std::uint64_t>(Stat(static_cast<int>(handle_)).st_size);
}

std::int64_t ReadOnlyFile::mtime() const
{
    const struct stat st = Stat(static_cast<int>(handle_));
    // Whole seconds times 1e9, plus the nanosecond part, gives nanoseconds since 1970.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Reads with pread (never mmap): a file that shrinks under us gives a short
// read, never a SIGBUS.
std::size_t ReadOnlyFile::readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const
{
    std::size_t done = 0;
    while (done < n) {
        // pread may return fewer bytes than asked, so the loop asks for the rest at the advanced
        // offset. A result of 0 means end of file and returns the short count.
        const ssize_t r =
            ::pread(static_cast<int>(handle_), out + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category());
        }
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

#endif

} // namespace velt
