// The POSIX side of SafeSave: every system call of a save is here.
#include "support/SafeSave.h"

#include "support/Error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velt {

namespace {

// What a non-regular directory entry is, in the words of a message.
ErrorArg KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return ErrorArg::Both("a folder", "папка");
    if (S_ISCHR(mode))
        return ErrorArg::Both("a character device", "символьное устройство");
    if (S_ISBLK(mode))
        return ErrorArg::Both("a block device", "блочное устройство");
    if (S_ISFIFO(mode))
        return ErrorArg::Both("a FIFO (named pipe)", "именованный канал");
    if (S_ISSOCK(mode))
        return ErrorArg::Both("a socket", "сокет");
    return ErrorArg::Both("not a regular file", "необычный файл");
}

// errno as a message; a write cut off by a file-size limit says so, since
// "File too large" alone reads like a fault of the file system.
ErrorArg WriteErrorText(int e)
{
    if (e == EFBIG)
        return ErrorMessage(ErrorKind::SaveSizeLimit, {ErrorArg::SystemError(e)});
    return ErrorArg::SystemError(e);
}

// A name for the temporary file beside the target, hidden, that no other
// save picks at the same time.
std::string TemporaryName(const std::filesystem::path& dir, const std::filesystem::path& target)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    std::string suffix(6, 'x');
    for (char& c : suffix)
        c = kLetters[random() % (sizeof kLetters - 1)];
    return (dir / ("." + target.filename().string() + "." + suffix)).string();
}

} // namespace

std::filesystem::path ReplaceTarget(const std::filesystem::path& path)
{
    const std::string shown = path.string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        const int e = errno;
        if (e == ENOENT)
            return path;
        throw SaveError(ErrorKind::SaveCannotLook, {shown, ErrorArg::SystemError(e)}, shown);
    }
    std::filesystem::path target = path;
    ErrorArg named = shown; // the file, and where its link leads
    if (S_ISLNK(st.st_mode)) {
        // The link stays; the file it leads to is replaced, as an editor
        // saving through a link does.
        std::error_code ec;
        target = std::filesystem::canonical(path, ec);
        if (ec)
            throw SaveError(
                ErrorKind::SaveLinkToNothing,
                {shown, ec.category() == std::generic_category() || ec.category() == std::system_category()
                            ? ErrorArg::SystemError(ec.value())
                            : ErrorArg(ec.message())},
                shown);
        named = ErrorMessage(ErrorKind::SaveVia, {shown, target.string()});
        if (::stat(target.c_str(), &st) != 0) {
            const int e = errno;
            throw SaveError(ErrorKind::SaveCannotLook, {named, ErrorArg::SystemError(e)}, shown);
        }
    }
    if (!S_ISREG(st.st_mode))
        throw SaveError(ErrorKind::SaveNotRegular, {named, KindOf(st.st_mode)}, shown);
    return target;
}

struct SafeSave::Native {
    std::filesystem::path path, target;
    std::string shown, tmp;
    Existing existing = Existing::Refuse;
    int fd = -1;
    bool done = false; // committed, or the temporary file already removed

    [[noreturn]] void fail(ErrorKind kind, ErrorArgs args = {})
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!done)
            ::unlink(tmp.c_str());
        done = true;
        throw SaveError(ErrorKind::InFile, {shown, ErrorMessage(kind, std::move(args))}, shown);
    }
};

