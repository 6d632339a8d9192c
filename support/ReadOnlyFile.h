#pragma once
// A regular file opened for reading, the one way the program opens a file it
// only reads (the scheduler's tables, the association table's first bytes, a
// classification to import). On POSIX systems it reads with pread; on
// Windows the file is opened sharing read, write and delete access, so that
// a scheduler that keeps a table open while writing it is never blocked by
// us nor blocks us. Anything but a regular file (a folder, a device, a pipe)
// is refused without waiting on it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "support/ErrorKind.h"

namespace velt {

// Why a file could not be opened or read; `cause` is the system's own
// words for CannotOpen and CannotRead, the kind of file for NotRegular
// ("a named pipe", "a device"...), in English and, where known, Russian.
class ReadOnlyFileError : public std::runtime_error {
  public:
    enum class Kind { Missing, Folder, NotRegular, CannotOpen, CannotRead };
    ReadOnlyFileError(Kind kind, ErrorArg cause)
        : std::runtime_error(cause.text(ErrorLanguage::English)), kind_(kind), cause_(std::move(cause))
    {
    }
    Kind kind() const noexcept { return kind_; }
    const ErrorArg& cause() const noexcept { return cause_; }

  private:
    Kind kind_;
    ErrorArg cause_;
};

class ReadOnlyFile {
  public:
    // Throws ReadOnlyFileError.
    static ReadOnlyFile open(const std::filesystem::path& file);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Bytes in the file now. Throws std::system_error when the system
    // cannot tell.
    std::uint64_t size() const;
    // Last modification, in nanoseconds since 1970-01-01 UTC. Throws
    // std::system_error when the system cannot tell.
    std::int64_t mtime() const;
    // Reads up to n bytes at offset into out; returns how many were read,
    // fewer only at the end of the file. Throws std::system_error for an
    // I/O error.
    std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const;
    // The whole file from its start. Throws std::system_error.
    std::string readAll() const;

  private:
    explicit ReadOnlyFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_; // a descriptor, or a Windows HANDLE
};

#ifdef _WIN32
// The system's words for a Windows error code, as UTF-8 text (in the
// system's language).
std::string WindowsErrorText(unsigned long code);
#endif

// The whole of what a command is given to read: a regular file, or on POSIX
// systems also a pipe or /dev/stdin (read to its end). ReadOnlyFileError when
// it cannot be opened (Kind::Folder for a folder), std::system_error when a
// read fails.
std::string ReadWholeInput(const std::filesystem::path& file);

// The system's words for an error code a system call gave (an errno value,
// or a Windows error code in the system category on Windows); other
// categories give their own message.
ErrorArg SystemErrorCause(const std::error_code& code);

// The system's words for the last error of a system call (errno, or
// GetLastError on Windows), for messages in either language.
ErrorArg LastSystemError();

} // namespace velt
