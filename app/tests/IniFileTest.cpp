/*
 * Tests the settings file reader and writer, kept as raw text. IniFile::Parse (or Load from disk)
 * keeps the input bytes, and text() returns them unchanged until a write. readString looks up a
 * section and key and falls back to the given default only when the key is absent. writeString
 * edits or adds just the line it needs, and save puts the whole text on disk. The cases cover line
 * ends, mixed UTF-8 and Windows-1251 bytes, and what save leaves behind when it cannot write.
 */
#include "app/core/IniFile.h"
#include "support/Error.h"
#include "support/Text.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <csignal>
#include <iterator>
#include <stdexcept>
#include <string>

namespace velt {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

TEST(IniFile, ReadsValuesAsStoredWithDefaultsOnlyForMissingKeys)
{
    // Section and key names match without regard to case ("[setting]" serves "Setting"), spaces
    // around key and value are trimmed, and a key that appears twice in one section yields its
    // first value ("second" is never read).
    const IniFile ini = IniFile::Parse("; comment\r\n"
                                       "[Other]\r\n"
                                       "Basepath=wrong\r\n"
                                       "[setting]\r\n"
                                       "  basepath =  D:\\Tunedeck\\Data\\ \r\n"
                                       "Shape=\r\n"
                                       "Basepath=second\r\n");
    EXPECT_EQ(ini.readString("Setting", "Basepath", "C:\\"), "D:\\Tunedeck\\Data\\");
    // A key that is present with nothing after '=' gives "" and not the default; the default is
    // only for a key that is absent.
    EXPECT_EQ(ini.readString("Setting", "Shape", "VELT_Report.xltx"), ""); // present but empty
    EXPECT_EQ(ini.readString("Setting", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Nowhere", "Basepath", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Other", "Basepath", "dflt"), "wrong");
}

TEST(IniFile, ValuesWithEqualsSignsAndWindows1251Files)
{
    // The value is split at the first '=' only, so "Shape=a=b.xltx" reads as "a=b.xltx".
    const IniFile utf8 = IniFile::Parse("[Setting]\nShape=a=b.xltx\nBasepath=/srv/Эфир\n");
    EXPECT_EQ(utf8.readString("Setting", "Shape", ""), "a=b.xltx");
    EXPECT_EQ(utf8.readString("Setting", "Basepath", ""), "/srv/Эфир");
    // Not valid UTF-8: read as Windows-1251.
    const IniFile old = IniFile::Parse("[Setting]\r\nBasepath=C:\\" + Utf8ToCp1251("Эфир") + "\r\n");
    EXPECT_EQ(old.readString("Setting", "Basepath", ""), "C:\\Эфир");
}

// Each line is decoded on its own: UTF-8 when it is valid UTF-8, else
// Windows-1251. Lines the program does not write keep their bytes and their
// line ends; lines it adds take the file's first line end.
TEST(IniFile, EachLineIsDecodedOnItsOwnAndKeepsItsBytes)
{
    // Every byte value except CR and LF, so the junk stays on one line while still holding
    // sequences that are not valid UTF-8.
    const std::string junk = [] {
        std::string j = "junk ";
        for (int b = 0; b < 256; ++b)
            if (b != '\r' && b != '\n')
                j += static_cast<char>(b);
        return j;
    }();
    const std::string w1251 = Utf8ToCp1251("; Комментарий");
    struct Case {
        const char* what;
        std::string before;
        // "-" is the default passed to readString, so an absent key reads as "-".
        std::string basepath, shape; // as read; "-" when absent
        std::string after;           // after writing Basepath=/srv/Эфир and Shape=T.xltx
    };
    // Look at where the added Shape line goes. In the CRLF case it comes after the Windows-1251
    // comment at the end of the section. With a blank line before [Z] it comes before that blank
    // line. In the mixed case it takes "\r\n", the first line end in the file, not the "\r" before
    // it. A file without a final line end gets one before a new section, but not after the keys
    // added at its very end.
    const Case cases[] = {
        {"UTF-8, LF", "[Setting]\nBasepath=/tmp/Радио\nShape=S.xltx\n", "/tmp/Радио", "S.xltx",
         "[Setting]\nBasepath=/srv/Эфир\nShape=T.xltx\n"},
        {"Windows-1251, CRLF", "[Setting]\r\nBasepath=C:\\" + Utf8ToCp1251("Эфир") + "\r\n" + w1251 + "\r\n",
         "C:\\Эфир", "-", "[Setting]\r\nBasepath=/srv/Эфир\r\n" + w1251 + "\r\nShape=T.xltx\r\n"},
        {"UTF-8 with one Windows-1251 comment",
         w1251 + "\n[Setting]\nBasepath=/tmp/Радио\nShape=S.xltx\n[Other]\nName=Звук\n", "/tmp/Радио",
         "S.xltx", w1251 + "\n[Setting]\nBasepath=/srv/Эфир\nShape=T.xltx\n[Other]\nName=Звук\n"},
        {"Windows-1251 value in a UTF-8 file",
         "[Setting]\nShape=Отчет.xltx\nBasepath=/" + Utf8ToCp1251("Эфир") + "\n", "/Эфир", "Отчет.xltx",
         "[Setting]\nShape=T.xltx\nBasepath=/srv/Эфир\n"},
        {"CR only", "[Setting]\rBasepath=/tmp/Радио\rShape=S.xltx\r", "/tmp/Радио", "S.xltx",
         "[Setting]\rBasepath=/srv/Эфир\rShape=T.xltx\r"},
        {"CR only, key added", "[Setting]\rBasepath=/a\r\r[Z]\rq=1\r", "/a", "-",
         "[Setting]\rBasepath=/srv/Эфир\rShape=T.xltx\r\r[Z]\rq=1\r"},
        {"mixed line ends: each kept, added lines take the first",
         "[Other]\r\nA=1\n[Setting]\rBasepath=/a\r\n", "/a", "-",
         "[Other]\r\nA=1\n[Setting]\rBasepath=/srv/Эфир\r\nShape=T.xltx\r\n"},
        {"binary junk kept byte for byte", "[Setting]\nBasepath=/a\n" + junk + "\nShape=S\n" + junk, "/a",
         "S", "[Setting]\nBasepath=/srv/Эфир\n" + junk + "\nShape=T.xltx\n" + junk},
        {"byte order mark", "\xEF\xBB\xBF[Setting]\r\nBasepath=/tmp/Радио\r\n", "/tmp/Радио", "-",
         "\xEF\xBB\xBF[Setting]\r\nBasepath=/srv/Эфир\r\nShape=T.xltx\r\n"},
        {"missing section, no final line end", w1251 + "\r[Other]\rA=1", "-", "-",
         w1251 + "\r[Other]\rA=1\r[Setting]\rBasepath=/srv/Эфир\rShape=T.xltx\r"},
        {"missing keys, no final line end", "[Setting]\n; note", "-", "-",
         "[Setting]\n; note\nBasepath=/srv/Эфир\nShape=T.xltx"},
        {"empty file", "", "-", "-", "[Setting]\nBasepath=/srv/Эфир\nShape=T.xltx\n"},
    };
    for (const auto& c : cases) {
        IniFile ini = IniFile::Parse(c.before);
        // Before any write, text() must give back the input byte for byte, BOM and junk included.
        EXPECT_EQ(ini.text(), c.before) << c.what << ": not kept as read";
        EXPECT_EQ(ini.readString("Setting", "Basepath", "-"), c.basepath) << c.what;
        EXPECT_EQ(ini.readString("Setting", "Shape", "-"), c.shape) << c.what;
        // Basepath is written before Shape, and where both are added the expected texts depend on
        // that order.
        ini.writeString("Setting", "Basepath", "/srv/Эфир");
        ini.writeString("Setting", "Shape", "T.xltx");
        EXPECT_EQ(ini.text(), c.after) << c.what;
    }
}

TEST(IniFile, WritingChangesOnlyItsOwnLines)
{
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    // In the in-place case the key text up to '=' ("BASEPATH ") is kept as written and only the
    // value after '=' is replaced. That is why the result reads "BASEPATH =/data/", and why
    // "shape" keeps its lower case.
    const Case cases[] = {
        {"empty file", "", "[Setting]\nBasepath=/data/\nShape=T.xltx\n"},
        {"other section kept, CRLF kept", "[Window]\r\nLeft=5\r\n",
         "[Window]\r\nLeft=5\r\n[Setting]\r\nBasepath=/data/\r\nShape=T.xltx\r\n"},
        {"keys replaced in place, spelling kept",
         "; note\n[SETTING]\nBASEPATH = old\nExtra=1\nshape=old.xlt\n\n[Z]\nq=1\n",
         "; note\n[SETTING]\nBASEPATH =/data/\nExtra=1\nshape=T.xltx\n\n[Z]\nq=1\n"},
        {"missing key added before the blank separator", "[Setting]\nShape=x\n\n[Z]\nq=1",
         "[Setting]\nShape=T.xltx\nBasepath=/data/\n\n[Z]\nq=1"},
    };
    for (const auto& c : cases) {
        IniFile ini = IniFile::Parse(c.before);
        ini.writeString("Setting", "Basepath", "/data/");
        ini.writeString("Setting", "Shape", "T.xltx");
        EXPECT_EQ(ini.text(), c.after) << c.what;
    }
}

TEST(IniFile, LineBreaksInAValueCannotAddLines)
{
    // A default-built IniFile is empty, so its added lines end in "\n", as with an empty file.
    IniFile ini;
    ini.writeString("Setting", "Basepath", "/a\n[Evil]\r\nx=1");
    // CR and LF are removed from the value, so "[Evil]" stays inside the Basepath value rather
    // than starting a section of its own.
    EXPECT_EQ(ini.text(), "[Setting]\nBasepath=/a[Evil]x=1\n");
}

TEST(IniFile, SaveRoundTripsAndReportsUnwritablePlaces)
{
    const TempFolder dir;
    // A folder named sub.ini makes a target that cannot be written as a file. The second bad path
    // fails because its parent folder "none" does not exist.
    fs::create_directories(dir / "sub.ini");
    const std::string file = (dir / "a.ini").string();

    IniFile ini;
    ini.writeString("Setting", "Basepath", "/x y/");
    ini.save(file);
    EXPECT_EQ(IniFile::Load(file).readString("Setting", "Basepath", ""), "/x y/");

    for (const std::string& bad : {(dir / "sub.ini").string(), (dir / "none" / "a.ini").string()}) {
        try {
            ini.save(bad);
            ADD_FAILURE() << "saved to " << bad;
        } catch (const SettingsError& e) {
            // Both failures must throw SettingsError with exactly this message, naming the path
            // that was asked for.
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + bad);
        }
    }
    // A missing file reads as empty.
    EXPECT_EQ(IniFile::Load((dir / "missing.ini").string()).text(), "");
}

