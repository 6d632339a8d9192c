#include "app/core/IniFile.h"
#include "support/Error.h"
#include "support/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace velt
{
namespace
{

TEST(IniFile, ReadsValuesAsStoredWithDefaultsOnlyForMissingKeys)
{
    const IniFile ini = IniFile::Parse("; comment\r\n"
                                       "[Other]\r\n"
                                       "Basepath=wrong\r\n"
                                       "[setting]\r\n"
                                       "  basepath =  D:\\Tunedeck\\Data\\ \r\n"
                                       "Shape=\r\n"
                                       "Basepath=second\r\n");
    EXPECT_EQ(ini.readString("Setting", "Basepath", "C:\\"), "D:\\Tunedeck\\Data\\");
    EXPECT_EQ(ini.readString("Setting", "Shape", "VELT_Report.xltx"), ""); // present but empty
    EXPECT_EQ(ini.readString("Setting", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Nowhere", "Basepath", "dflt"), "dflt");
    EXPECT_EQ(ini.readString("Other", "Basepath", "dflt"), "wrong");
}

TEST(IniFile, ValuesWithEqualsSignsAndWindows1251Files)
{
    const IniFile utf8 = IniFile::Parse("[Setting]\nShape=a=b.xltx\nBasepath=/srv/Эфир\n");
    EXPECT_EQ(utf8.readString("Setting", "Shape", ""), "a=b.xltx");
    EXPECT_EQ(utf8.readString("Setting", "Basepath", ""), "/srv/Эфир");
    // Not valid UTF-8: read as Windows-1251.
    const IniFile old = IniFile::Parse("[Setting]\r\nBasepath=C:\\" + Utf8ToCp1251("Эфир") + "\r\n");
    EXPECT_EQ(old.readString("Setting", "Basepath", ""), "C:\\Эфир");
}

TEST(IniFile, WritingChangesOnlyItsOwnLines)
{
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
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
    IniFile ini;
    ini.writeString("Setting", "Basepath", "/a\n[Evil]\r\nx=1");
    EXPECT_EQ(ini.text(), "[Setting]\nBasepath=/a[Evil]x=1\n");
}

TEST(IniFile, SaveRoundTripsAndReportsUnwritablePlaces)
{
    const auto dir = std::filesystem::temp_directory_path() / ("velt-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sub.ini");
    const std::string file = (dir / "a.ini").string();

    IniFile ini;
    ini.writeString("Setting", "Basepath", "/x y/");
    ini.save(file);
    EXPECT_EQ(IniFile::Load(file).readString("Setting", "Basepath", ""), "/x y/");

    for (const std::string bad : {(dir / "sub.ini").string(), (dir / "none" / "a.ini").string()}) {
        try {
            ini.save(bad);
            ADD_FAILURE() << "saved to " << bad;
        } catch (const SettingsError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + bad);
        }
    }
    // A missing file reads as empty.
    EXPECT_EQ(IniFile::Load((dir / "missing.ini").string()).text(), "");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace velt
