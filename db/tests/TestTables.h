#pragma once
// Helpers shared by the Paradox tests: a scratch folder and row collection.
#include "db/Paradox.h"

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace velt::db::testing {

// A fresh folder under the system temp folder, removed at destruction.
class ScratchDir {
  public:
    ScratchDir()
    {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("velt-db-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

} // namespace velt::db::testing
