// The system seams for files: paths made from UTF-8 text, files opened only
// for reading, and (on Windows) the safe save and what it tells the user.
#include "support/NativePath.h"
#include "support/ReadOnlyFile.h"
#include "support/SafeSave.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Names as the program meets them: Cyrillic folders of a scheduler, a
// report named after its period, mixed scripts, spaces.
const std::vector<std::string> kNames = {"Планировщик", "Отчет ВЕЛТ за Ноябрь 2024.xlsx", "Базы 2024 (копия)",
                                         "SongHistory.DB", "Ёлка-ёж Zz"};

TEST(NativePath, Utf8NamesMakeTheSameFileNamesAndComeBackUnchanged)
{
    TempFolder dir;
    for (const std::string& name : kNames) {
        SCOPED_TRACE(name);
        const fs::path p = PathFromUtf8(name);
        EXPECT_EQ(Utf8FromPath(p), name);
        // The file made under that path is listed under the same name.
        WriteBytes(dir.path() / p, "x");
        bool listed = false;
        for (const auto& e : fs::directory_iterator(dir.path()))
            listed = listed || Utf8FromPath(e.path().filename()) == name;
        EXPECT_TRUE(listed);
    }
#ifdef _WIN32
    // The system sees the letters, not the UTF-8 bytes taken one by one.
    EXPECT_EQ(PathFromUtf8("Планировщик").wstring(),
              std::wstring(L"\u041f\u043b\u0430\u043d\u0438\u0440\u043e\u0432\u0449\u0438\u043a"));
#endif
}

TEST(ReadOnlyFile, ReadsAFileInACyrillicFolderAndRefusesWhatIsNoFile)
{
    TempFolder dir;
    const fs::path folder = dir / "Планировщик";
    fs::create_directory(folder);
    const fs::path file = folder / PathFromUtf8("История.DB");
    WriteBytes(file, "0123456789");
    const ReadOnlyFile f = ReadOnlyFile::open(file);
    EXPECT_EQ(f.size(), 10u);
    unsigned char buf[8] = {};
    EXPECT_EQ(f.readAt(6, sizeof buf, buf), 4u); // short only at the end
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "6789");
    EXPECT_EQ(f.readAll(), "0123456789");
    EXPECT_GT(f.mtime(), 0);

    struct Case {
        const char* what;
        fs::path path;
        ReadOnlyFileError::Kind kind;
    };
    std::vector<Case> cases = {{"a missing file", folder / "none.DB", ReadOnlyFileError::Kind::Missing},
                               {"a folder", folder, ReadOnlyFileError::Kind::Folder}};
#ifdef _WIN32
    cases.push_back({"a device", L"NUL", ReadOnlyFileError::Kind::NotRegular});
#else
    cases.push_back({"a device", "/dev/null", ReadOnlyFileError::Kind::NotRegular});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadOnlyFile::open(c.path);
            ADD_FAILURE() << "opened";
        } catch (const ReadOnlyFileError& e) {
            EXPECT_EQ(static_cast<int>(e.kind()), static_cast<int>(c.kind)) << e.what();
        }
    }
}

#ifdef _WIN32

HANDLE OpenAs(const fs::path& p, DWORD access, DWORD share)
{
    return CreateFileW(p.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The scheduler keeps SongHistory.DB open while it writes plays into it:
// we read it beside the scheduler, and while we read, it may still write,
// rename and delete it.
TEST(ReadOnlyFile, SharesTheTableWithAWriterEitherWay)
{
    TempFolder dir;
    const fs::path table = dir / "SongHistory.DB";
    WriteBytes(table, "plays");
    {
        const HANDLE writer = OpenAs(table, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        EXPECT_EQ(ReadOnlyFile::open(table).readAll(), "plays");
        CloseHandle(writer);
    }
    const ReadOnlyFile reading = ReadOnlyFile::open(table);
    const HANDLE writer =
        OpenAs(table, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE) << GetLastError();
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    const fs::path moved = dir / "SongHistory.old";
    EXPECT_TRUE(MoveFileExW(table.c_str(), moved.c_str(), 0)) << GetLastError();
    EXPECT_TRUE(DeleteFileW(moved.c_str())) << GetLastError();
}

// Files in a folder other than the ones a test made itself.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(Utf8FromPath(e.path().filename()));
    return names;
}

TEST(SafeSaveWin32, ReplacesOnlyWhenAskedAndNeverLeavesAHalfFile)
{
    TempFolder dir;
    const fs::path report = dir / "Отчет ВЕЛТ за Ноябрь 2024.xlsx";
    SaveFile(report, "first", Existing::Refuse);
    EXPECT_EQ(ReadBytes(report), "first");
    try {
        SaveFile(report, "second", Existing::Refuse);
        ADD_FAILURE() << "replaced without being asked";
    } catch (const SaveError& e) {
        EXPECT_NE(std::string(e.what()).find("already exists"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(report), "first");
    SaveFile(report, "second", Existing::Replace);
    EXPECT_EQ(ReadBytes(report), "second");
    // A folder at the name is left as it is.
    const fs::path folder = dir / "Папка.xlsx";
    fs::create_directory(folder);
    EXPECT_THROW(SaveFile(folder, "x", Existing::Replace), SaveError);
    EXPECT_TRUE(fs::is_directory(folder));
    // No temporary file stays behind.
    EXPECT_EQ(Names(dir.path()).size(), 2u);
}

// A spreadsheet application keeps last month's report open without letting
// it be replaced: the user is told so in words, and the file is untouched.
TEST(SafeSaveWin32, AFileHeldOpenByAnotherProgramIsNamedAsSuch)
{
    TempFolder dir;
    const fs::path report = dir / "Отчет.xlsx";
    WriteBytes(report, "last month");
    const HANDLE held = OpenAs(report, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
        SaveFile(report, "this month", Existing::Replace);
        ADD_FAILURE() << "saved over a held file";
    } catch (const SaveError& e) {
        EXPECT_NE(std::string(e.what()).find("is open in another program"), std::string::npos) << e.what();
        EXPECT_NE(e.russian().find("открыт в другой программе"), std::string::npos);
    }
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(report), "last month");
    EXPECT_EQ(Names(dir.path()).size(), 1u);
    SaveFile(report, "this month", Existing::Replace);
    EXPECT_EQ(ReadBytes(report), "this month");
}

#endif

} // namespace
} // namespace velt
