// The program as a package lays it out, under a prefix of a private folder
// and started through a symbolic link from elsewhere: it finds its files from
// its real location, keeps the user's files in the XDG folders, and tells a
// file it does not use; and the tree as cmake --install lays it out. Each run
// is a process with its own environment.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempFolder;

struct ProcessRun {
    int code = -1;
    std::string out, err;
};

// Starts `program` in `cwd` with this process's environment less HOME and
// the XDG variables, plus `env` ("NAME=value"); its output and error go to
// out.txt and err.txt in `scratch`. Returns its process id.
pid_t Spawn(const fs::path& cwd, const fs::path& program, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const fs::path& scratch)
{
    std::vector<std::string> argStore = {program.string()};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_", 4) != 0)
            envStore.emplace_back(*e);
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string outPath = (scratch / "out.txt").string(), errPath = (scratch / "err.txt").string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Spawn, waiting for the program to end.
ProcessRun RunIn(const fs::path& cwd, const fs::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const fs::path& scratch)
{
    const pid_t pid = Spawn(cwd, program, args, env, scratch);
    ProcessRun r;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        r.code = WEXITSTATUS(status);
    r.out = ReadBytes(scratch / "out.txt");
    r.err = ReadBytes(scratch / "err.txt");
    return r;
}

// A copy of the built program at `to` (a hard link where the file system allows).
void PlaceProgram(const fs::path& to)
{
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::create_hard_link(VELT_REPORT_EXE, to, ec);
    if (ec)
        fs::copy_file(VELT_REPORT_EXE, to);
}

// The package's layout under <root>/pfx/usr, and a link to the program from
// <root>/links, the way a user's own folder of shortcuts would hold one.
struct Installed {
    TempFolder root;
    const fs::path usr = root / "pfx" / "usr";
    const fs::path program = usr / "bin" / "velt-report";
    const fs::path share = usr / "share" / "velt-report";
    const fs::path link = root / "links" / "vr";
    const fs::path home = root / "home";
    const fs::path work = root / "work"; // the current folder: nothing of the program's there
    const std::string samples = std::string(VELT_SOURCE_DIR) + "/samples";

    Installed()
    {
        PlaceProgram(program);
        fs::create_directories(share);
        fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                      share / "VELT_Report.xltx");
        fs::create_directories(link.parent_path());
        fs::create_symlink(fs::relative(program, link.parent_path()), link);
        fs::create_directories(home);
        fs::create_directories(work);
    }
    ProcessRun run(const std::vector<std::string>& args, std::vector<std::string> env = {}) const
    {
        env.push_back("HOME=" + home.string());
        return RunIn(work, link, args, env, root.path());
    }
};

