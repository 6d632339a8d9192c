// Where the settings file, the association table and the template are: the
// decision over a table of layouts and environments, the template folders,
// and the folders made on first use.
#include "app/core/FilePlaces.h"
#include "support/Error.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::WriteBytes;

// Where a path of the expected places lies, relative to the case's root:
// "prog/" stands for the program's folder.
struct Case {
    // Label shown by SCOPED_TRACE, so a failure names its row.
    const char* what;
    // A file named velt-report is written inside it. The share folder, when asked for, goes beside
    // it under its parent.
    const char* programFolder;      // under the root
    // Together with a folder named bin, this marks an installed layout. The two rows near the end
    // show that either one alone gives Portable.
    bool share;                     // ../share/velt-report beside the program's folder
    // Returned by env.writable, which also checks that it is asked only about the program's
    // folder.
    bool writable;                  // the program's folder may be written
    // Each file is written with the content "x" after its parent folders are made.
    std::vector<const char*> files; // made under the root before the decision
    const char* xdgConfig;          // XDG_CONFIG_HOME: "" unset, else as given ("@" stands for the root)
    const char* xdgData;            // XDG_DATA_HOME likewise
    PlaceKind kind;
    // Expected paths are relative to the root; the loop joins them to it before comparing.
    const char* settings;               // expected, under the root
    const char* table;                  // expected, under the root
    std::vector<const char*> templates; // expected template folders, under the root
    // Compared in order with DecidePlaces' unused list, so the order here is part of the
    // expectation.
    std::vector<const char*> unused;    // expected unused files, under the root
    // Read as c.why[i] for each entry of unused, so it needs at least as many entries as unused.
    std::vector<UnusedFile::Why> why;   // and why each is not used
};

// Turns "@/x" into root/x and returns anything else unchanged, "" and relative paths included.
// With root /tmp/t, "@/cfg" gives /tmp/t/cfg and "rel/cfg" stays as it is. [[maybe_unused]] is
// there because its only caller is compiled out on Windows.
[[maybe_unused]] std::string Under(const fs::path& root, const std::string& rel)
{
    // rfind starting at position 0 can match only at 0, so this is a starts-with test.
    if (rel.rfind("@/", 0) == 0)
        return (root / rel.substr(2)).string();
    return rel;
}

