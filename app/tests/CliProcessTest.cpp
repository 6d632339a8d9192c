// The command line as a separate process, where what matters cannot be seen
// in-process: the exit status of a write to a full device, and a file-size
// limit (whose signal would end the program).
#include "app/cli/Cli.h"
#include "app/tests/CliTestTools.h"
#include "report/tests/ReportFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velt {
namespace {

using testing::DotFiles;
using testing::TempFolder;
namespace fs = std::filesystem;

struct ProcessResult {
    bool exited = false; // false: ended by a signal
    int code = -1;       // exit code, or the signal's number
    std::string err;
};

// Runs velt-report (or a copy of it) with stdout going to `stdoutPath` and,
// when given, a limit on the size of the files it writes. SIGXFSZ is back at
// its default in the child, so that only the program's own handling of it
// counts.
ProcessResult RunProgram(const std::vector<std::string>& args, const std::string& stdoutPath,
                         const fs::path& errFile, rlim_t fileSizeLimit = RLIM_INFINITY,
                         const std::string& program = VELT_REPORT_EXE, int workingFolder = -1)
{
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errPath = errFile.string();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        if (fileSizeLimit != RLIM_INFINITY) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(126);
        }
        const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        if (workingFolder >= 0 && ::fchdir(workingFolder) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProcessResult r;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return r;
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    r.err = testing::ReadBytes(errFile);
    return r;
}

// The sample station with its performer classification.
class CliProcess : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::ostringstream out, err;
        ASSERT_EQ(cli::Run({"classify", "--associations", acc, "--import", tsv}, out, err), 0) << err.str();
    }
    // The template goes with --output alone.
    std::vector<std::string> Report(std::vector<std::string> extra) const
    {
        std::vector<std::string> a = {"report", "--folder", folder,           "--month", "3",
                                      "--year", "2026",     "--associations", acc,       "--all-categories"};
        if (std::find(extra.begin(), extra.end(), "--output") != extra.end())
            a.insert(a.end(), {"--template", templ});
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }

    TempFolder dir;
    const std::string folder = std::string(VELT_SOURCE_DIR) + "/samples/scheduler";
    const std::string tsv = std::string(VELT_SOURCE_DIR) + "/samples/associations.tsv";
    const std::string templ = std::string(VELT_SOURCE_DIR) + "/output/template/VELT_Report.xltx";
    const std::string acc = (dir.path() / "a.db").string();
    const fs::path errFile = dir.path() / "stderr.txt";
};

TEST_F(CliProcess, OutputToAFullDeviceFails)
{
    ASSERT_TRUE(fs::exists("/dev/full"));
    const std::vector<std::pair<const char*, std::vector<std::string>>> commands = {
        {"categories", {"categories", "--folder", folder}},
        {"report", Report({})},
        {"report --json", Report({"--json"})},
        {"classify --export", {"classify", "--associations", acc, "--export"}},
        {"classify --import", {"classify", "--associations", acc, "--import", tsv}},
        {"--help", {"--help"}},
        {"--version", {"--version"}},
    };
    for (const auto& [what, args] : commands) {
        SCOPED_TRACE(what);
        const ProcessResult r = RunProgram(args, "/dev/full", errFile);
        EXPECT_TRUE(r.exited) << "signal " << r.code;
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write the output (No space left on device)"), std::string::npos)
            << r.err;
    }
}

// A write past the file-size limit is an ordinary write error: the program
// is not killed, says why, removes its temporary file and keeps the old one.
TEST_F(CliProcess, FileSizeLimitIsAWriteError)
{
    const rlim_t limit = 8192; // the workbook and the JSON are each larger
    const fs::path d = dir.path();
    const std::string devNull = "/dev/null";

    ProcessResult r = RunProgram(Report({"--output", (d / "new.xlsx").string()}), devNull, errFile, limit);
    EXPECT_TRUE(r.exited) << "signal " << r.code;
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find((d / "new.xlsx").string() + ": cannot write (File too large"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(d / "new.xlsx"));

    std::ofstream(d / "old.xlsx") << "keep me";
    r = RunProgram(Report({"--output", (d / "old.xlsx").string(), "--force"}), devNull, errFile, limit);
    EXPECT_TRUE(r.exited) << "signal " << r.code;
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    std::ifstream old(d / "old.xlsx");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "keep me");
    EXPECT_EQ(DotFiles(d), std::vector<std::string>{});

    r = RunProgram(Report({"--json"}), (d / "report.json").string(), errFile, limit);
    EXPECT_TRUE(r.exited) << "signal " << r.code;
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write the output (File too large)"), std::string::npos) << r.err;

    // Under the limit the same run succeeds.
    r = RunProgram(Report({"--output", (d / "new.xlsx").string()}), devNull, errFile, 1 << 20);
    EXPECT_TRUE(r.exited && r.code == 0) << r.code << " " << r.err;
    EXPECT_TRUE(fs::exists(d / "new.xlsx"));
}

