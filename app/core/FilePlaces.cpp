/*
 * Decides where the settings file, the association table and the templates live: next to the
 * program as a portable copy, or in the user's configuration and data folders. The decision is
 * judged from a PlaceEnvironment snapshot of the process. PlaceEnvironment::Current reads the
 * environment and the program's own path, and DecidePlaces turns them into FilePlaces. Any file
 * found in the place not chosen is noted as unused, for UnusedFileText or UnusedFileTextRu to
 * report. The Make...Folder methods create the user folders before a file is written there; they
 * do nothing for a portable copy.
 */
#include "app/core/FilePlaces.h"

#include "support/Error.h"
#include "support/FileAccess.h"
#include "support/NativePath.h"
#include "support/ReadOnlyFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velt {

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& p)
{
    std::error_code ec;
    // symlink_status makes a dangling link still count as something there; an error counts as
    // nothing there.
    return fs::exists(fs::symlink_status(p, ec));
}

// The user's two folders for this program, when they can be told.
struct UserFolders {
    fs::path config; // .../velt-report under the configuration home
    fs::path data;   // .../velt-report under the data home
};

// A variable's value counts only when it is an absolute path; a relative
// one is to be ignored, as if unset.
fs::path BaseFolder(const std::string& variable, const std::string& home, const char* underHome)
{
    // E.g. XDG_CONFIG_HOME="cfg" is ignored, and with HOME="/home/u" the base becomes
    // /home/u/.config; with neither usable the result is empty.
    if (!variable.empty() && PathFromUtf8(variable).is_absolute())
        return PathFromUtf8(variable);
    if (!home.empty() && PathFromUtf8(home).is_absolute())
        return PathFromUtf8(home) / underHome;
    return {};
}

std::optional<UserFolders> UserFoldersOf(const PlaceEnvironment& env)
{
    // Windows keeps both in the user's roaming application data.
    if (!env.appData.empty()) {
        const fs::path appData = PathFromUtf8(env.appData);
        if (!appData.is_absolute())
            return std::nullopt;
        return UserFolders{appData / kAppFolderName, appData / kAppFolderName};
    }
    const fs::path config = BaseFolder(env.xdgConfigHome, env.home, ".config");
    const fs::path data = BaseFolder(env.xdgDataHome, env.home, ".local/share");
    // Both folders must be known; having only one gives none.
    if (config.empty() || data.empty())
        return std::nullopt;
    return UserFolders{config / kAppFolderName, data / kAppFolderName};
}

std::string WithExtension(const std::string& path, const char* ext)
{
    fs::path p = PathFromUtf8(path);
    p.replace_extension(ext);
    return Utf8FromPath(p);
}

