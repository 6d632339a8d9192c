// File access: the sources the reader reads through (a file through the
// system's seam, bytes in memory), the I/O errors they raise turned into TableReadError, and
// finding a table's file in a folder.
#include "db/ParadoxInternal.h"

#include "support/NativePath.h"
#include "support/ReadOnlyFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace velt::db {

namespace {

// A file read through the system's seam (support/ReadOnlyFile.h).
class DiskSource final : public FileSource {
  public:
    // Takes ownership of the opened file; every member forwards to it, so anything ReadOnlyFile
    // throws reaches the callers unchanged.
    explicit DiskSource(ReadOnlyFile file) : file_(std::move(file)) {}
    std::uint64_t size() const override { return file_.size(); }
    std::int64_t mtime() const override { return file_.mtime(); }
    std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const override
    {
        return file_.readAt(offset, n, out);
    }

  private:
    ReadOnlyFile file_;
};

// A table held as bytes in memory; it reports a modification time of 0.
class MemorySource final : public FileSource {
  public:
    explicit MemorySource(std::string bytes) : mem_(std::move(bytes)) {}
    std::uint64_t size() const override { return mem_.size(); }
    std::int64_t mtime() const override { return 0; }
    std::size_t readAt(std::uint64_t offset, std::size_t n, unsigned char* out) const override
    {
        // A read at or past the end gives 0 bytes instead of failing.
        if (offset >= mem_.size())
            return 0;
        // A read near the end is cut short: with 100 bytes, offset 90 and n 32, k is 10. The
        // minimum is taken in 64 bits before narrowing.
        const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, mem_.size() - offset));
        std::memcpy(out, mem_.data() + offset, k);
        return k;
    }

  private:
    std::string mem_;
};

} // namespace

std::unique_ptr<FileSource> MemoryFile(std::string bytes)
{
    return std::make_unique<MemorySource>(std::move(bytes));
}

// Only A to Z change; every other byte, UTF-8 bytes included, is kept, so the result does not
// depend on the locale.
std::string AsciiLower(std::string_view s)
{
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// Turns each ReadOnlyFileError kind into an ErrorKind, passing the UTF-8 name both as a message
// argument and as the table name. Only CannotRead becomes a TableReadError; the other kinds become
// a plain TableError.
std::unique_ptr<FileSource> FileSource::open(const std::filesystem::path& file)
{
    // Computed before the try so the handler can use it.
    const std::string name = Utf8FromPath(file);
    try {
        return std::make_unique<DiskSource>(ReadOnlyFile::open(file));
    } catch (const ReadOnlyFileError& e) {
        switch (e.kind()) {
        case ReadOnlyFileError::Kind::Missing:
            throw TableError(ErrorKind::TableMissing, {name}, name);
        case ReadOnlyFileError::Kind::Folder: // a folder keeps its old, short wording
            throw TableError(ErrorKind::TableNotAFile, {name}, name);
        case ReadOnlyFileError::Kind::NotRegular:
            throw TableError(ErrorKind::TableNotRegularFile, {name, e.cause()}, name);
        case ReadOnlyFileError::Kind::CannotRead:
            throw TableReadError(ErrorKind::TableCannotRead, {name, e.cause()}, name);
        case ReadOnlyFileError::Kind::CannotOpen:
            break;
        }
        // Reached for CannotOpen and for any kind the switch does not list.
        throw TableError(ErrorKind::TableCannotOpen, {name, e.cause()}, name);
    }
}

// Only std::system_error is wrapped; other exceptions pass through. ReadFailed always throws, so
// control never runs off the end.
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

// Unlike open, it passes no separate table name, only the file name and the cause derived from the
// error code.
void Table::Impl::ReadFailed(const std::string& fileName, const std::system_error& e)
{
    throw TableReadError(ErrorKind::TableCannotRead, {fileName, SystemErrorCause(e.code())});
}

std::int64_t Table::Impl::fileTime() const
{
    try {
        return src->mtime();
    } catch (const std::system_error& e) {
        ReadFailed(name, e);
    }
}

// May return fewer than n bytes at the end of the file; callers compare the count, as readHeader
// does.
std::size_t Table::Impl::read(std::uint64_t offset, std::size_t n, unsigned char* out) const
{
    return ReadAt(*src, name, offset, n, out);
}

// Any failure, including a missing file or an I/O error, gives nullopt instead of an exception.
std::optional<TableStamp> StampOf(const std::filesystem::path& file)
{
    try {
        const std::unique_ptr<FileSource> src = FileSource::open(file);
        TableStamp s;
        s.size = src->size();
        s.mtime = src->mtime();
        unsigned char counters[2] = {0, 0};
        static_assert(format::kChangeCount2.at == format::kChangeCount1.at + 1);
        // One read covers both counters because their slots are adjacent. If the file ends before
        // them, the unread counters stay 0.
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
    // An empty folder means the current directory, and the result is then the bare name rather
    // than one prefixed with "./".
    const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
    std::error_code ec;
    const std::filesystem::path exact = dir / PathFromUtf8(name);
    // The exact spelling is tried first. Errors go into ec, so a missing folder simply gives
    // false.
    if (std::filesystem::is_regular_file(exact, ec))
        return folder.empty() ? PathFromUtf8(name) : exact;
    const std::string want = AsciiLower(name);
    std::optional<std::filesystem::path> best;
    // An error while opening or advancing the iterator ends the scan, and what was found so far is
    // returned.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string fn = Utf8FromPath(it->path().filename());
        if (AsciiLower(fn) != want)
            continue;
        std::error_code ec2;
        // An entry whose name matches but which is not a regular file, such as a folder, is
        // skipped.
        if (!it->is_regular_file(ec2))
            continue;
        // Several spellings: take the first in byte order so the choice is stable.
        const auto candidate = folder.empty() ? PathFromUtf8(fn) : it->path();
        if (!best || candidate.filename().native() < best->filename().native())
            best = candidate;
    }
    return best;
}

// Both overloads take the folder as UTF-8 and convert it to a path first.
std::optional<std::filesystem::path> FindTableFile(const std::string& folder, std::string_view name)
{
    return FindTableFile(PathFromUtf8(folder), name);
}

std::optional<std::filesystem::path> FindTableFile(const char* folder, std::string_view name)
{
    return FindTableFile(PathFromUtf8(folder), name);
}

} // namespace velt::db
