// The tests' temporary folder: private, distinct, and gone at the end
// however the test ended, even when it closed folders inside it.
#include "tests/support/TempFolder.h"
#include "tests/support/OrdinaryUser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velt::testing {
namespace {

namespace fs = std::filesystem;

TEST(TempFolder, EachIsPrivateAndItsOwn)
{
    const TempFolder a, b;
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(fs::is_directory(a.path()));
#ifndef _WIN32
    EXPECT_EQ(fs::status(a.path()).permissions() & fs::perms::all, fs::perms::owner_all);
#endif
    WriteBytes(a / "f.bin", std::string("x\0y\n", 4));
    EXPECT_EQ(ReadBytes(a / "f.bin"), std::string("x\0y\n", 4));
    EXPECT_EQ(ReadBytes(a / "missing"), "");
}

TEST(TempFolder, IsRemovedWhenATestStopsEarly)
{
    fs::path kept;
    try {
        const TempFolder dir;
        kept = dir.path();
        fs::create_directories(dir / "a" / "b");
        WriteBytes(dir / "a" / "b" / "f", "x");
        throw std::runtime_error("the test stops here");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(fs::exists(kept));
}

// Permissions do not bind the superuser, so the folder is made and dropped
// by an ordinary user.
TEST(TempFolder, FoldersLeftClosedAreOpenedAndRemoved)
{
    const auto answer = AsOrdinaryUser([] {
        std::string path;
        try {
            const TempFolder dir;
            path = dir.str();
            fs::create_directories(dir / "closed" / "inner");
            WriteBytes(dir / "closed" / "inner" / "f", "x");
            fs::permissions(dir / "closed" / "inner", fs::perms::owner_read | fs::perms::owner_exec);
            fs::permissions(dir / "closed", fs::perms::none);
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
        return std::string(fs::exists(path) ? "left behind" : "removed");
    });
    if (!answer)
        GTEST_SKIP() << "cannot switch to an ordinary user here";
    EXPECT_EQ(*answer, "removed");
}

// A child process forked by a test (to run as another user, say) that
// leaves its copy of the object does not remove the parent's folder.
TEST(TempFolder, AForkedChildLeavesItAlone)
{
#ifdef _WIN32
    GTEST_SKIP() << "fork is a POSIX thing";
#else
    std::optional<TempFolder> dir(std::in_place);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dir.reset();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(fs::is_directory(dir->path()));
    const fs::path path = dir->path();
    dir.reset();
    EXPECT_FALSE(fs::exists(path));
#endif
}

} // namespace
} // namespace velt::testing
