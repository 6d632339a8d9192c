// Saving a file safely: new and replaced files, their permissions under
// different umasks, the targets refused, and nothing left behind by a save
// that fails.
#include "support/SafeSave.h"
#include "support/Error.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// The names in a folder, to see that no temporary file is left.
std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

#ifndef _WIN32
// Permissions, links, devices and file-size limits are the POSIX side's; the
// Windows side's own cases are in NativeFilesTest.cpp.

mode_t ModeOf(const fs::path& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The process's umask for as long as it lives.
class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

// A new file gets the permissions the umask leaves of 0666, as any program
// creating a file gives it; a replaced file keeps its own, whatever the umask.
TEST(SafeSave, NewFilesFollowTheUmaskReplacedOnesKeepTheirMode)
{
    const TempFolder dir;
    struct Case {
        mode_t umask, expectedNew;
    };
    for (const Case c : {Case{077, 0600}, Case{022, 0644}, Case{002, 0664}}) {
        SCOPED_TRACE(c.umask);
        const Umask mask(c.umask);
        const fs::path fresh = dir / ("new-" + std::to_string(c.umask));
        SaveFile(fresh, "new", Existing::Refuse);
        EXPECT_EQ(ReadBytes(fresh), "new");
        EXPECT_EQ(ModeOf(fresh), c.expectedNew);

        const fs::path replacedNew = dir / ("replaced-new-" + std::to_string(c.umask));
        SaveFile(replacedNew, "made by a replacing save", Existing::Replace);
        EXPECT_EQ(ModeOf(replacedNew), c.expectedNew); // nothing was there: a new file

        for (const mode_t own : {mode_t{0640}, mode_t{0604}, mode_t{0600}}) {
            const fs::path old = dir / ("old-" + std::to_string(c.umask) + "-" + std::to_string(own));
            WriteBytes(old, "old");
            ASSERT_EQ(::chmod(old.c_str(), own), 0);
            SaveFile(old, "replaced", Existing::Replace);
            EXPECT_EQ(ReadBytes(old), "replaced");
            EXPECT_EQ(ModeOf(old), own);
        }
    }
}

// Without replacing, anything at the name is refused and kept; replacing
// takes only a regular file, or the one a link leads to (the link stays).
TEST(SafeSave, OnlyARegularFileIsReplaced)
{
    const TempFolder dir;
    WriteBytes(dir / "real", "real");
    fs::create_symlink(dir / "real", dir / "link");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", dir / "device");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = (dir / "socket").string();
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    sockPath.copy(addr.sun_path, sockPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    const std::vector<std::string> before = Names(dir.path());

    struct Refusal {
        const char* name;
        Existing existing;
        const char* says;
        const char* russian; // as the window says it
    };
    for (const Refusal& r : {
             Refusal{"real", Existing::Refuse, "already exists",
                     ": файл уже существует и не перезаписывается"},
             Refusal{"link", Existing::Refuse, "already exists",
                     ": файл уже существует и не перезаписывается"},
             Refusal{"dangling", Existing::Refuse, "already exists",
                     ": файл уже существует и не перезаписывается"},
             Refusal{
                 "dangling", Existing::Replace, "leads to no file",
                 ": символическая ссылка не ведет ни к какому файлу (нет такого файла или папки); ничего не "
                 "записано"},
             Refusal{"folder", Existing::Replace, "is a folder", ": это папка, а не обычный файл"},
             Refusal{"fifo", Existing::Replace, "is a FIFO", ": это именованный канал, а не обычный файл"},
             Refusal{"socket", Existing::Replace, "is a socket", ": это сокет, а не обычный файл"},
             Refusal{"device", Existing::Replace, "is a character device",
                     "(куда ведет символическая ссылка, /dev/null): это символьное устройство, а не обычный "
                     "файл; заменить можно только обычный файл, и он оставлен без изменений"},
         }) {
        SCOPED_TRACE(r.name);
        const fs::path at = dir / r.name;
        try {
            SaveFile(at, "new", r.existing);
            ADD_FAILURE() << "saved";
        } catch (const SaveError& e) {
            const std::string what = e.what();
            EXPECT_TRUE(what.rfind(at.string() + ":", 0) == 0 || what.rfind(at.string() + " (", 0) == 0)
                << what;
            EXPECT_NE(what.find(r.says), std::string::npos) << what;
            EXPECT_EQ(e.russian().rfind(at.string(), 0), 0u) << e.russian();
            EXPECT_NE(e.russian().find(r.russian), std::string::npos) << e.russian();
            EXPECT_EQ(e.path(), at.string());
        }
    }
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(ReadBytes(dir / "real"), "real");
    ::close(sock);

    SaveFile(dir / "link", "through the link", Existing::Replace);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ReadBytes(dir / "real"), "through the link");
    EXPECT_EQ(Names(dir.path()), before);
}

// A save that fails, or is left before it is committed, leaves the old file
// as it was and no temporary file; the error names the file and the cause.
TEST(SafeSave, AFailedSaveLeavesNothingBehind)
{
    const TempFolder dir;
    const fs::path file = dir / "report.xlsx";
    WriteBytes(file, "old");
    const std::vector<std::string> before = Names(dir.path());

    // The writer stops with an error of its own between pieces.
    try {
        SafeSave save(file, Existing::Replace);
        save.write("a first piece");
        throw std::runtime_error("the writer failed");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the writer failed");
    }
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(ReadBytes(file), "old");

    // A disk that fills up after 100 bytes.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string what, russian;
    try {
        SaveFile(file, std::string(4000, 'x'), Existing::Replace);
    } catch (const SaveError& e) {
        what = e.what();
        russian = e.russian();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(what,
              file.string() + ": cannot write (File too large: the limit on the size of a file was reached)");
    EXPECT_EQ(russian,
              file.string() + ": не удается записать (файл слишком велик: достигнут предел размера файла)");
    EXPECT_EQ(Names(dir.path()), before);
    EXPECT_EQ(ReadBytes(file), "old");

    // A folder that does not exist.
    try {
        SaveFile(dir / "none" / "a.xlsx", "x", Existing::Refuse);
        ADD_FAILURE() << "saved";
    } catch (const SaveError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot create a file in"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
        EXPECT_EQ(e.russian(), (dir / "none" / "a.xlsx").string() + ": не удается создать файл в папке " +
                                   (dir / "none").string() + " (нет такого файла или папки)");
    }
}

#endif

// Pieces written one after another make the file; a name taken between the
// start of a save that refuses existing files and its end is not overwritten.
TEST(SafeSave, PiecesMakeTheFileAndANameTakenMeanwhileIsKept)
{
    const TempFolder dir;
    {
        SafeSave save(dir / "pieces", Existing::Refuse);
        for (int i = 0; i < 1000; ++i)
            save.write(std::to_string(i) + ",");
        EXPECT_FALSE(fs::exists(dir / "pieces")); // not there before the commit
        save.commit();
    }
    std::string expected;
    for (int i = 0; i < 1000; ++i)
        expected += std::to_string(i) + ",";
    EXPECT_EQ(ReadBytes(dir / "pieces"), expected);

    // Bytes written over earlier ones (a header patched once what follows
    // it is known) leave the end where it was.
    {
        SafeSave save(dir / "patched", Existing::Refuse);
        save.write("head:????;");
        save.write("body");
        save.writeAt(5, "1234");
        save.write(".");
        save.commit();
    }
    EXPECT_EQ(ReadBytes(dir / "patched"), "head:1234;body.");

    SafeSave late(dir / "taken", Existing::Refuse);
    late.write("mine");
    WriteBytes(dir / "taken", "theirs");
    EXPECT_THROW(late.commit(), SaveError);
    EXPECT_EQ(ReadBytes(dir / "taken"), "theirs");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"patched", "pieces", "taken"}));
}

} // namespace
} // namespace velt
