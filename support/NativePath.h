#pragma once
// Paths are UTF-8 strings inside the program. These two functions are where
// such a string becomes the system's path type and back: on Windows a
// std::filesystem::path made straight from a std::string would read the
// bytes in the ANSI code page, so every path made from text goes through
// PathFromUtf8.
#include <filesystem>
#include <string>
#include <string_view>

namespace velt {

// The path named by UTF-8 text (bytes that are not UTF-8 are kept as they
// are on POSIX systems; on Windows they become U+FFFD).
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The path's name as UTF-8 text, as messages and settings hold it.
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace velt