TEST(FilePlaces, DecisionTable)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "the Linux places (XDG folders, /proc, symbolic links); the Windows ones are in WindowsPlacesTest";
#else
    using K = PlaceKind;
    using W = UnusedFile::Why;
    // Each row follows the field order of Case. Template folders in installed rows come as the
    // user's data folder first, then usr/share/velt-report.
    const std::vector<Case> cases = {
        {"a build tree: writable, no installed layout, nothing made yet",
         "build/app",
         false,
         true,
         {},
         "",
         "",
         K::Portable,
         "build/app/velt-report.ini",
         "build/app/velt-report.db",
         {"build/app"},
         {},
         {}},
        {"a portable copy with its settings, though unpacked in an installed layout",
         "p/bin",
         true,
         true,
         {"p/bin/velt-report.ini"},
         "",
         "",
         K::Portable,
         "p/bin/velt-report.ini",
         "p/bin/velt-report.db",
         {"p/bin"},
         {},
         {}},
        {"a portable copy with its table while the user's folders hold both files",
         "app",
         false,
         true,
         {"app/velt-report.db", "home/.config/velt-report/velt-report.ini",
          "home/.local/share/velt-report/velt-report.db"},
         "",
         "",
         K::Portable,
         "app/velt-report.ini",
         "app/velt-report.db",
         {"app"},
         {"home/.config/velt-report/velt-report.ini", "home/.local/share/velt-report/velt-report.db"},
         {W::PortableCopy, W::PortableCopy}},
        {"installed under a prefix the user may write, nothing next to it",
         "usr/bin",
         true,
         true,
         {},
         "@/cfg",
         "@/data",
         K::Installed,
         "cfg/velt-report/velt-report.ini",
         "data/velt-report/velt-report.db",
         {"data/velt-report", "usr/share/velt-report"},
         {},
         {}},
        {"installed read-only, no XDG variables: the home folder's defaults",
         "usr/bin",
         true,
         false,
         {},
         "",
         "",
         K::Installed,
         "home/.config/velt-report/velt-report.ini",
         "home/.local/share/velt-report/velt-report.db",
         {"home/.local/share/velt-report", "usr/share/velt-report"},
         {},
         {}},
        {"relative XDG variables count as unset",
         "usr/bin",
         true,
         false,
         {},
         "rel/cfg",
         "rel/data",
         K::Installed,
         "home/.config/velt-report/velt-report.ini",
         "home/.local/share/velt-report/velt-report.db",
         {"home/.local/share/velt-report", "usr/share/velt-report"},
         {},
         {}},
        {"files next to an installed program are told, not used",
         "usr/bin",
         true,
         false,
         {"usr/bin/velt-report.ini", "usr/bin/velt-report.db"},
         "@/cfg",
         "@/data",
         K::Installed,
         "cfg/velt-report/velt-report.ini",
         "data/velt-report/velt-report.db",
         {"data/velt-report", "usr/share/velt-report"},
         {"usr/bin/velt-report.ini", "usr/bin/velt-report.db"},
         {W::Installed, W::Installed}},
        {"a copy in a folder it cannot write, no installed layout",
         "opt/vr",
         false,
         false,
         {},
         "@/cfg",
         "@/data",
         K::ReadOnly,
         "cfg/velt-report/velt-report.ini",
         "data/velt-report/velt-report.db",
         {"data/velt-report", "opt/vr"},
         {},
         {}},
        {"its table in that read-only folder is told, not used",
         "opt/vr",
         false,
         false,
         {"opt/vr/velt-report.db"},
         "@/cfg",
         "@/data",
         K::ReadOnly,
         "cfg/velt-report/velt-report.ini",
         "data/velt-report/velt-report.db",
         {"data/velt-report", "opt/vr"},
         {"opt/vr/velt-report.db"},
         {W::FolderReadOnly}},
        {"a bin/ without share/velt-report beside it is no installed layout",
         "x/bin",
         false,
         true,
         {"x/share/other"},
         "",
         "",
         K::Portable,
         "x/bin/velt-report.ini",
         "x/bin/velt-report.db",
         {"x/bin"},
         {},
         {}},
        {"share/velt-report beside a folder not named bin is no installed layout",
         "x/app",
         false,
         true,
         {"x/share/velt-report/VELT_Report.xltx"},
         "",
         "",
         K::Portable,
         "x/app/velt-report.ini",
         "x/app/velt-report.db",
         {"x/app"},
         {},
         {}},
        {"the user's files in an installed copy are simply used",
         "usr/bin",
         true,
         false,
         {"home/.config/velt-report/velt-report.ini", "home/.local/share/velt-report/velt-report.db"},
         "",
         "",
         K::Installed,
         "home/.config/velt-report/velt-report.ini",
         "home/.local/share/velt-report/velt-report.db",
         {"home/.local/share/velt-report", "usr/share/velt-report"},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh temporary folder for each row, so the files of one case cannot sway the next.
        TempFolder t;
        const fs::path root = t.path();
        const fs::path folder = root / c.programFolder;
        fs::create_directories(folder);
        WriteBytes(folder / "velt-report", "program");
        // Beside the program's folder, so for usr/bin this is usr/share/velt-report, the last
        // template folder expected in the installed rows.
        if (c.share)
            fs::create_directories(folder.parent_path() / "share" / "velt-report");
        for (const char* f : c.files) {
            fs::create_directories((root / f).parent_path());
            WriteBytes(root / f, "x");
        }
        PlaceEnvironment env;
        env.programPath = (folder / "velt-report").string();
        env.xdgConfigHome = Under(root, c.xdgConfig);
        env.xdgDataHome = Under(root, c.xdgData);
        // Home is always root/home. Rows that give absolute XDG variables expect cfg/ and data/
        // instead, and rows with empty or relative ones expect the .config and .local/share
        // defaults under home.
        env.home = (root / "home").string();
        // The lambda captures folder and c by reference. Both outlive the DecidePlaces call, which
        // is the only place it runs.
        env.writable = [&](const std::string& f) {
            EXPECT_EQ(f, folder.string());
            return c.writable;
        };

        const FilePlaces p = DecidePlaces(env);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.programPath, env.programPath);
        EXPECT_EQ(p.settingsFile, (root / c.settings).string());
        EXPECT_EQ(p.associationTable, (root / c.table).string());
        std::vector<std::string> templates;
        for (const char* f : c.templates)
            templates.push_back((root / f).string());
        // The whole list is compared, order included.
        EXPECT_EQ(p.templateFolders, templates);
        // ASSERT rather than EXPECT, so the loop below never indexes past p.unused.
        ASSERT_EQ(p.unused.size(), c.unused.size());
        for (std::size_t i = 0; i < c.unused.size(); ++i) {
            const UnusedFile& u = p.unused[i];
            EXPECT_EQ(u.unused, (root / c.unused[i]).string());
            EXPECT_EQ(u.why, c.why[i]);
            // The kind follows from the extension: .ini means settings, anything else the
            // association table. The place used must be the one chosen for that kind. In the third
            // row, home/.config/velt-report/velt-report.ini is unused in favour of
            // app/velt-report.ini.
            const bool settings = u.unused.ends_with(".ini");
            EXPECT_EQ(u.kind, settings ? UnusedFile::Kind::Settings : UnusedFile::Kind::Associations);
            EXPECT_EQ(u.used, settings ? p.settingsFile : p.associationTable);
        }
    }