TEST(InstalledLayout, PathsTellTheUsersFoldersAndTheInstalledTemplate)
{
    const Installed i;
    const ProcessRun r = i.run({"paths"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const fs::path config = i.home / ".config" / "velt-report",
                   data = i.home / ".local" / "share" / "velt-report";
    EXPECT_EQ(r.out, "velt-report " VELT_VERSION "\n"
                     "program: " +
                         i.program.string() +
                         "\n"
                         "copy: installed (the files in the user's folders)\n"
                         "settings: " +
                         (config / "velt-report.ini").string() +
                         " (not made yet)\n"
                         "associations: " +
                         (data / "velt-report.db").string() +
                         " (not made yet)\n"
                         "template: " +
                         (i.share / "VELT_Report.xltx").string() +
                         "\n"
                         "template folders: " +
                         data.string() + ", then " + i.share.string() + "\n");
    // Telling the places makes none of them.
    EXPECT_TRUE(fs::is_empty(i.home));
}

TEST(InstalledLayout, CommandsKeepTheTableInTheXdgDataFolderAndFillTheInstalledTemplate)
{
    const Installed i;
    const fs::path data = i.root / "xdg-data";
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + data.string(),
                                          "XDG_CONFIG_HOME=" + (i.root / "xdg-config").string()};
    const fs::path table = data / "velt-report" / "velt-report.db";

    ProcessRun r = i.run({"classify", "--import", i.samples + "/associations.tsv"}, env);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(" to " + table.string()), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_regular_file(table));
    EXPECT_EQ(fs::status(table.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    const fs::path workbook = i.root / "report.xlsx";
    r = i.run({"report", "--folder", i.samples + "/scheduler", "--month", "11", "--year", "2026",
               "--all-categories", "--output", workbook.string()},
              env);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, ""); // the table was found: no warning that every performer is left out
    EXPECT_TRUE(fs::is_regular_file(workbook));

    r = i.run({"paths"}, env);
    EXPECT_NE(r.out.find("\nassociations: " + table.string() + "\n"), std::string::npos) << r.out;
    // Nothing was made next to the program, in the home folder or in the current folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(i.usr / "bin"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_empty(i.home));
    EXPECT_TRUE(fs::is_empty(i.work));
    EXPECT_FALSE(fs::exists(i.root / "xdg-config"));
}

TEST(InstalledLayout, AMissingInstalledTemplateIsNamedWhereItBelongs)
{
    const Installed i;
    fs::remove(i.share / "VELT_Report.xltx");
    const ProcessRun r = i.run({"report", "--folder", i.samples + "/scheduler", "--year", "2026",
                                "--all-categories", "--output", (i.root / "r.xlsx").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(
        r.err.find("the report template " + (i.share / "VELT_Report.xltx").string() + " does not exist"),
        std::string::npos)
        << r.err;
}

// A portable copy keeps its own table; one in the user's folder as well is
// told on every command that would use it, and in paths.
TEST(InstalledLayout, APortableCopyTellsTheUsersTableItDoesNotUse)
{
    TempFolder root;
    const fs::path program = root / "portable" / "velt-report";
    PlaceProgram(program);
    const fs::path own = root / "portable" / "velt-report.db";
    const fs::path users = root / "data" / "velt-report" / "velt-report.db";
    const std::vector<std::string> env = {"HOME=" + (root / "home").string(),
                                          "XDG_DATA_HOME=" + (root / "data").string()};
    const std::string tsv = std::string(VELT_SOURCE_DIR) + "/samples/associations.tsv";
    ProcessRun r = RunIn(root.path(), program, {"classify", "--import", tsv}, env, root.path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(fs::is_regular_file(own));
    fs::create_directories(users.parent_path());
    fs::copy_file(own, users);

    const std::string warning = "velt-report: warning: the association table " + users.string() +
                                " is not used: this copy of the program keeps its own next to it, " +
                                own.string() + "\n";
    r = RunIn(root.path(), program, {"classify", "--export"}, env, root.path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, warning);
    r = RunIn(root.path(), program, {"paths"}, env, root.path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\ncopy: portable (the files next to the program)\nsettings: " +
                         (root / "portable" / "velt-report.ini").string() +
                         " (not made yet)\nassociations: " + own.string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nwarning: the association table " + users.string() + " is not used"),
              std::string::npos)
        << r.out;
    // A command that names its table has nothing to tell.
    r = RunIn(root.path(), program, {"classify", "--associations", users.string(), "--export"}, env,
              root.path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// cmake --install lays the build out under a prefix as the package does, and
// the installed program finds each of its files there: the template and the
// sample folder in share/, and the window's module, whose start makes the
// association table in the user's data folder.
TEST(InstalledLayout, TheInstallPutsEveryFileWhereTheProgramLooksForIt)
{
    TempFolder root;
    const fs::path prefix = root / "opt" / "vr";
    const ProcessRun install =
        RunIn(root.path(), VELT_CMAKE_COMMAND, {"--install", VELT_BINARY_DIR, "--prefix", prefix.string()},
              {}, root.path());
    ASSERT_EQ(install.code, 0) << install.out << install.err;
    const fs::path program = prefix / "bin" / "velt-report";
    const fs::path share = prefix / "share" / "velt-report";
    ASSERT_TRUE(fs::is_regular_file(program));
    for (const fs::path& f : {share / "VELT_Report.xltx", share / "samples" / "associations.tsv",
                              share / "samples" / "scheduler" / "SongHistory.DB",
                              prefix / "share" / "man" / "man1" / "velt-report.1.gz",
                              prefix / "share" / "doc" / "velt-report" / "copyright"})
        EXPECT_TRUE(fs::is_regular_file(f)) << f;
#ifdef VELT_GUI_MODULE
    // Qt's Russian texts for the window's dialogs, where the window looks.
    EXPECT_TRUE(fs::is_regular_file(share / "translations" / "qtbase_ru.qm"));
#endif

    const fs::path home = root / "home";
    fs::create_directories(home);
    const std::vector<std::string> env = {"HOME=" + home.string(), "QT_QPA_PLATFORM=offscreen"};
    ProcessRun r = RunIn(home, program, {"paths"}, env, root.path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\ncopy: installed (the files in the user's folders)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\ntemplate: " + (share / "VELT_Report.xltx").string() + "\n"), std::string::npos)
        << r.out;
    r = RunIn(home, program,
              {"report", "--folder", (share / "samples" / "scheduler").string(), "--month", "11", "--year",
               "2026", "--all-categories", "--json"},
              env, root.path());
    EXPECT_EQ(r.code, 0) << r.err;

#ifdef VELT_GUI_MODULE
    for (const fs::path& f :
         {prefix / "share" / "applications" / "velt-report.desktop",
          prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "velt-report.svg",
          prefix / "share" / "icons" / "hicolor" / "48x48" / "apps" / "velt-report.png"})
        EXPECT_TRUE(fs::is_regular_file(f)) << f;
    // The window opens (on Qt's offscreen platform) and stays open: it is
    // ended once its start has made the user's association table.
    const fs::path table = home / ".local" / "share" / "velt-report" / "velt-report.db";
    const pid_t pid = Spawn(home, program, {}, env, root.path());
    ASSERT_GT(pid, 0);
    bool made = false, ended = false;
    for (int i = 0; i < 600 && !made && !ended; ++i) {
        ::usleep(100 * 1000);
        made = fs::is_regular_file(table);
        int status = 0;
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    EXPECT_TRUE(made) << ReadBytes(root / "err.txt");
    EXPECT_FALSE(ended) << "the window did not stay open: " << ReadBytes(root / "err.txt");
#endif
}

} // namespace
} // namespace velt
