#pragma once
// LibreOffice found and run for the conversion of a legacy template: the
// system's side, one unit per platform (OfficeProcessPosix.cpp,
// OfficeProcessWin32.cpp). Paths and arguments are UTF-8.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velt::excel {

// The soffice program: on PATH and in LibreOffice's usual folders (on
// Windows, where the registry's App Paths say, then under Program Files).
std::optional<std::filesystem::path> FindOffice();

// A new folder under the system's temporary folder that only this user can
// use, its name starting with `prefix`. Throws std::system_error.
std::filesystem::path MakePrivateTempFolder(const std::string& prefix);

// Runs `program` by its full path (never searched for, never through a
// shell) with `args`, without a console, its input and output discarded.
// True when it ended within `limit`; false when it was stopped for taking
// longer. Throws std::system_error when it cannot be started.
bool RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
              std::chrono::seconds limit);

} // namespace velt::excel