#endif
}

// The places of a program that is not named velt-report follow its name when
// they lie next to it, as they always have, and take the program's own name
// nowhere else.
TEST(FilePlaces, PortableNamesFollowTheProgramAndUserNamesDoNot)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "the Linux places (XDG folders, /proc, symbolic links); the Windows ones are in WindowsPlacesTest";
#else
    TempFolder t;
    fs::create_directories(t / "usr" / "bin");
    fs::create_directories(t / "usr" / "share" / "velt-report");
    PlaceEnvironment env;
    env.home = (t / "home").string();
    // Not writable and with share/velt-report beside bin, this is an installed copy. The settings
    // keep the fixed name velt-report.ini even though the program is velt-report-1.2.
    env.writable = [](const std::string&) { return false; };
    env.programPath = (t / "usr" / "bin" / "velt-report-1.2").string();
    const FilePlaces installed = DecidePlaces(env);
    EXPECT_EQ(installed.settingsFile, (t / "home/.config/velt-report/velt-report.ini").string());

    // The copy folder has no share folder beside it and is never even made, yet with writable true
    // the copy is portable. Its files take the program's stem, so vr.bin gives vr.ini and vr.db.
    env.writable = [](const std::string&) { return true; };
    env.programPath = (t / "copy" / "vr.bin").string();
    const FilePlaces portable = DecidePlaces(env);
    EXPECT_EQ(portable.settingsFile, (t / "copy" / "vr.ini").string());
    EXPECT_EQ(portable.associationTable, (t / "copy" / "vr.db").string());
#endif
}

TEST(FilePlaces, NoPlaceForTheUsersFilesIsAnError)
{
    TempFolder t;
    fs::create_directories(t / "usr" / "bin");
    fs::create_directories(t / "usr" / "share" / "velt-report");
    PlaceEnvironment env;
    env.programPath = (t / "usr" / "bin" / "velt-report").string();
    env.writable = [](const std::string&) { return false; };
    // An empty home and a relative one both count as none. Either way the error must mention HOME.
    for (const char* home : {"", "relative/home"}) {
        env.home = home;
        try {
            DecidePlaces(env);
            // Reached only when DecidePlaces did not throw.
            ADD_FAILURE() << "no error without a home folder: \"" << home << "\"";
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find("HOME"), std::string::npos) << e.what();
        }
    }
    // Either variable alone is not enough; both are.
    env.xdgConfigHome = (t / "cfg").string();
    // Home is still "relative/home" here, so the data folder has no base and the call still fails.
    EXPECT_THROW(DecidePlaces(env), SettingsError);
    env.xdgDataHome = (t / "data").string();
    // With both XDG variables set, the table goes under data/velt-report and no home is needed.
    EXPECT_EQ(DecidePlaces(env).associationTable, (t / "data" / "velt-report" / "velt-report.db").string());
    // A portable copy needs no home folder.
    env.xdgConfigHome.clear();
    env.xdgDataHome.clear();
    env.writable = [](const std::string&) { return true; };
    env.programPath = (t / "copy" / "velt-report").string();
    // env.home still holds "relative/home" from the loop's last pass, so this shows a portable
    // copy does without a usable home.
    EXPECT_EQ(DecidePlaces(env).kind, PlaceKind::Portable);
}

