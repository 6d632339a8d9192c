// velt-report classify, run in-process with its streams captured.
#include "app/cli/Cli.h"
#include "classify/AssociationStore.h"
#include "db/writer/ParadoxWriter.h"
#include "support/Text.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velt {
namespace {

namespace fs = std::filesystem;

// Each fixture owns a fresh temporary folder, and `dir` is declared after `folder` so it is
// initialized from a folder that already exists; moving it above `folder` would read an
// unconstructed member.
struct CliFixture {
    testing::TempFolder folder;
    const fs::path dir = folder.path();
    std::string file(const std::string& name) const { return (dir / name).string(); }
    void write(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the next run reads it; binary mode keeps "\r\n" and other bytes exactly
        // as given.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    int run(const cli::Args& args)
    {
        // Both streams are emptied before every run, so `out` and `err` hold only this run's text;
        // without this, later checks would also match messages left by earlier runs.
        out.str({});
        err.str({});
        return cli::Run(args, out, err);
    }
    std::ostringstream out, err;
};

TEST(CmdClassify, ImportThenExportRoundTrips)
{
    CliFixture f;
    const std::string db = f.file("assoc.db");
    // The input has a UTF-8 byte order mark, a CRLF line end, a blank line, two Queen lines and a
    // group of -1; ABBA and abba are both kept, so names are told apart by case.
    f.write("in.tsv", "\xEF\xBB\xBFЗемфира\t0\r\nABBA\t1\nabba\t0\n\nQueen\t1\nQueen\t0\nGone\t-1\n");
    ASSERT_EQ(f.run({"classify", "--associations", db, "--import", f.file("in.tsv")}), 0) << f.err.str();
    ASSERT_EQ(f.run({"classify", "--associations", db, "--export"}), 0) << f.err.str();
    // Byte-wise Windows-1251 order; Queen's later line won; one row per name.
    EXPECT_EQ(f.out.str(), "ABBA\t1\nQueen\t0\nabba\t0\nЗемфира\t0\n");

    // Importing an existing name with group -1 removes its row, which is why Queen is missing from
    // the second export.
    f.write("remove.tsv", "Queen\t-1\n");
    ASSERT_EQ(f.run({"classify", "--associations", db, "--import", f.file("remove.tsv")}), 0);
    ASSERT_EQ(f.run({"classify", "--associations", db, "--export"}), 0);
    EXPECT_EQ(f.out.str(), "ABBA\t1\nabba\t0\nЗемфира\t0\n");
}

TEST(CmdClassify, BadInputChangesNothingAndSaysWhere)
{
    CliFixture f;
    const std::string db = f.file("assoc.db");
    f.write("good.tsv", "Keep\t1\n");
    // The table is seeded with Keep first, so that after each bad import the export can prove
    // nothing else was written.
    ASSERT_EQ(f.run({"classify", "--associations", db, "--import", f.file("good.tsv")}), 0);

    struct Case {
        const char* what;
        std::string bytes;
        std::string expect; // part of the message
    };
    const Case cases[] = {
        {"group 2", "A\t0\nB\t2\n", "line 2"},
        {"no tab", "A 0\n", "line 1"},
        {"empty name", "\t1\n", "empty"},
        {"not UTF-8", "\xC0\xC1\t1\n", "UTF-8"},
        {"outside Windows-1251", "A\t0\n日本\t1\n",
         "line 2: the performer name holds the character 日 (U+65E5)"},
        {"C1 control without a byte",
         "La\xC2\x81"
         "e\t1\n",
         "line 1: the performer name holds the character"},
    };
    for (const auto& c : cases) {
        f.write("bad.tsv", c.bytes);
        EXPECT_NE(f.run({"classify", "--associations", db, "--import", f.file("bad.tsv")}), 0) << c.what;
        EXPECT_NE(f.err.str().find(c.expect), std::string::npos) << c.what << ": " << f.err.str();
        EXPECT_NE(f.err.str().find("bad.tsv"), std::string::npos) << c.what;
        // The export runs after every refused import and must still show only Keep, so an import
        // is all or nothing even when its faulty line comes after good ones.
        ASSERT_EQ(f.run({"classify", "--associations", db, "--export"}), 0);
        EXPECT_EQ(f.out.str(), "Keep\t1\n") << c.what;
    }
}

TEST(CmdClassify, EveryWindows1251CharacterRoundTripsThroughTheTsv)
{
    CliFixture f;
    const std::string db = f.file("assoc.db");
    // One name per byte 0x01..0xFF, in byte order as the export writes
    // them: the tab, the line ends and the backslash escaped.
    std::string tsv, without98;
    // Byte 0 is left out, and the bytes are visited in rising order, so `tsv` is already in the
    // byte order the export writes; `b % 2` alternates the groups, e.g. 0x41 gives "NAe\t1\n".
    for (int b = 1; b < 256; ++b) {
        const char* const escaped = b == '\t'   ? "\\t"
                                    : b == '\n' ? "\\n"
                                    : b == '\r' ? "\\r"
                                    : b == '\\' ? "\\\\"
                                                : nullptr;
        // The four escaped bytes are written as their escape sequences, and every other byte
        // becomes its UTF-8 form, which is the text the import expects.
        const std::string name = escaped ? std::string("N") + escaped + "e"
                                         : Cp1251ToUtf8("N" + std::string(1, static_cast<char>(b)) + "e");
        const std::string line = name + "\t" + std::to_string(b % 2) + "\n";
        tsv += line;
        // `without98` is the expected export after the name holding byte 0x98 is removed, and only
        // that name.
        if (b != 0x98)
            without98 += line;
    }
    f.write("all.tsv", tsv);
    ASSERT_EQ(f.run({"classify", "--associations", db, "--import", f.file("all.tsv")}), 0) << f.err.str();
    ASSERT_EQ(f.run({"classify", "--associations", db, "--export"}), 0) << f.err.str();
    EXPECT_EQ(f.out.str(), tsv);

    // U+0098 names byte 0x98 alone: removing it leaves "N?e".
    f.write("one.tsv", "N\xC2\x98"
                       "e\t-1\n");
    // Removing "N", U+0098, "e" with group -1 must hit only that row; the export then equals
    // `without98`.
    ASSERT_EQ(f.run({"classify", "--associations", db, "--import", f.file("one.tsv")}), 0) << f.err.str();
    ASSERT_EQ(f.run({"classify", "--associations", db, "--export"}), 0) << f.err.str();
    EXPECT_EQ(f.out.str(), without98);
}

// A name holding a tab, a line end or a backslash is written with \t, \r,
// \n or \\\\ in their place and read back from them; a backslash before
// anything else (a file written before names were escaped) is the
// character itself; a name without them is written as it is.
TEST(CmdClassify, TabsLineEndsAndBackslashesInNamesAreEscaped)
{
    CliFixture f;
    const std::string db = f.file("assoc.db");
    // "AC\DC" (a backslash before D) and "End\" (a backslash at the end of the name) carry
    // backslashes that start no escape, so each is stored as a plain backslash.
    f.write("in.tsv", "Tab\\there\t1\nCR\\rLF\\n\t0\nBack\\\\slash\t1\nAC\\DC\t0\nPlain\t1\nEnd\\\t0\n");
    ASSERT_EQ(f.run({"classify", "--associations", db, "--import", f.file("in.tsv")}), 0) << f.err.str();
    std::vector<std::string> names;
    // The rows are read straight from the table rather than through the export, to see the stored
    // names with their escapes undone; they come back in byte order.
    for (const TAccEntry& e : LoadAccTable(db))
        names.push_back(std::string(e.FName.view()));
    EXPECT_EQ(names,
              (std::vector<std::string>{"AC\\DC", "Back\\slash", "CR\rLF\n", "End\\", "Plain", "Tab\there"}));
    const std::string exported =
        "AC\\\\DC\t0\nBack\\\\slash\t1\nCR\\rLF\\n\t0\nEnd\\\\\t0\nPlain\t1\nTab\\there\t1\n";
    ASSERT_EQ(f.run({"classify", "--associations", db, "--export"}), 0) << f.err.str();
    EXPECT_EQ(f.out.str(), exported);
    // What the export wrote reads back as the same names.
    f.write("again.tsv", f.out.str());
    ASSERT_EQ(f.run({"classify", "--associations", db, "--import", f.file("again.tsv")}), 0) << f.err.str();
    ASSERT_EQ(f.run({"classify", "--associations", db, "--export"}), 0) << f.err.str();
    EXPECT_EQ(f.out.str(), exported);
}

// A stored -1, the undefined group, stands for no row: it is not exported.
TEST(CmdClassify, AStoredUndefinedGroupIsNotExported)
{
    CliFixture f;
    const std::string db = f.file("assoc.db");
    CreateAccTable(db);
    ApplyAccChanges(db, {{"Kept", 1}, {"Left", 0}});
    // The row is changed directly through SQLite to plant a stored -1, which the export must then
    // leave out.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "UPDATE Associations SET FValue = -1 WHERE FName = 'Left'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    ASSERT_EQ(f.run({"classify", "--associations", db, "--export"}), 0) << f.err.str();
    EXPECT_EQ(f.out.str(), "Kept\t1\n");
}

TEST(CmdClassify, ImportIntoADamagedTableWritesNothingAndFails)
{
    CliFixture f;
    const std::string db = f.file("assoc.db");
    std::string tsv;
    // A thousand rows make the file long, so its middle lies well past its first bytes.
    for (int i = 0; i < 1000; ++i)
        tsv += "Performer " + std::to_string(100000 + i) + "\t" + std::to_string(i % 2) + "\n";
    f.write("many.tsv", tsv);
    ASSERT_EQ(f.run({"classify", "--associations", db, "--import", f.file("many.tsv")}), 0) << f.err.str();
    std::ifstream in(db, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // 300 bytes at the midpoint are overwritten with 0xAB, and `bytes` is kept to check later that
    // the failed import wrote nothing.
    bytes.replace(bytes.size() / 2, 300, std::string(300, '\xAB'));
    f.write("assoc.db", bytes);

    f.write("two.tsv", "New One\t1\nOther\t0\n");
    // The import must fail with exit code 1 and print nothing on the output; the export at 295
    // must be refused with the same message.
    EXPECT_EQ(f.run({"classify", "--associations", db, "--import", f.file("two.tsv")}), 1);
    EXPECT_EQ(f.out.str(), "");
    EXPECT_NE(f.err.str().find(db + ": the file is damaged"), std::string::npos) << f.err.str();
    std::ifstream after(db, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(after)), {}) == bytes) << "the file was changed";
    EXPECT_EQ(f.run({"classify", "--associations", db, "--export"}), 1);
    EXPECT_NE(f.err.str().find(db + ": the file is damaged"), std::string::npos) << f.err.str();
}

TEST(CmdClassify, AnUnreadableTableIsCalledSoAndLeftAlone)
{
    CliFixture f;
    const std::string db = f.file("assoc.db");
    f.write("one.tsv", "Kept\t1\n");
    ASSERT_EQ(f.run({"classify", "--associations", db, "--import", f.file("one.tsv")}), 0) << f.err.str();
    std::ifstream in(db, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    in.close();
    // The folder gets full permissions so the only obstacle is the file's own, which has none.
    fs::permissions(f.dir, fs::perms::all);
    fs::permissions(db, fs::perms::none);

    const std::string expected = "velt-report classify: Association table " + db +
                                 ": the file cannot be opened for reading (Permission denied); it was left "
                                 "unchanged\n";
    // Both commands run inside the switch to an ordinary user; each run's exit code and error are
    // joined into one string, and f.run clears `err` so each part is that run's alone. A missing
    // answer means the switch could not be made, and the test is skipped.
    const auto answer = testing::AsOrdinaryUser([&] {
        std::string out;
        for (const cli::Args& args :
             {cli::Args{"classify", "--associations", db, "--export"},
              cli::Args{"classify", "--associations", db, "--import", f.file("one.tsv")}}) {
            const int rc = f.run(args);
            out += std::to_string(rc) + " " + f.err.str();
        }
        return out;
    });
    if (!answer)
        GTEST_SKIP() << "cannot switch to an ordinary user here";
    EXPECT_EQ(*answer, "1 " + expected + "1 " + expected);
    // Read permission is given back so the test itself can read the file and compare it with the
    // bytes taken before.
    fs::permissions(db, fs::perms::owner_read);
    std::ifstream after(db, std::ios::binary);
    EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(after)), {}) == bytes) << "the file was changed";
}