SafeSave::SafeSave(const std::filesystem::path& path, Existing existing) : native_(std::make_unique<Native>())
{
    Native& n = *native_;
    n.path = path;
    n.shown = path.string();
    n.existing = existing;
    std::error_code ec;
    if (existing == Existing::Refuse && std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        throw SaveError(ErrorKind::SaveExists, {n.shown}, n.shown);
    // When replacing, the bytes go where a link leads, and only over a
    // regular file: renaming over a device, a pipe or the link itself would
    // destroy it.
    n.target = existing != Existing::Refuse ? ReplaceTarget(path) : path;
    std::optional<mode_t> keep; // a replaced file keeps its permissions
    if (existing != Existing::Refuse) {
        struct stat st {};
        if (::stat(n.target.c_str(), &st) == 0) {
            keep = st.st_mode & 07777;
            if (existing == Existing::ReplaceWritable && ::access(n.target.c_str(), W_OK) != 0) {
                const int e = errno;
                throw SaveError(ErrorKind::SaveReadOnly, {n.shown, ErrorArg::SystemError(e)}, n.shown);
            }
        }
    }
    std::filesystem::path dir = n.target.parent_path();
    if (dir.empty())
        dir = ".";
    // Created as any new file is (0666 less the umask); a name taken
    // meanwhile is passed over.
    for (int attempt = 0; n.fd < 0; ++attempt) {
        n.tmp = TemporaryName(dir, n.target);
        n.fd = ::open(n.tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (n.fd < 0 && (errno != EEXIST || attempt == 100)) {
            const int e = errno;
            throw SaveError(ErrorKind::SaveCannotCreate, {n.shown, dir.string(), ErrorArg::SystemError(e)},
                            n.shown);
        }
    }
    if (keep && ::fchmod(n.fd, *keep) != 0)
        n.fail(ErrorKind::SavePermissions, {ErrorArg::SystemError(errno)});
}

SafeSave::~SafeSave()
{
    Native& n = *native_;
    if (n.fd >= 0)
        ::close(n.fd);
    if (!n.done)
        ::unlink(n.tmp.c_str());
}

void SafeSave::write(std::string_view bytes)
{
    Native& n = *native_;
    if (n.fd < 0)
        throw std::logic_error("SafeSave::write after the save ended");
    while (!bytes.empty()) {
        const ssize_t w = ::write(n.fd, bytes.data(), bytes.size());
        if (w < 0) {
            if (errno == EINTR)
                continue;
            n.fail(ErrorKind::SaveCannotWrite, {WriteErrorText(errno)});
        }
        bytes.remove_prefix(static_cast<std::size_t>(w));
    }
}

void SafeSave::writeAt(std::uint64_t offset, std::string_view bytes)
{
    Native& n = *native_;
    if (n.fd < 0)
        throw std::logic_error("SafeSave::writeAt after the save ended");
    while (!bytes.empty()) {
        const ssize_t w = ::pwrite(n.fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            n.fail(ErrorKind::SaveCannotWrite, {WriteErrorText(errno)});
        }
        bytes.remove_prefix(static_cast<std::size_t>(w));
        offset += static_cast<std::uint64_t>(w);
    }
}

void SafeSave::commit()
{
    Native& n = *native_;
    if (n.fd < 0)
        throw std::logic_error("SafeSave::commit after the save ended");
    if (::fsync(n.fd) != 0)
        n.fail(ErrorKind::SaveCannotWrite, {WriteErrorText(errno)});
    const int fd = n.fd;
    n.fd = -1;
    if (::close(fd) != 0)
        n.fail(ErrorKind::SaveCannotWrite, {WriteErrorText(errno)});
    int rc;
    if (n.existing != Existing::Refuse) {
        // Checked again: the write may have taken a while, and something
        // else may have taken the name meanwhile.
        std::filesystem::path now;
        try {
            now = ReplaceTarget(n.target);
        } catch (const SaveError& e) {
            ::unlink(n.tmp.c_str());
            n.done = true;
            throw SaveError(e.message(), n.shown);
        }
        if (now != n.target)
            n.fail(ErrorKind::SaveLinkSwapped);
        rc = ::rename(n.tmp.c_str(), n.target.c_str());
    } else {
        rc = ::renameat2(AT_FDCWD, n.tmp.c_str(), AT_FDCWD, n.path.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) { // a file system without the flag
            rc = ::link(n.tmp.c_str(), n.path.c_str());
            if (rc == 0)
                ::unlink(n.tmp.c_str());
        }
    }
    if (rc != 0) {
        const int e = errno;
        if (e == EEXIST)
            n.fail(ErrorKind::SaveExistsNow);
        n.fail(ErrorKind::SaveCannotRename, {ErrorArg::SystemError(e)});
    }
    n.done = true;
}

bool CreateNewPrivateFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return false;
        throw std::system_error(errno, std::generic_category());
    }
    // Readable by its owner alone, whatever the umask.
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

void SaveFile(const std::filesystem::path& path, std::string_view bytes, Existing existing)
{
    SafeSave save(path, existing);
    save.write(bytes);
    save.commit();
}

} // namespace velt
