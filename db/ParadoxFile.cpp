// File access: the sources the reader reads through (a file by pread, bytes
// in memory), the I/O errors they raise turned into TableReadError, and
// finding a table's file in a folder.
#include "db/ParadoxInternal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace velt::db {

namespace {

// Reads with pread (never mmap): a file that shrinks under us gives a short
// read, never a SIGBUS.
class FdSource final : public FileSource {
  public:
    explicit FdSource(int fd) : fd_(fd) {}
    ~FdSource() override { ::close(fd_); }
    FdSource(const FdSource&) = delete;
    FdSource& operator=(const FdSource&) = delete;

    std::uint64_t size() const override { return static_cast<std::uint64_t>(stat().st_size); }

    std::int64_t mtime() const override
    {
        const struct stat st = stat();
        return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }

    std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const override
    {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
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

  private:
    struct stat stat() const
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            throw std::system_error(errno, std::generic_category());
        return st;
    }
    int fd_;
};

class MemorySource final : public FileSource {
  public:
    explicit MemorySource(std::string bytes) : mem_(std::move(bytes)) {}
    std::uint64_t size() const override { return mem_.size(); }
    std::int64_t mtime() const override { return 0; }
    std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const override
    {
        if (offset >= mem_.size())
            return 0;
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, mem_.size() - offset));
        std::memcpy(out, mem_.data() + offset, k);
        return k;
    }

  private:
    std::string mem_;
};

// What a file that is not a regular file is, for messages.
ErrorMessage FileKind(mode_t mode)
{
    if (S_ISDIR(mode))
        return {ErrorKind::FileIsFolder, {}};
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

[[noreturn]] void NotAFile(const std::filesystem::path& file, mode_t mode)
{
    // A folder keeps its old, short wording.
    if (S_ISDIR(mode))
        throw TableError(ErrorKind::TableNotAFile, {file.string()}, file.string());
    throw TableError(ErrorKind::TableNotRegularFile, {file.string(), FileKind(mode)}, file.string());
}

} // namespace

std::unique_ptr<FileSource> MemoryFile(std::string bytes)
{
    return std::make_unique<MemorySource>(std::move(bytes));
}

std::string AsciiLower(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::unique_ptr<FileSource> FileSource::open(const std::filesystem::path& file)
{
    auto cannotOpen = [&](int e) -> TableError {
        if (e == ENOENT)
            return TableError(ErrorKind::TableMissing, {file.string()}, file.string());
        return TableError(ErrorKind::TableCannotOpen, {file.string(), ErrorArg::SystemError(e)},
                          file.string());
    };
    // Look before opening: opening a named pipe waits for a writer, and a
    // device may act on being opened.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        throw cannotOpen(errno);
    if (!S_ISREG(st.st_mode))
        NotAFile(file, st.st_mode);
    // Non-blocking in case the name was given to a pipe meanwhile; what was
    // opened decides.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw cannotOpen(errno);
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        throw TableReadError(ErrorKind::TableCannotRead, {file.string(), ErrorArg::SystemError(e)},
                             file.string());
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        NotAFile(file, st.st_mode);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return std::make_unique<FdSource>(fd);
}

std::uint64_t Table::Impl::SizeOf(const FileSource& f, const std::string& fileName)
{
    try {
        return f.size();
    } catch (const std::system_error& e) {
        ReadFailed(fileName, e);
    }
}

std::size_t Table::Impl::ReadAt(const FileSource& f, const std::string& fileName, std::uint64_t offset,
                                std::size_t n, unsigned char* out)
{
    try {
        return f.readAt(offset, n, out);
    } catch (const std::system_error& e) {
        ReadFailed(fileName, e);
    }
}

void Table::Impl::ReadFailed(const std::string& fileName, const std::system_error& e)
{
    throw TableReadError(ErrorKind::TableCannotRead,
                         {fileName, e.code().category() == std::generic_category() ||
                                            e.code().category() == std::system_category()
                                        ? ErrorArg::SystemError(e.code().value())
                                        : ErrorArg(e.code().message())});
}

std::int64_t Table::Impl::fileTime() const
{
    try {
        return src->mtime();
    } catch (const std::system_error& e) {
        ReadFailed(name, e);
    }
}

std::size_t Table::Impl::read(std::uint64_t offset, std::size_t n, unsigned char* out) const
{
    return ReadAt(*src, name, offset, n, out);
}

std::optional<TableStamp> StampOf(const std::filesystem::path& file)
{
    try {
        const std::unique_ptr<FileSource> src = FileSource::open(file);
        TableStamp s;
        s.size = src->size();
        s.mtime = src->mtime();
        unsigned char counters[2] = {0, 0};
        static_assert(format::kChangeCount2.at == format::kChangeCount1.at + 1);
        src->readAt(format::kChangeCount1.at, sizeof counters, counters);
        s.changeCount1 = counters[0];
        s.changeCount2 = counters[1];
        return s;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> FindTableFile(const std::filesystem::path& folder, std::string_view name)
{
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    std::error_code ec;
    const std::filesystem::path exact = dir / std::filesystem::path(std::string(name));
    if (std::filesystem::is_regular_file(exact, ec))
        return folder.empty() ? std::filesystem::path(std::string(name)) : exact;
    const std::string want = AsciiLower(name);
    std::optional<std::filesystem::path> best;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string fn = it->path().filename().string();
        if (AsciiLower(fn) != want)
            continue;
        std::error_code ec2;
        if (!it->is_regular_file(ec2))
            continue;
        // Several spellings: take the first in byte order so the choice is stable.
        const auto candidate = folder.empty() ? std::filesystem::path(fn) : it->path();
        if (!best || candidate.filename().string() < best->filename().string())
            best = candidate;
    }
    return best;
}

} // namespace velt::db