// Makes `folder` and its missing parents. Returns the reason on failure, an
// empty message when the folder is there.
ErrorMessage MakeFolders(const fs::path& folder)
{
    // Walks the path one component at a time, creating each level; the root itself, such as "/" or
    // "C:\", is skipped.
    fs::path sofar;
    for (const fs::path& part : folder) {
        sofar /= part;
        if (sofar == sofar.root_path())
            continue;
#ifndef _WIN32
        // An existing entry is accepted here even when it is a file. The next component then fails
        // with ENOTDIR, or the final check below reports FolderNotAFolder.
        if (::mkdir(sofar.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        const int e = errno;
        return ErrorMessage(ErrorKind::InFile, {Utf8FromPath(sofar), ErrorArg::SystemError(e)});
#else
        std::error_code ec;
        fs::create_directory(sofar, ec);
        if (!ec)
            continue;
        // Whatever is there already is judged as on POSIX systems: by the
        // next part (a file cannot hold a folder) or, for the last, below.
        std::error_code look;
        if (fs::exists(sofar, look))
            continue;
        const fs::path parent = sofar.parent_path();
        if (fs::exists(parent, look) && !fs::is_directory(parent, look))
            return ErrorMessage(ErrorKind::InFile, {Utf8FromPath(sofar), ErrorArg::SystemError(ENOTDIR)});
        return ErrorMessage(ErrorKind::InFile, {Utf8FromPath(sofar), SystemErrorCause(ec)});
#endif
    }
    // Catches a last component that was already there as a file.
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return ErrorMessage(ErrorKind::FolderNotAFolder, {Utf8FromPath(folder)});
    return {};
}

// Whether `folder` lies inside one of `parents`, compared in the system's
// own form of names (on Windows without regard to letter case, as its names
// are).
bool InsideAny(const fs::path& folder, const std::vector<std::string>& parents)
{
    using Native = fs::path::string_type;
    // Letter case is folded on Windows only; on other systems names compare exactly.
    auto fold = [](Native n) {
#ifdef _WIN32
        for (wchar_t& c : n)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
#endif
        return n;
    };
    if (parents.empty())
        return false;
    const Native f = fold(folder.lexically_normal().native());
    for (const std::string& parent : parents) {
        Native p = fold(PathFromUtf8(parent).lexically_normal().native());
        if (p.empty())
            continue;
        // The added separator keeps "C:\Program Files" from matching "C:\Program Files (x86)\App".
        // The strict size test means the parent folder itself is not inside.
        if (p.back() != fs::path::preferred_separator && p.back() != '/')
            p += fs::path::preferred_separator;
        if (f.size() > p.size() && f.compare(0, p.size(), p) == 0)
            return true;
    }
    return false;
}

#ifdef _WIN32
// An environment variable's value as UTF-8 text; empty when unset.
std::string WideVariable(const wchar_t* name)
{
    const wchar_t* v = _wgetenv(name);
    // A variable set to empty text counts as unset.
    return v && *v ? Utf8FromPath(fs::path(v)) : std::string();
}
#endif

} // namespace

PlaceEnvironment PlaceEnvironment::Current()
{
    PlaceEnvironment env;
    env.programPath = RunningProgramPath();
    if (const char* v = std::getenv("XDG_CONFIG_HOME"))
        env.xdgConfigHome = v;
    if (const char* v = std::getenv("XDG_DATA_HOME"))
        env.xdgDataHome = v;
#ifndef _WIN32
    // An empty HOME counts as unset, and the password database's home folder is used instead.
    if (const char* v = std::getenv("HOME"); v && *v)
        env.home = v;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        env.home = pw->pw_dir;
    // A folder counts as writable when entries can be made in it, which needs write and search
    // permission.
    env.writable = [](const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; };
#else
    env.home = WideVariable(L"USERPROFILE");
    env.appData = WideVariable(L"APPDATA");
    for (const wchar_t* v : {L"ProgramW6432", L"ProgramFiles", L"ProgramFiles(x86)"})
        if (std::string folder = WideVariable(v); !folder.empty())
            env.programFolders.push_back(std::move(folder));
    env.writable = [](const std::string& folder) { return !WhyNotWritable(PathFromUtf8(folder)); };
#endif
    return env;
}

std::string ReadLinkWhole(const std::string& link, std::error_code& ec)
{
    ec.clear();
#ifndef _WIN32
    // The length of a link's target is not known before it is read (the
    // system's own links tell none): the buffer grows until the target fits.
    std::string target(256, '\0');
    for (;;) {
        // readlink adds no terminating zero and truncates silently, so a result that fills the
        // whole buffer may be cut; the buffer then doubles and the read repeats. E.g. a 300-byte
        // target first returns 256, then 300 in a 512-byte buffer.
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) {
            ec.assign(errno, std::generic_category());
            return {};
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            return target;
        }
        target.resize(target.size() * 2);
    }
#else
    std::string target = Utf8FromPath(fs::read_symlink(PathFromUtf8(link), ec));
    return ec ? std::string() : target;
#endif
}

