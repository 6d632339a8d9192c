// Where a Windows copy keeps its files: a portable copy beside itself, an
// installed one (under Program Files) in %APPDATA%\velt-report with the
// template from there, then from the install folder. The decision is the
// same code on every system, so it is tested everywhere.
#include "app/core/FilePlaces.h"
#include "support/NativePath.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteBytes;

struct WindowsMachine {
    TempFolder t;
    fs::path programFiles = t / "Program Files";
    fs::path appData = t / "Users" / "Редактор" / "AppData" / "Roaming";

    PlaceEnvironment Env(const fs::path& program, bool writable) const
    {
        PlaceEnvironment env;
        env.programPath = Utf8FromPath(program);
        env.appData = Utf8FromPath(appData);
        env.programFolders = {Utf8FromPath(programFiles), Utf8FromPath(t / "Program Files (x86)")};
        env.writable = [writable](const std::string&) { return writable; };
        return env;
    }
};

TEST(WindowsPlaces, InstalledUnderProgramFilesKeepsTheFilesInAppData)
{
    WindowsMachine m;
    const fs::path folder = m.programFiles / "velt-report";
    fs::create_directories(folder);
    // Whether or not an administrator's copy could write its folder.
    for (bool writable : {false, true}) {
        SCOPED_TRACE(writable);
        const FilePlaces p = DecidePlaces(m.Env(folder / "velt-report.exe", writable));
        EXPECT_EQ(p.kind, PlaceKind::Installed);
        EXPECT_EQ(p.settingsFile, Utf8FromPath(m.appData / "velt-report" / "velt-report.ini"));
        EXPECT_EQ(p.associationTable, Utf8FromPath(m.appData / "velt-report" / "velt-report.db"));
        ASSERT_EQ(p.templateFolders.size(), 2u);
        EXPECT_EQ(p.templateFolders[0], Utf8FromPath(m.appData / "velt-report"));
        EXPECT_EQ(p.templateFolders[1], Utf8FromPath(folder));
    }
    // The template: the user's own first, else the installed one.
    const FilePlaces p = DecidePlaces(m.Env(folder / "velt-report.exe", false));
    WriteBytes(folder / "VELT_Report.xltx", "installed");
    EXPECT_EQ(p.TemplateFile("VELT_Report.xltx"), Utf8FromPath(folder / "VELT_Report.xltx"));
    p.MakeSettingsFolder();
    WriteBytes(m.appData / "velt-report" / "VELT_Report.xltx", "own");
    EXPECT_EQ(p.TemplateFile("VELT_Report.xltx"),
              Utf8FromPath(m.appData / "velt-report" / "VELT_Report.xltx"));
    // A name that only begins like Program Files is no installation.
    const fs::path lookalike = m.t / "Program Files Old" / "velt-report";
    fs::create_directories(lookalike);
    EXPECT_EQ(DecidePlaces(m.Env(lookalike / "velt-report.exe", true)).kind, PlaceKind::Portable);
}

TEST(WindowsPlaces, APortableCopyInACyrillicFolderKeepsItsFilesBesideItself)
{
    WindowsMachine m;
    const fs::path folder = m.t / "Отчет в ВЕЛТ (копия)";
    fs::create_directories(folder);
    const FilePlaces p = DecidePlaces(m.Env(folder / "velt-report.exe", true));
    EXPECT_EQ(p.kind, PlaceKind::Portable);
    EXPECT_EQ(p.settingsFile, Utf8FromPath(folder / "velt-report.ini"));
    EXPECT_EQ(p.associationTable, Utf8FromPath(folder / "velt-report.db"));
    ASSERT_EQ(p.templateFolders.size(), 1u);
    EXPECT_EQ(p.templateFolders[0], Utf8FromPath(folder));
    // A copy in a folder it cannot write uses %APPDATA% and its own template.
    const FilePlaces ro = DecidePlaces(m.Env(folder / "velt-report.exe", false));
    EXPECT_EQ(ro.kind, PlaceKind::ReadOnly);
    EXPECT_EQ(ro.settingsFile, Utf8FromPath(m.appData / "velt-report" / "velt-report.ini"));
    EXPECT_EQ(ro.templateFolders.back(), Utf8FromPath(folder));
}

TEST(WindowsPlaces, TheWindowsProgramAndTheCommandLineShareOnePortableCopysFiles)
{
    WindowsMachine m;
    const fs::path folder = m.t / "Отчет в ВЕЛТ";
    fs::create_directories(folder);
    for (const char* window : {"velt-report-window.exe", "VELT-Report-Window.EXE"}) {
        SCOPED_TRACE(window);
        const FilePlaces p = DecidePlaces(m.Env(folder / window, true));
        EXPECT_EQ(p.kind, PlaceKind::Portable);
        EXPECT_EQ(p.programPath, Utf8FromPath(folder / window));
        EXPECT_EQ(p.settingsFile, Utf8FromPath(folder / "velt-report.ini"));
        EXPECT_EQ(p.associationTable, Utf8FromPath(folder / "velt-report.db"));
    }
    // Another program's name keeps its own files.
    EXPECT_EQ(DecidePlaces(m.Env(folder / "velt-report-window2.exe", true)).settingsFile,
              Utf8FromPath(folder / "velt-report-window2.ini"));
}

} // namespace
} // namespace velt
