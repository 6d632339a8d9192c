#pragma once
// Whether this user may change a file or create files in a folder, asked
// before a change that needs it, so that the user reads which of them is
// refused and why. One seam with a POSIX side (access(2)) and a Windows side
// (the file opened for writing; for a folder, a file made in it and deleted
// on closing).
#include "support/ErrorKind.h"

#include <filesystem>
#include <optional>

namespace velt {

// Nothing when `path` (an existing file, or a folder) can be written; else
// the system's words for why not.
std::optional<ErrorArg> WhyNotWritable(const std::filesystem::path& path);

} // namespace velt