TEST(CmdClassify, ErrorsAndOldFormatTables)
{
    CliFixture f;
    // A table that does not exist is refused on export and is not created by the attempt.
    EXPECT_NE(f.run({"classify", "--associations", f.file("none.db"), "--export"}), 0);
    EXPECT_NE(f.err.str().find("none.db"), std::string::npos) << f.err.str();
    EXPECT_FALSE(fs::exists(f.file("none.db")));
    // Missing or conflicting options and an option without its value are usage errors with exit
    // code 2.
    EXPECT_EQ(f.run({"classify"}), 2);
    EXPECT_EQ(f.run({"classify", "--export", "--import", "x"}), 2);
    EXPECT_EQ(f.run({"classify", "--import"}), 2);

    // Each refusal names the file and what is wrong with it.
    fs::create_directory(f.dir / "folder");
    f.write("in.tsv", "Queen\t1\n");
    f.write("empty.db", "");
    struct Case {
        const char* what;
        cli::Args args;
        int code;
        std::string errPart;
    };
    // File problems give exit code 1; an empty option value gives 2.
    const Case cases[] = {
        {"import of a folder",
         {"classify", "--associations", f.file("a.db"), "--import", f.file("folder")},
         1,
         f.file("folder") + ": is a folder, not a TSV file"},
        {"import of a missing file",
         {"classify", "--associations", f.file("a.db"), "--import", f.file("none.tsv")},
         1,
         f.file("none.tsv") + ": cannot open the file (No such file or directory)"},
        {"association table is a folder",
         {"classify", "--associations", f.file("folder"), "--import", f.file("in.tsv")},
         1,
         f.file("folder") + ": it is a folder"},
        {"export of an empty file",
         {"classify", "--associations", f.file("empty.db"), "--export"},
         1,
         "the file is empty"},
        {"empty --associations", {"classify", "--associations", "", "--export"}, 2, "not an empty text"},
        {"empty --import", {"classify", "--import", ""}, 2, "not an empty text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.run(c.args), c.code) << c.what << ": " << f.err.str();
        EXPECT_NE(f.err.str().find(c.errPart), std::string::npos) << c.what << ": " << f.err.str();
    }
    // None of the refused imports created a.db, and none left anything inside the folder given as
    // a table.
    EXPECT_FALSE(fs::exists(f.file("a.db")));
    EXPECT_TRUE(fs::is_empty(f.dir / "folder"));

    // A file that is not a table is refused, and its bytes stay as they were.
    f.write("junk.db", "not a table");
    EXPECT_EQ(f.run({"classify", "--associations", f.file("junk.db"), "--export"}), 1);
    std::ifstream junk(f.file("junk.db"));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(junk)), {}), "not a table");

    // A table written in the Paradox format, with its name in Windows-1251, is still exported as
    // UTF-8; the error stream names a file with ".paradox" added to its name, and that file exists
    // afterwards.
    const std::string old = f.file("old.db");
    db::WriteAssociationTable(old,
                              std::vector<std::pair<std::string, std::int16_t>>{{Utf8ToCp1251("Кино"), 0}});
    ASSERT_EQ(f.run({"classify", "--associations", old, "--export"}), 0) << f.err.str();
    EXPECT_EQ(f.out.str(), "Кино\t0\n");
    EXPECT_NE(f.err.str().find(old + ".paradox"), std::string::npos) << f.err.str();
    EXPECT_TRUE(fs::exists(old + ".paradox"));
}

} // namespace
} // namespace velt