#ifdef VELT_GUI_MODULE
// The window is a module of its own: it loads with every name resolved and
// has the entry point the program calls; the program loads no window
// toolkit for a command.
TEST_F(CliProcess, TheWindowIsAModuleLoadedOnlyToOpenTheWindow)
{
    void* module = ::dlopen(VELT_GUI_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    EXPECT_NE(::dlsym(module, "velt_report_run_gui_v1"), nullptr);

    ::setenv("LD_DEBUG", "files", 1);
    ProcessResult r = RunProgram({"--version"}, "/dev/null", errFile);
    ::unsetenv("LD_DEBUG");
    EXPECT_TRUE(r.exited && r.code == 0) << r.code << " " << r.err;
    EXPECT_NE(r.err.find("libc.so"), std::string::npos) << "no loader trace: " << r.err;
    EXPECT_EQ(r.err.find("libQt6"), std::string::npos) << r.err;
}

// Folders as an ordinary umask makes them, whatever the umask of the test.
void OnlyOwnerWrites(const std::vector<fs::path>& folders)
{
    for (const fs::path& f : folders)
        fs::permissions(f, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
}

// Where the program finds its window module: beside itself first, then in
// ../lib/velt-report/ from its real location (through a symbolic link to
// the program too). The first one there is the one used: a module that
// cannot be loaded, or lacks the entry point, is an error naming the file,
// and so is a module found nowhere; none of them crashes the program.
TEST_F(CliProcess, WhereTheProgramFindsItsWindowModule)
{
    // What lies at a place: nothing, the stand-in module, a file that is no
    // module, or a library without the entry point (the C library, linked:
    // loading it again gives the copy already loaded).
    enum Kind { None, Module, NotAModule, NoEntry };
    struct Case {
        const char* what;
        Kind beside, inLib;
        bool throughLink;
        int code;
        std::vector<std::string> says; // on stdout for code 7, on stderr otherwise
    };
    const fs::path bin = dir.path() / "pkg" / "bin", lib = dir.path() / "pkg" / "lib" / "velt-report";
    const std::string besideFile = (bin / "velt-report-gui.so").string(),
                      libFile = (lib / "velt-report-gui.so").string();
    const std::string ran = "test window module ran with 1 argument(s)";
    const std::vector<Case> cases = {
        {"beside the program", Module, None, false, 7, {ran}},
        {"in ../lib/velt-report", None, Module, false, 7, {ran}},
        {"in ../lib/velt-report, the program run through a link", None, Module, true, 7, {ran}},
        {"beside comes first", Module, NotAModule, false, 7, {ran}},
        {"a damaged module beside is not passed over",
         NotAModule,
         Module,
         false,
         1,
         {"velt-report: cannot open the window: " + besideFile + " cannot be loaded ("}},
        {"a library without the entry point",
         None,
         NoEntry,
         false,
         1,
         {"velt-report: cannot open the window: " + libFile + " has no entry point velt_report_run_gui_v1"}},
        {"no module anywhere",
         None,
         None,
         true,
         1,
         {"velt-report: cannot open the window: its module velt-report-gui.so is missing", besideFile,
          libFile}},
    };
    Dl_info libc{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::printf), &libc), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path() / "pkg");
        fs::create_directories(bin);
        fs::create_directories(lib);
        fs::create_directories(dir.path() / "elsewhere");
        OnlyOwnerWrites({dir.path() / "pkg", bin, lib.parent_path(), lib});
        fs::copy_file(VELT_REPORT_EXE, bin / "velt-report");
        const auto place = [&](Kind kind, const fs::path& file) {
            if (kind == Module)
                fs::copy_file(VELT_TEST_WINDOW_MODULE, file);
            else if (kind == NotAModule)
                testing::WriteBytes(file, "not a module\n");
            else if (kind == NoEntry)
                fs::create_symlink(libc.dli_fname, file);
        };
        place(c.beside, besideFile);
        place(c.inLib, libFile);
        std::string program = (bin / "velt-report").string();
        if (c.throughLink) {
            program = (dir.path() / "elsewhere" / "velt-report").string();
            fs::remove(program);
            fs::create_symlink(bin / "velt-report", program);
        }
        const fs::path out = dir.path() / "out.txt";
        const ProcessResult r = RunProgram({}, out.string(), errFile, RLIM_INFINITY, program);
        ASSERT_TRUE(r.exited) << "signal " << r.code << ": " << r.err;
        EXPECT_EQ(r.code, c.code) << r.err;
        const std::string said = c.code == 7 ? testing::ReadBytes(out) : r.err;
        for (const std::string& s : c.says)
            EXPECT_NE(said.find(s), std::string::npos) << "no \"" << s << "\" in: " << said;
    }
}
// A window module is run only from places that no one but the user or root
// could have put it in or changed it: the module file and every folder from
// the program's folder to the module's are owned by the user or root and
// writable by their owner alone; a folder of root's with the sticky bit (as
// /tmp) is accepted. What is refused is named.
TEST_F(CliProcess, TheWindowModuleIsRunOnlyFromPlacesOthersCannotWrite)
{
    const fs::path pkg = dir.path() / "pkg", bin = pkg / "bin", lib = pkg / "lib" / "velt-report";
    const uid_t other = 4321; // a user who is neither root nor the one running the tests
    struct Case {
        const char* what;
        bool inLib;       // the module in ../lib/velt-report/ (otherwise beside the program)
        fs::path changed; // what the case changes
        fs::perms mode;   // its mode
        bool others;      // it belongs to `other`
        std::string says; // empty: the module runs
    };
    const fs::path besideFile = bin / "velt-report-gui.so", libFile = lib / "velt-report-gui.so";
    const fs::perms loose = fs::perms::all, sticky = fs::perms::all | fs::perms::sticky_bit;
    const fs::perms groupWrites = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read;
    const std::vector<Case> cases = {
        {"a module the group may write", false, besideFile, groupWrites, false,
         besideFile.string() + " can be written by others than its owner (mode 0664)"},
        {"a module everyone may write", true, libFile, loose, false,
         libFile.string() + " can be written by others than its owner (mode 0777)"},
        {"a module of another user", true, libFile, fs::perms::owner_all, true,
         libFile.string() + " belongs to another user (uid 4321)"},
        {"the program's folder writable by everyone", false, bin, loose, false,
         bin.string() + " can be written by others than its owner (mode 0777)"},
        {"a folder on the way to the module", true, pkg, loose, false,
         pkg.string() + " can be written by others than its owner (mode 0777)"},
        {"the module's folder of another user", true, lib, fs::perms::owner_all, true,
         lib.string() + " belongs to another user (uid 4321)"},
        {"a folder of root's with the sticky bit", false, bin, sticky, false, ""},
        {"a folder with the sticky bit of another user", false, bin, sticky, true,
         bin.string() + " belongs to another user (uid 4321)"},
        {"a loose folder off the way to the module", false, lib, loose, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.others && ::geteuid() != 0) {
            std::printf("skipped \"%s\": only root can give a file to another user\n", c.what);
            continue;
        }
        fs::remove_all(pkg);
        fs::create_directories(bin);
        fs::create_directories(lib);
        OnlyOwnerWrites({pkg, bin, lib.parent_path(), lib});
        fs::copy_file(VELT_REPORT_EXE, bin / "velt-report");
        fs::copy_file(VELT_TEST_WINDOW_MODULE, c.inLib ? libFile : besideFile);
        fs::permissions(c.changed, c.mode);
        if (c.others) {
            ASSERT_EQ(::chown(c.changed.c_str(), other, static_cast<gid_t>(-1)), 0) << std::strerror(errno);
        }
        const fs::path out = dir.path() / "out.txt";
        const ProcessResult r =
            RunProgram({}, out.string(), errFile, RLIM_INFINITY, (bin / "velt-report").string());
        ASSERT_TRUE(r.exited) << "signal " << r.code << ": " << r.err;
        if (c.says.empty()) {
            EXPECT_EQ(r.code, 7) << r.err;
            continue;
        }
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(testing::ReadBytes(out), "");
        const std::string expected = "velt-report: cannot open the window: its module " +
                                     (c.inLib ? libFile : besideFile).string() +
                                     " is not trusted: " + c.says + "\n";
        EXPECT_EQ(r.err, expected);
    }
    fs::permissions(bin, fs::perms::owner_all);
}

