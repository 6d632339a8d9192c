/*
 * Finds, makes and runs on POSIX systems, with no state shared between the three. FindOffice takes
 * the first executable soffice from the PATH folders, then from two fixed install folders.
 * MakePrivateTempFolder leaves the unique name to mkdtemp. RunToEnd spawns the program with its
 * standard streams on /dev/null and polls until it ends or a deadline passes.
 */
#include "excel/OfficeProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace velt::excel {

std::optional<std::filesystem::path> FindOffice()
{
    std::vector<std::filesystem::path> candidates;
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        std::size_t i = 0;
        // Empty PATH entries are skipped, so "/a::/b:" yields /a/soffice and /b/soffice; the loop
        // ends once i passes the last colon.
        while (i <= p.size()) {
            auto j = p.find(':', i);
            if (j == std::string::npos)
                j = p.size();
            if (j > i)
                candidates.push_back(std::filesystem::path(p.substr(i, j - i)) / "soffice");
            i = j + 1;
        }
    }
    candidates.emplace_back("/usr/lib/libreoffice/program/soffice");
    candidates.emplace_back("/opt/libreoffice/program/soffice");
    for (const auto& c : candidates)
        if (::access(c.c_str(), X_OK) == 0)
            return c;
    return std::nullopt;
}

std::filesystem::path MakePrivateTempFolder(const std::string& prefix)
{
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X's in place, so it needs a writable NUL-terminated copy of the
    // template.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkdtemp makes the folder 0700.
    if (!::mkdtemp(buf.data()))
        throw std::system_error(errno, std::generic_category());
    return std::filesystem::path(buf.data());
}

bool RunToEnd(const std::filesystem::path& program, const std::vector<std::string>& args,
              std::chrono::seconds limit)
{
    // posix_spawn takes non-const char*, so the strings are copied into all, which argv then
    // points into.
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn, unlike posix_spawnp, does not search PATH; the child inherits this process's
    // environment.
    const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        throw std::system_error(rc, std::generic_category());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // Checks without blocking every 50 ms; a wait interrupted by a signal (EINTR) simply checks
    // again.
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid)
            return true;
        if (w < 0 && errno != EINTR)
            return true;
        // Past the deadline the child is killed, then reaped by a blocking wait.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace velt::excel
