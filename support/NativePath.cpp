#include "support/NativePath.h"

namespace velt {

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
#ifdef _WIN32
    // char8_t text is taken as UTF-8 on every system.
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#else
    // The bytes are the name, whatever they are.
    return std::filesystem::path(std::string(utf8));
#endif
}

std::string Utf8FromPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return path.string();
#endif
}

} // namespace velt