TEST(FilePlaces, TemplateFromTheUsersFolderFirstThenTheInstalledOne)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "the Linux places (XDG folders, /proc, symbolic links); the Windows ones are in WindowsPlacesTest";
#else
    TempFolder t;
    // Built by hand rather than by DecidePlaces, so the folder list is exactly these two, the
    // user's first.
    FilePlaces p;
    p.kind = PlaceKind::Installed;
    p.templateFolders = {(t / "user").string(), (t / "share").string()};
    fs::create_directories(t / "user");
    fs::create_directories(t / "share" / "sub");
    WriteBytes(t / "share" / "VELT_Report.xltx", "installed");
    WriteBytes(t / "share" / "sub" / "Other.xltx", "installed");
    WriteBytes(t / "user" / "Mine.xltx", "user's");

    struct Row {
        const char* name;
        std::string folder;
    };
    // A name found in neither folder maps to the last folder, the installed one. An absolute name
    // maps to "", and TemplateFile then returns the name unchanged.
    const std::vector<Row> rows = {
        {"VELT_Report.xltx", (t / "share").string()},
        {"Mine.xltx", (t / "user").string()},
        {"sub/Other.xltx", (t / "share").string()},
        {"Nowhere.xltx", (t / "share").string()}, // the error names the installed place
        {"/abs/VELT_Report.xltx", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(p.TemplateFolder(r.name), r.folder);
        // The expected file is folder/name, or just the name when the folder is empty.
        EXPECT_EQ(p.TemplateFile(r.name), r.folder.empty() ? r.name : (fs::path(r.folder) / r.name).string());
    }
    // The user's own copy of the report template wins over the installed one.
    WriteBytes(t / "user" / "VELT_Report.xltx", "user's");
    // The same name now resolves to the user's folder. TemplateFile looks at the disk when it is
    // called, so a copy made after the FilePlaces was built still wins.
    EXPECT_EQ(p.TemplateFile("VELT_Report.xltx"), (t / "user" / "VELT_Report.xltx").string());
#endif
}

TEST(FilePlaces, UsersFoldersAreMadeOnFirstUseAndPortableOnesNever)
{
    TempFolder t;
    PlaceEnvironment env;
    fs::create_directories(t / "usr" / "bin");
    fs::create_directories(t / "usr" / "share" / "velt-report");
    env.programPath = (t / "usr" / "bin" / "velt-report").string();
    env.home = (t / "home").string();
    // Only the config variable is set, so the data folder falls back to home/.local/share.
    env.xdgConfigHome = (t / "deep" / "cfg").string();
    env.writable = [](const std::string&) { return false; };
    const FilePlaces p = DecidePlaces(env);
    // DecidePlaces makes nothing; the folders appear only when the Make calls below run.
    EXPECT_FALSE(fs::exists(t / "deep"));
    EXPECT_FALSE(fs::exists(t / "home"));
    p.MakeSettingsFolder();
    p.MakeAssociationFolder();
    // A second call on a folder that already exists must neither throw nor change it.
    p.MakeAssociationFolder(); // once made, nothing more to do
    for (const fs::path& made :
         {t / "deep" / "cfg" / "velt-report", t / "home" / ".local" / "share" / "velt-report"}) {
        SCOPED_TRACE(made.string());
        // "deep" and "home" did not exist before, so the Make calls create the missing parents
        // too.
        ASSERT_TRUE(fs::is_directory(made));
#ifndef _WIN32
        struct stat st {};
        ASSERT_EQ(::stat(made.c_str(), &st), 0);
        // Masking with 0777 keeps only the permission bits, and 0700 lets only the owner in.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
    }

    // A portable copy's folder is the program's own: a missing one stays missing.
    const FilePlaces portable = PortablePlaces((t / "gone" / "velt-report").string());
    // Both calls must return without throwing, and neither may create the missing folder.
    portable.MakeSettingsFolder();
    portable.MakeAssociationFolder();
    EXPECT_FALSE(fs::exists(t / "gone"));
}

TEST(FilePlaces, AFolderThatCannotBeMadeIsATypedErrorNamingIt)
{
    TempFolder t;
    // A regular file where a folder would be needed, so no folder can be made beneath it.
    WriteBytes(t / "file", "not a folder");
    FilePlaces p;
    p.kind = PlaceKind::Installed;
    p.settingsFile = (t / "file" / "velt-report" / "velt-report.ini").string();
    // The table's folder is t/file itself, an existing file, which is why its error says "is not a
    // folder".
    p.associationTable = (t / "file" / "velt-report.db").string();
    try {
        p.MakeSettingsFolder();
        ADD_FAILURE() << "no error";
    } catch (const SettingsError& e) {
        // The message names the folder that could not be made (t/file/velt-report), while path()
        // gives the settings file that needed it.
        EXPECT_NE(std::string(e.what()).find((t / "file" / "velt-report").string()), std::string::npos)
            << e.what();
        EXPECT_EQ(e.path(), p.settingsFile);
    }
    try {
        p.MakeAssociationFolder();
        ADD_FAILURE() << "no error";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("is not a folder"), std::string::npos) << e.what();
        EXPECT_EQ(e.path(), p.associationTable);
    }
}