TEST(IniFile, SaveReplacesTheFileWholeKeepingItsModeAndLinks)
{
#ifdef _WIN32
    GTEST_SKIP() << "file modes, symbolic links and file-size limits are POSIX things";
#else
    const TempFolder dir;
    const fs::path real = dir / "real.ini";
    const fs::path link = dir / "link.ini";
    {
        std::ofstream(real) << "[Other]\nKey=1\n";
    }
    // Owner read-write plus group read, so a save that kept the mode can be told from a freshly
    // made file.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(real, link);

    IniFile ini = IniFile::Load(link.string());
    ini.writeString("Setting", "Basepath", "/srv/sched");
    // The save is made through the link, and the checks below read the real file directly.
    ini.save(link.string());

    // The link still points at the real file, which holds both sections,
    // keeps its permissions, and no temporary file is left behind.
    EXPECT_TRUE(fs::is_symlink(link));
    const IniFile back = IniFile::Load(real.string());
    EXPECT_EQ(back.readString("Other", "Key", ""), "1");
    EXPECT_EQ(back.readString("Setting", "Basepath", ""), "/srv/sched");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        entries += e.is_regular_file() || e.is_symlink();
    EXPECT_EQ(entries, 2);
#endif
}

TEST(IniFile, AFailedWriteLeavesTheOldFileWhole)
{
#ifdef _WIN32
    GTEST_SKIP() << "file modes, symbolic links and file-size limits are POSIX things";
#else
    const TempFolder dir;
    const std::string file = (dir / "velt-report.ini").string();
    const std::string before = "[Setting]\nBasepath=/srv/old\nShape=VELT_Report.xltx\n";
    {
        std::ofstream(file) << before;
    }
    IniFile ini = IniFile::Load(file);
    // A 4000-byte value makes the new text far larger than the 100-byte limit set below, while the
    // old file is smaller than that limit.
    ini.writeString("Setting", "Basepath", std::string(4000, 'x'));

    // A disk that fills up after 100 bytes: writes beyond the limit fail.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored, so writing past RLIMIT_FSIZE fails with an error instead of ending the
    // test process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100;
    // Only the soft limit is lowered, so the old limit can be put back afterwards.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        ini.save(file);
    } catch (const SettingsError& e) {
        // threw becomes true only if the message names the file exactly.
        threw = std::string(e.what()) == "Unable to write to " + file;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw);
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The old content must be intact after the failed save.
    EXPECT_EQ(after, before);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        entries += e.is_regular_file();
    EXPECT_EQ(entries, 1); // the temporary file is gone
#endif
}

} // namespace
} // namespace velt