std::string ReadRunningProgramPath(std::string& why)
{
#ifdef _WIN32
    // The buffer grows until the whole name fits (a long path may pass
    // MAX_PATH).
    std::wstring self(512, L'\0');
    for (;;) {
        // A return equal to the buffer size means the name was truncated, so the buffer doubles
        // and the call repeats.
        const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (n == 0) {
            why = "GetModuleFileNameW: " + WindowsErrorText(GetLastError());
            return {};
        }
        if (n < self.size()) {
            self.resize(n);
            break;
        }
        self.resize(self.size() * 2);
    }
    const fs::path program(self);
    if (!program.is_absolute()) {
        why = "the program's own name is no absolute path (\"" + Utf8FromPath(program) + "\")";
        return {};
    }
    why.clear();
    return Utf8FromPath(program);
#else
    constexpr const char* self = "/proc/self/exe";
    std::error_code ec;
    std::string p = ReadLinkWhole(self, ec);
    if (ec) {
        why = std::string(self) + ": " + ec.message();
        return {};
    }
    // The file replaced under a running program (a package upgrade) still
    // names the place it was started from.
    constexpr std::string_view deleted = " (deleted)";
    // E.g. "/usr/bin/velt-report (deleted)" becomes "/usr/bin/velt-report".
    if (p.size() > deleted.size() && p.compare(p.size() - deleted.size(), deleted.size(), deleted) == 0)
        p.resize(p.size() - deleted.size());
    if (p.empty() || !PathFromUtf8(p).is_absolute()) {
        why = std::string(self) + " names no absolute path (\"" + p + "\")";
        return {};
    }
    why.clear();
    return p;
#endif
}

std::string RunningProgramPath()
{
    std::string why;
    std::string p = ReadRunningProgramPath(why);
    // When the path cannot be read, the bare name "velt-report" is returned. Its parent folder is
    // empty, which DecidePlaces counts as not writable.
    return p.empty() ? std::string("velt-report") : p;
}

FilePlaces PortablePlaces(const std::string& programPath)
{
    FilePlaces p;
    p.kind = PlaceKind::Portable;
    p.programPath = programPath;
    // The window's program takes the command line's names (Windows names
    // compare without case).
    fs::path named = PathFromUtf8(programPath);
    std::string file = Utf8FromPath(named.filename());
    // Only ASCII letters are lowered before the compare with kWindowProgramFile.
    std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    // Both programs of a portable copy then share one settings file and one association table,
    // named after the command-line program with .ini and .db in place of its extension.
    if (file == kWindowProgramFile)
        named.replace_filename(PathFromUtf8(kCommandProgramFile));
    p.settingsFile = WithExtension(Utf8FromPath(named), ".ini");
    p.associationTable = WithExtension(Utf8FromPath(named), ".db");
    p.templateFolders = {Utf8FromPath(PathFromUtf8(programPath).parent_path())};
    return p;
}

FilePlaces DecidePlaces(const PlaceEnvironment& env)
{
    FilePlaces own = PortablePlaces(env.programPath);
    const fs::path folder = PathFromUtf8(env.programPath).parent_path();
    // An installed copy: bin/ beside share/velt-report, or on Windows a
    // copy in Program Files, whose own folder holds the template.
    fs::path share = folder.parent_path() / "share" / kAppFolderName;
    std::error_code ec;
    // A copy counts as installed when it sits in a bin folder beside share/<app folder>. On
    // Windows it also counts when it lies under a Program Files folder, and then the templates are
    // in the program's own folder.
    bool installed = folder.filename() == "bin" && fs::is_directory(share, ec);
    if (!installed && InsideAny(folder, env.programFolders)) {
        installed = true;
        share = folder;
    }
    const bool hasSettings = Exists(PathFromUtf8(own.settingsFile));
    const bool hasTable = Exists(PathFromUtf8(own.associationTable));
    // A missing writable test, or an empty program folder, counts as not writable.
    const bool writable = !folder.empty() && env.writable && env.writable(Utf8FromPath(folder));
    const std::optional<UserFolders> user = UserFoldersOf(env);

    // The copy is portable when its folder can be written and either the folder already holds its
    // own files or the program is not installed. So an installed copy with its own files beside it
    // still runs portably. Files found in the user folders are then listed as unused.
    if (writable && (hasSettings || hasTable || !installed)) {
        if (user) {
            const fs::path settings = user->config / kSettingsFileName;
            const fs::path table = user->data / kAssociationFileName;
            if (Exists(settings))
                own.unused.push_back({UnusedFile::Kind::Settings, UnusedFile::Why::PortableCopy,
                                      Utf8FromPath(settings), own.settingsFile});
            if (Exists(table))
                own.unused.push_back({UnusedFile::Kind::Associations, UnusedFile::Why::PortableCopy,
                                      Utf8FromPath(table), own.associationTable});
        }
        return own;
    }

    // Outside the program's folder there is no place to keep files without user folders, so the
    // decision fails here.
    if (!user)
        throw SettingsError(ErrorKind::NoUserFolders, {});
    FilePlaces p;
    // ReadOnly means not installed, but the program's folder cannot be written.
    p.kind = installed ? PlaceKind::Installed : PlaceKind::ReadOnly;
    p.programPath = env.programPath;
    p.settingsFile = Utf8FromPath(user->config / kSettingsFileName);
    p.associationTable = Utf8FromPath(user->data / kAssociationFileName);
    // Templates are looked for first in the user's data folder, then in share when installed, or
    // else in the program's folder.
    p.templateFolders = {Utf8FromPath(user->data), Utf8FromPath(installed ? share : folder)};
    const UnusedFile::Why why = installed ? UnusedFile::Why::Installed : UnusedFile::Why::FolderReadOnly;
    if (hasSettings)
        p.unused.push_back({UnusedFile::Kind::Settings, why, own.settingsFile, p.settingsFile});
    if (hasTable)
        p.unused.push_back({UnusedFile::Kind::Associations, why, own.associationTable, p.associationTable});
    return p;
}