TEST(FilePlaces, TheEnvironmentTellsAWritableFolderFromAReadOnlyOne)
{
    TempFolder t;
    fs::create_directories(t / "open");
    fs::create_directories(t / "closed");
    // The temporary root and "open" get every permission, so neither blocks a writer.
    fs::permissions(t.path(), fs::perms::all);
    fs::permissions(t / "open", fs::perms::all);
    // Only the owner may write to "closed"; group and others may read and enter it.
    fs::permissions(t / "closed", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                      fs::perms::group_read | fs::perms::group_exec);
    // The writable checks run inside AsOrdinaryUser. The answer is "1" or "0" for open, then for
    // closed.
    const auto answer = testing::AsOrdinaryUser([&] {
        const PlaceEnvironment env = PlaceEnvironment::Current();
        return std::string(env.writable((t / "open").string()) ? "1" : "0") +
               (env.writable((t / "closed").string()) ? "1" : "0");
    });
    // No answer means the switch could not be made, and the test is skipped rather than failed.
    if (!answer)
        GTEST_SKIP() << "cannot become an ordinary user";
    EXPECT_EQ(*answer, "10");
}

TEST(FilePlaces, TheRunningProgramIsItsRealFile)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "the Linux places (XDG folders, /proc, symbolic links); the Windows ones are in WindowsPlacesTest";
#else
    // The path must equal /proc/self/exe with every symbolic link resolved.
    EXPECT_EQ(RunningProgramPath(), fs::canonical("/proc/self/exe").string());
#endif
}

// A link's target is read whole, however long (past the first guess at its
// length, and up to the longest the system keeps); a file that is no link
// is an error.
TEST(FilePlaces, LinksAreReadWhateverTheirLength)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "the Linux places (XDG folders, /proc, symbolic links); the Windows ones are in WindowsPlacesTest";
#else
    TempFolder t;
    // Lengths from 1 to 4095, with 255, 256 and 257 on either side of a first buffer guess.
    for (const std::size_t length : {1, 255, 256, 257, 1000, 4095}) {
        SCOPED_TRACE(length);
        std::string target = "/";
        while (target.size() < length)
            target += target.size() % 200 == 0 ? '/' : 'a';
        const fs::path link = t / "link";
        // create_symlink fails on a name that already exists, so the previous round's link is
        // removed first.
        fs::remove(link);
        fs::create_symlink(target, link);
        std::error_code ec;
        EXPECT_EQ(ReadLinkWhole(link.string(), ec), target);
        EXPECT_FALSE(ec) << ec.message();
    }
    testing::WriteBytes(t / "file", "x");
    std::error_code ec;
    EXPECT_EQ(ReadLinkWhole((t / "file").string(), ec), "");
    // A regular file gives an empty string and invalid_argument, the POSIX readlink error for
    // something that is no link.
    EXPECT_EQ(ec, std::errc::invalid_argument);
#endif
}

TEST(FilePlaces, UnusedFilesAreToldInBothLanguages)
{
    // Both paths are quoted in the text: the unused one first, then the one in use.
    const UnusedFile installed{UnusedFile::Kind::Settings, UnusedFile::Why::Installed,
                               "/usr/bin/velt-report.ini", "/home/u/.config/velt-report/velt-report.ini"};
    EXPECT_EQ(UnusedFileText(installed),
              "the settings file /usr/bin/velt-report.ini is not used: the program is "
              "installed, and keeps its settings in "
              "/home/u/.config/velt-report/velt-report.ini");
    EXPECT_EQ(UnusedFileTextRu(installed),
              "Файл настроек /usr/bin/velt-report.ini не используется: программа установлена в систему. "
              "Используется файл настроек /home/u/.config/velt-report/velt-report.ini.");
    const UnusedFile portable{UnusedFile::Kind::Associations, UnusedFile::Why::PortableCopy,
                              "/home/u/.local/share/velt-report/velt-report.db", "/opt/vr/velt-report.db"};
    EXPECT_EQ(UnusedFileText(portable),
              "the association table /home/u/.local/share/velt-report/velt-report.db is "
              "not used: this copy of the program keeps its own next to it, "
              "/opt/vr/velt-report.db");
    const UnusedFile readOnly{UnusedFile::Kind::Associations, UnusedFile::Why::FolderReadOnly,
                              "/opt/vr/velt-report.db", "/home/u/.local/share/velt-report/velt-report.db"};
    EXPECT_EQ(UnusedFileText(readOnly),
              "the association table /opt/vr/velt-report.db is not used: the program's "
              "folder cannot be written, so it keeps the association table in "
              "/home/u/.local/share/velt-report/velt-report.db");
    // The Russian read-only text is checked only for its key phrase, not in full.
    EXPECT_NE(UnusedFileTextRu(readOnly).find("в папку программы нельзя записывать"), std::string::npos);
}

} // namespace
} // namespace velt
