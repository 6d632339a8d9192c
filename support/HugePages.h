#pragma once
// Large arrays that are filled once from start to end (the song catalogue,
// a sheet's text) cost a page fault for every 4 KiB touched; the kernel can
// back them with large pages instead, when it is told so. A hint only:
// where the system has no such pages, or refuses, nothing changes.
#include <cstddef>

namespace velt {

// Asks for large pages for the whole pages inside [data, data + bytes).
void AdviseHugePages(const void* data, std::size_t bytes) noexcept;

} // namespace velt
