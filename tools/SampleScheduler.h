#pragma once
// The sample scheduler folder (samples/scheduler): a few hundred songs by
// Cyrillic and Latin performers, composers, six categories and a year of
// plays in 2026. The content comes from a fixed-seed generator, so the
// files are the same, byte for byte, on every run.
#include <filesystem>

namespace velt::tools {

void MakeSampleScheduler(const std::filesystem::path& dir);

} // namespace velt::tools
