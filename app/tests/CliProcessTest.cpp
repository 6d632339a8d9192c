// The command line as a separate process, where what matters cannot be seen
// in-process: the exit status of a write to a full device, and a file-size
// limit (whose signal would end the program).
#include "app/cli/Cli.h"
#include "app/tests/CliTestTools.h"
#include "report/tests/ReportFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
                         const std::string& program = VELT_REPORT_EXE)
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
    std::vector<std::string> Report(std::vector<std::string> extra) const
    {
        std::vector<std::string> a = {"report", "--folder",         folder,       "--month",
                                      "3",      "--year",           "2026",       "--associations",
                                      acc,      "--all-categories", "--template", templ};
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
#endif

} // namespace
} // namespace velt