// A folder nested so deep under `base` that its path is longer than the
// system tells a program its own path: made step by step, as no call takes
// its whole path. Returns the descriptors of the folders, the deepest last.
std::vector<int> MakeDeepFolder(const fs::path& base, int levels)
{
    std::vector<int> fds = {::open(base.c_str(), O_DIRECTORY | O_RDONLY)};
    for (int i = 0; i < levels && fds.back() >= 0; ++i) {
        const std::string name = "level" + std::to_string(i) + std::string(200, 'x');
        if (::mkdirat(fds.back(), name.c_str(), 0755) != 0)
            return {};
        fds.push_back(::openat(fds.back(), name.c_str(), O_DIRECTORY | O_RDONLY));
    }
    return fds.back() >= 0 ? fds : std::vector<int>{};
}

bool CopyInto(int folder, const char* name, const std::string& from)
{
    const std::string bytes = testing::ReadBytes(from);
    const int fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL, 0755);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && done == bytes.size();
}

// Empties and removes the folder `name` in `parent`, however deep it goes.
void RemoveDeep(int parent, const std::string& name)
{
    const int fd = ::openat(parent, name.c_str(), O_DIRECTORY | O_RDONLY | O_NOFOLLOW);
    if (fd >= 0) {
        std::vector<std::pair<std::string, bool>> entries;
        if (DIR* d = ::fdopendir(::dup(fd))) {
            while (const dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    entries.emplace_back(e->d_name, e->d_type == DT_DIR);
            ::closedir(d);
        }
        for (const auto& [entry, folder] : entries) {
            if (folder)
                RemoveDeep(fd, entry);
            else
                ::unlinkat(fd, entry.c_str(), 0);
        }
        ::close(fd);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// When the system cannot tell where the program lies (here its path is too
// long for /proc/self/exe), the window does not open, and a module found
// from the current folder is not run.
TEST_F(CliProcess, TheWindowModuleIsNotTakenFromTheCurrentFolder)
{
    fs::create_directory(dir.path() / "deep");
    const std::vector<int> fds = MakeDeepFolder(dir.path() / "deep", 22);
    ASSERT_FALSE(fds.empty()) << std::strerror(errno);
    ASSERT_TRUE(CopyInto(fds.back(), "velt-report", VELT_REPORT_EXE));
    // ../lib/velt-report/ from the current folder (a module bare of a folder
    // would be looked for by the loader in the system's library folders).
    const int up = fds[fds.size() - 2];
    ASSERT_EQ(::mkdirat(up, "lib", 0755), 0);
    ASSERT_EQ(::mkdirat(up, "lib/velt-report", 0755), 0);
    ASSERT_TRUE(CopyInto(up, "lib/velt-report/velt-report-gui.so", VELT_TEST_WINDOW_MODULE));

    const fs::path out = dir.path() / "out.txt";
    const ProcessResult r = RunProgram({}, out.string(), errFile, RLIM_INFINITY, "./velt-report", fds.back());
    // The commands still run, with the user's folders for their files.
    const ProcessResult version =
        RunProgram({"--version"}, "/dev/null", errFile, RLIM_INFINITY, "./velt-report", fds.back());
    for (int fd : fds)
        ::close(fd);
    const int base = ::open(dir.path().c_str(), O_DIRECTORY | O_RDONLY);
    RemoveDeep(base, "deep");
    ::close(base);

    ASSERT_TRUE(r.exited) << "signal " << r.code << ": " << r.err;
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(testing::ReadBytes(out), "");
    EXPECT_NE(r.err.find("velt-report: cannot open the window: the program's own location cannot be told "
                         "(/proc/self/exe: File name too long), and its module velt-report-gui.so is looked "
                         "for only there"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(version.exited && version.code == 0) << version.err;
}
#endif

} // namespace
} // namespace velt
