#pragma once
// A private temporary folder for one test, and whole-file reads and writes
// for the tests that look at what landed in it.
#include "support/NativePath.h"

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace velt::testing {

// A fresh folder of its own (mode 0700, its name made by mkdtemp) under the
// system's temporary folder. It is removed with everything in it when the
// object goes, however the test ends: a failed ASSERT, a skip or an
// exception all unwind through the destructor. What a test left closed
// (a folder without write or search permission) is opened again first so
// that it can be removed. A child process the test forked leaves the folder
// to the process that made it. Throws std::runtime_error naming the folder
// when it cannot be made.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // `name` is UTF-8 text.
    std::filesystem::path operator/(std::string_view name) const { return path_ / PathFromUtf8(name); }

  private:
    std::filesystem::path path_;
    pid_t owner_;
};

// The whole content of a file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);
// Makes (or replaces) a file holding exactly these bytes.
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

} // namespace velt::testing
