/*
 * Makes the test's private folder, with mkdtemp on POSIX and by trying numbered names on Windows,
 * and removes it in the destructor after reopening any folders the test closed. The process id
 * taken at construction keeps a forked child from removing the parent's folder. ReadBytes and
 * WriteBytes are the whole-file helpers that go with it.
 */
#include "tests/support/TempFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace velt::testing {

namespace fs = std::filesystem;

namespace {

// Gives the owner every permission on dir and on the folders below it (not
// following links), so that remove_all can empty them.
void OpenUp(const fs::path& dir)
{
    // Errors go to ec instead of throwing, because this runs from the destructor.
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    // Only real directories are descended into, so a link to a folder elsewhere is neither opened
    // up nor followed. The loop stops at the first error.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->symlink_status(ec).type() == fs::file_type::directory)
            OpenUp(it->path());
}

} // namespace

TempFolder::TempFolder() : owner_(::getpid())
{
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
#ifdef _WIN32
    // No mkdtemp: a name of this process's, made if it is not taken.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path p =
            base / ("velt-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        if (fs::create_directory(p, ec)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder in " + base.string() + ": " + ec.message());
#else
    // When the system's temporary folder cannot be found, /tmp is used instead. mkdtemp rewrites
    // the six X's in place, which is why the name is a writable string.
    std::string name = ((ec ? fs::path("/tmp") : base) / "velt-test-XXXXXX").string();
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("cannot make a temporary folder " + name + ": " + std::strerror(errno));
    path_ = name;
#endif
}

TempFolder::~TempFolder()
{
    // A forked child holds a copy of the object carrying the parent's pid, so it returns here and
    // leaves the folder alone.
    if (::getpid() != owner_)
        return;
    OpenUp(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // A missing file gives an empty string, since the stream fails at once.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, std::string_view bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace velt::testing