std::string FilePlaces::TemplateFolder(const std::string& name) const
{
    // An absolute name, or no folders at all, gives an empty folder, and TemplateFile then returns
    // the name unchanged.
    if (PathFromUtf8(name).is_absolute() || templateFolders.empty())
        return {};
    for (const std::string& folder : templateFolders)
        if (Exists(PathFromUtf8(folder) / PathFromUtf8(name)))
            return folder;
    // When no folder holds the file, the last folder is returned.
    return templateFolders.back();
}

std::string FilePlaces::TemplateFile(const std::string& name) const
{
    const std::string folder = TemplateFolder(name);
    return folder.empty() ? name : Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name));
}

void FilePlaces::MakeSettingsFolder() const
{
    // A portable copy writes next to the program, whose folder is already there.
    if (kind == PlaceKind::Portable)
        return;
    const fs::path folder = PathFromUtf8(settingsFile).parent_path();
    // The reason from MakeFolders goes into the SettingsError as an argument, along with the
    // folder.
    if (const ErrorMessage why = MakeFolders(folder); !why.empty())
        throw SettingsError(ErrorKind::SettingsFolderCannotMake, {Utf8FromPath(folder), why}, settingsFile);
}

void FilePlaces::MakeAssociationFolder() const
{
    if (kind == PlaceKind::Portable)
        return;
    const fs::path folder = PathFromUtf8(associationTable).parent_path();
    if (const ErrorMessage why = MakeFolders(folder); !why.empty())
        throw StoreError(ErrorKind::AssociationFolderCannotMake, {Utf8FromPath(folder), why},
                         associationTable);
}

std::string UnusedFileText(const UnusedFile& u)
{
    const bool settings = u.kind == UnusedFile::Kind::Settings;
    std::string text =
        std::string(settings ? "the settings file " : "the association table ") + u.unused + " is not used: ";
    switch (u.why) {
    case UnusedFile::Why::Installed:
        text += "the program is installed, and keeps ";
        break;
    case UnusedFile::Why::FolderReadOnly:
        text += "the program's folder cannot be written, so it keeps ";
        break;
    // The portable case names the used file directly and returns early, without the "keeps … in"
    // ending.
    case UnusedFile::Why::PortableCopy:
        text += "this copy of the program keeps its own next to it, ";
        return text + u.used;
    }
    return text + (settings ? "its settings in " : "the association table in ") + u.used;
}

std::string UnusedFileTextRu(const UnusedFile& u)
{
    const bool settings = u.kind == UnusedFile::Kind::Settings;
    std::string text =
        std::string(settings ? "Файл настроек " : "Таблица ассоциаций ") + u.unused + " не используется: ";
    switch (u.why) {
    case UnusedFile::Why::Installed:
        text += "программа установлена в систему";
        break;
    case UnusedFile::Why::FolderReadOnly:
        text += "в папку программы нельзя записывать";
        break;
    case UnusedFile::Why::PortableCopy:
        text += "эта копия программы хранит свои файлы рядом с собой";
        break;
    }
    // Here every reason ends with the same sentence naming the file that is used.
    return text + (settings ? ". Используется файл настроек " : ". Используется таблица ассоциаций ") +
           u.used + ".";
}

} // namespace velt
