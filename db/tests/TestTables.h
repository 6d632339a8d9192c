#pragma once
// The folder of third-party reference tables the Paradox tests compare with.
#include "db/Paradox.h"
#include "support/Error.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velt::db::testing {

// The reference tables (CMake cache variable VELT_PARADOX_SAMPLES). They live
// outside the repository, so a plain clone has none.
inline std::filesystem::path SamplesDir()
{
    return std::filesystem::path(VELT_PARADOX_SAMPLES);
}

inline bool HaveSamples()
{
    std::error_code ec;
    return std::filesystem::is_directory(SamplesDir(), ec);
}

// VELT_REQUIRE_SHARED_SAMPLES=1 (CI) turns a missing folder into a failure.
inline bool SamplesRequired()
{
    const char* v = std::getenv("VELT_REQUIRE_SHARED_SAMPLES");
    return v && std::string_view(v) == "1";
}

inline std::string MissingSamplesMessage()
{
    return "the reference tables are not in " + SamplesDir().string() +
           " (CMake cache variable VELT_PARADOX_SAMPLES)";
}

// Whether this system converts text of the reference tables' encoding (an
// iconv name). Linux's iconv knows all of them; Windows converts through its
// own code pages, which lack a few (HP Roman-8).
inline bool SystemConverts(const std::string& encoding)
{
    try {
        SingleByteCodePage check(encoding);
        return true;
    } catch (const Error&) {
        return false;
    }
}

} // namespace velt::db::testing

// Skips the test when the reference tables are absent, or fails it when
// they are required.
#define VELT_NEED_SAMPLES()                                                                                  \
    do {                                                                                                     \
        if (!::velt::db::testing::HaveSamples()) {                                                           \
            if (::velt::db::testing::SamplesRequired())                                                      \
                FAIL() << ::velt::db::testing::MissingSamplesMessage()                                       \
                       << "; VELT_REQUIRE_SHARED_SAMPLES=1 requires them";                                   \
            GTEST_SKIP() << ::velt::db::testing::MissingSamplesMessage();                                    \
        }                                                                                                    \
    } while (0)

// Skips the test on Windows when the system has no code page for the
// encoding; elsewhere an unknown encoding stays a failure.
#ifdef _WIN32
#define VELT_NEED_ENCODING(encoding)                                                                         \
    do {                                                                                                     \
        if (!::velt::db::testing::SystemConverts(encoding))                                                  \
            GTEST_SKIP() << "Windows has no code page for " << (encoding);                                   \
    } while (0)
#else
#define VELT_NEED_ENCODING(encoding)                                                                         \
    do {                                                                                                     \
    } while (0)
#endif
