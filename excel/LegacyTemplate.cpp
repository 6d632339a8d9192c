/*
 * Turns a legacy binary workbook into open-package bytes by running the office program headless on
 * a copy inside a private temporary folder. IsLegacyWorkbook recognises such files by their first
 * eight bytes. ConvertLegacyWorkbook finds the program, makes the folder, copies the source under
 * a fixed name, runs the conversion with a time limit and reads back the output. Each failing step
 * becomes its own SpreadsheetError kind naming the file. Once the folder exists, it is removed on
 * every exit path, together with the program profile kept inside it.
 */
#include "excel/LegacyTemplate.h"

#include "excel/OfficeProcess.h"
#include "excel/Package.h"
#include "support/Error.h"
#include "support/NativePath.h"
#include "support/ReadOnlyFile.h"

#include <cstring>
#include <system_error>

namespace velt::excel {

namespace {

// A file URL for a local folder, as LibreOffice's -env:UserInstallation
// takes it: forward slashes, bytes outside the plain ones escaped.
std::string FileUrl(const std::filesystem::path& folder)
{
    const std::u8string u8 = folder.generic_u8string();
    const std::string generic(u8.begin(), u8.end());
    std::string url = generic.starts_with('/') ? "file://" : "file:///";
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : generic) {
        const auto c = static_cast<unsigned char>(ch);
        // Letters, digits and -._~/: pass through unchanged; every other byte becomes %XX, so a
        // space gives %20 and each byte of a multi-byte UTF-8 character is escaped on its own.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::strchr("-._~/:", c) != nullptr)
            url += ch;
        else
            (url += '%') += std::string{hex[c >> 4], hex[c & 15]};
    }
    return url;
}

} // namespace

bool IsLegacyWorkbook(const std::string& bytes)
{
    static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Inputs shorter than eight bytes are never legacy, and the size check keeps memcmp from
    // reading past the data.
    return bytes.size() >= 8 && std::memcmp(bytes.data(), sig, 8) == 0;
}

std::string ConvertLegacyWorkbook(const std::filesystem::path& legacy)
{
    const std::string shown = Utf8FromPath(legacy);
    const auto office = FindOffice();
    if (!office)
        throw SpreadsheetError(ErrorKind::LegacyNoOffice, {shown});
    std::filesystem::path dir;
    try {
        dir = MakePrivateTempFolder("velt-convert-");
    } catch (const std::system_error& e) {
        throw SpreadsheetError(ErrorKind::LegacyTempFolder, {shown, SystemErrorCause(e.code())});
    }
    // Declared right after the folder exists, so every later throw, including the timeout, still
    // removes it; errors from remove_all are swallowed because the destructor must not throw.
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
    std::error_code ec;
    std::filesystem::copy_file(legacy, src, ec);
    if (ec)
        throw SpreadsheetError(ErrorKind::LegacyCopy, {shown, SystemErrorCause(ec)});
    // The profile folder lives inside the temporary folder, so the program gets a profile of its
    // own that is removed with everything else.
    const std::vector<std::string> args = {"-env:UserInstallation=" + FileUrl(dir / "profile"),
                                           "--headless",
                                           "--norestore",
                                           "--nologo",
                                           "--convert-to",
                                           "xlsx",
                                           "--outdir",
                                           Utf8FromPath(dir),
                                           Utf8FromPath(src)};
    try {
        // RunToEnd gives false when the sixty seconds pass; a process that cannot be started
        // surfaces as std::system_error and is reported as LegacyStart.
        if (!RunToEnd(*office, args, std::chrono::seconds(60)))
            throw SpreadsheetError(ErrorKind::LegacyTimeout, {shown});
    } catch (const std::system_error& e) {
        throw SpreadsheetError(ErrorKind::LegacyStart, {shown, SystemErrorCause(e.code())});
    }
    const auto out = dir / "template.xlsx";
    // The program's exit status is not consulted: only the presence of template.xlsx decides
    // success, and an error from exists counts as absent.
    if (!std::filesystem::exists(out, ec))
        throw SpreadsheetError(ErrorKind::LegacyFailed, {shown});
    // The output is read with a cap of 512 << 20 bytes, that is 512 MiB.
    return ReadWholeFile(out, 512ull << 20);
}

} // namespace velt::excel
