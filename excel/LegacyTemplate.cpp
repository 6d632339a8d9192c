#include "excel/LegacyTemplate.h"

#include "excel/Package.h"
#include "support/Error.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace velt::excel {

bool IsLegacyWorkbook(const std::string& bytes)
{
    static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), sig, 8) == 0;
}

std::optional<std::filesystem::path> FindOffice()
{
    std::vector<std::filesystem::path> candidates;
    if (const char* path = std::getenv("PATH")) {
        std::string p = path;
        std::size_t i = 0;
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

std::string ConvertLegacyWorkbook(const std::filesystem::path& legacy)
{
    const std::string shown = legacy.string();
    const auto office = FindOffice();
    if (!office)
        throw SpreadsheetError(ErrorKind::LegacyNoOffice, {shown});
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "velt-convert-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
        throw SpreadsheetError(ErrorKind::LegacyTempFolder, {shown, ErrorArg::SystemError(errno)});
    const std::filesystem::path dir(buf.data());
    struct Cleanup {
        std::filesystem::path d;
        ~Cleanup()
        {
            std::error_code e;
            std::filesystem::remove_all(d, e);
        }
    } cleanup{dir};
    // The source is copied under a fixed name so that the output name is known.
    const auto src = dir / "template.xls";
    std::filesystem::copy_file(legacy, src, ec);
    if (ec)
        throw SpreadsheetError(ErrorKind::LegacyCopy, {shown, ErrorArg::SystemError(ec.value())});
    const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
    std::vector<std::string> args = {office->string(), profile, "--headless", "--norestore", "--nologo",
                                     "--convert-to",   "xlsx",  "--outdir",   dir.string(),  src.string()};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        throw SpreadsheetError(ErrorKind::LegacyStart, {shown, ErrorArg::SystemError(rc)});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    for (;;) {
        const pid_t w = ::waitpid(pid, &status, WNOHANG);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            throw SpreadsheetError(ErrorKind::LegacyTimeout, {shown});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto out = dir / "template.xlsx";
    if (!std::filesystem::exists(out))
        throw SpreadsheetError(ErrorKind::LegacyFailed, {shown});
    return ReadWholeFile(out, 512ull << 20);
}

} // namespace velt::excel
