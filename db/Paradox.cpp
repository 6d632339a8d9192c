// The table: opening (from a file or from memory), the checked header and
// what it says, and columns by name.
#include "db/Paradox.h"

#include "db/ParadoxFormat.h"
#include "db/ParadoxInternal.h"
#include "support/NativePath.h"
#include "support/Text.h"

#include <algorithm>

namespace velt::db {

using namespace format;

// Takes ownership of the parts that open() and openMemory() fill in; those callers then call
// load() before handing the table out.
Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;
Table::~Table() = default;

Table Table::open(const std::filesystem::path& file, const OpenOptions& options)
{
    auto impl = std::make_unique<Impl>();
    impl->path = file;
    impl->name = Utf8FromPath(file.filename());
    impl->options = options;
    // The openFile hook from OpenOptions stands in for FileSource::open, so a test can supply a
    // source that fails; the source is opened before load() reads any header byte.
    impl->src = options.openFile ? options.openFile(file) : FileSource::open(file);
    Table t(std::move(impl));
    t.load();
    return t;
}

Table Table::open(const std::string& file, const OpenOptions& options)
{
    return open(PathFromUtf8(file), options);
}

Table Table::open(const char* file, const OpenOptions& options)
{
    return open(PathFromUtf8(file), options);
}

// The name becomes the path used in messages and for the .MB stem.
Table Table::openMemory(std::string bytes, const std::string& name, const OpenOptions& options,
                        std::optional<std::string> mb)
{
    auto impl = std::make_unique<Impl>();
    impl->path = PathFromUtf8(name);
    impl->name = name;
    impl->options = options;
    // With memory set, openMb() never looks on disk. Without `mb`, the .MB stays null, so any blob
    // value longer than its leader fails as a missing .MB.
    impl->memory = true;
    impl->src = MemoryFile(std::move(bytes));
    if (mb) {
        impl->mb = MemoryFile(std::move(*mb));
        impl->mbName = Utf8FromPath(impl->path.stem()) + ".MB";
    }
    Table t(std::move(impl));
    t.load();
    return t;
}

// The order matters: parseHeader() must fill `h` before setupEncoding() and the column table can
// use it.
void Table::load()
{
    Impl& im = *impl_;
    std::uint64_t size = 0;
    im.readHeader(im.headerBytes, size);
    im.parseHeader(im.headerBytes, size, im.h);
    im.setupEncoding();
    // The columns mirror h.fields one for one and in order, so an index from column() is valid for
    // both.
    for (auto& f : im.h.fields)
        im.columns.push_back({f.offset, f.size, f.type});
    // Block numbers are 16 bits wide.
    const auto bs = static_cast<std::uint64_t>(im.h.blockSize);
    const auto hs = static_cast<std::uint64_t>(im.h.headerSize);
    // Blocks are whole blocks after the header, and a partial trailing block is dropped. For
    // example, headerSize plus 10.5 blocks gives 10 blocks, and a file no larger than the header
    // gives 0.
    const std::uint64_t blocks = std::min<std::uint64_t>(size > hs ? (size - hs) / bs : 0, kMaxBlockNumber);
    im.capacity = static_cast<std::int64_t>(
        blocks * ((bs - kBlockHeader) / static_cast<std::uint64_t>(im.h.recordSize)));
}

const detail::Column* Table::columns() const noexcept
{
    return impl_->columns.data();
}
int Table::recordSize() const noexcept
{
    return impl_->h.recordSize;
}

const std::filesystem::path& Table::path() const
{
    return impl_->path;
}
const std::vector<FieldInfo>& Table::fields() const
{
    return impl_->h.fields;
}
std::int64_t Table::recordCount() const
{
    return impl_->h.numRecords;
}
std::int64_t Table::recordCapacity() const
{
    return impl_->capacity;
}
int Table::versionByte() const
{
    return impl_->h.versionByte;
}
int Table::codePage() const
{
    return impl_->h.codePage;
}
const std::string& Table::sortOrder() const
{
    return impl_->h.sortOrder;
}
bool Table::keyed() const
{
    // A file type of 0 marks a keyed table; any other type reads as not keyed.
    return impl_->h.fileType == 0;
}
int Table::blockSize() const
{
    return impl_->h.blockSize;
}
bool Table::encrypted() const
{
    return impl_->h.encryption != 0;
}
std::string Table::displayName() const
{
    return impl_->name;
}

// Only ASCII letters fold, so Windows-1251 Cyrillic bytes must match exactly. The decoded names
// are searched before the raw header bytes, so a decoded match on a later column beats a raw match
// on an earlier one.
int Table::column(std::string_view name) const
{
    const std::string want = AsciiLower(name);
    const auto& fs = impl_->h.fields;
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (AsciiLower(fs[i].name) == want)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < fs.size(); ++i)
        if (AsciiLower(fs[i].rawName) == want)
            return static_cast<int>(i);
    // The wanted name is taken as Windows-1251 bytes and shown as UTF-8.
    throw TableError(ErrorKind::TableNoColumn, {impl_->name, Cp1251ToUtf8(name)}, Utf8FromPath(impl_->path));
}

} // namespace velt::db
