/*
 * Tests the association lookup, the AccIndex built over it, and the store behind
 * ArtistClassification: loading, changes, locking, damaged or unreadable files and the start-up
 * check. Each store test works on a table in its own TempFolder. The table is created by
 * CreateAccTable, filled through ApplyAccChanges or raw SQL via Sql, read back through
 * LoadAccTable and compared as (name, value) pairs from Rows. The damage and permission checks
 * compare the file's bytes before and after, and count the folder's entries, to show that a
 * refused call leaves neither changes nor a journal behind. Lookup tests pass bases built by Base
 * straight to Get_Artist_ACCGroup, so a base's order is the order written in the test.
 */
#include "classify/AssociationStore.h"
#include "classify/Classification.h"
#include "classify/tests/ClassifyFixtures.h"
#include "support/Error.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/OrdinaryUser.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velt {
namespace {

using testing::FakeMessages;
using testing::TempFolder;
using testing::W;

// Keeps the rows in the order given, without sorting, so a test can hand the lookup a base out of
// order on purpose; each value is narrowed to the int16 that FValue holds.
std::vector<TAccEntry> Base(const std::vector<std::pair<std::string, int>>& rows)
{
    std::vector<TAccEntry> b;
    for (const auto& [n, v] : rows) {
        TAccEntry e;
        e.FName = n;
        e.FValue = static_cast<std::int16_t>(v);
        b.push_back(e);
    }
    return b;
}

// Runs raw SQL on the file, as another tool might have written it.
void Sql(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    // An ASSERT in this void helper returns only from the helper on failure, not from the calling
    // test.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    // The error text is copied before sqlite3_free releases it, so the assertion below can still
    // print it.
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// Plain pairs let gtest compare whole bases and print both sides on a mismatch.
std::vector<std::pair<std::string, int>> Rows(const std::vector<TAccEntry>& base)
{
    std::vector<std::pair<std::string, int>> r;
    for (const auto& e : base)
        r.emplace_back(e.FName.str(), e.FValue);
    return r;
}

// --- Lookup --------------------------------------------------------------

TEST(AccLookup, EarlyTestsAndCase)
{
    // An empty base answers -1 for any name.
    EXPECT_EQ(Get_Artist_ACCGroup({}, "ABBA"), -1);

    const auto one = Base({{"Mumiy", 0}});
    EXPECT_EQ(Get_Artist_ACCGroup(one, "Mumiy"), 0);
    EXPECT_EQ(Get_Artist_ACCGroup(one, "Mumi"), -1);
    // Matching is on the whole byte string: a prefix or a trailing space is no match.
    EXPECT_EQ(Get_Artist_ACCGroup(one, "Mumiy "), -1);

    // Written in CompareBytes order: upper case before lower case, and the Cyrillic name last,
    // since its Windows-1251 bytes lie above every ASCII byte.
    const auto base = Base({{"ABBA", 1}, {"Abba", 0}, {"Queen", 1}, {W("Агата"), 0}});
    EXPECT_EQ(Get_Artist_ACCGroup(base, "ABBA"), 1);
    EXPECT_EQ(Get_Artist_ACCGroup(base, "Abba"), 0);
    // No case folding: "abba" matches neither "ABBA" nor "Abba".
    EXPECT_EQ(Get_Artist_ACCGroup(base, "abba"), -1);
    EXPECT_EQ(Get_Artist_ACCGroup(base, "AB"), -1);       // before the first
    EXPECT_EQ(Get_Artist_ACCGroup(base, W("Ягуар")), -1); // after the last (byte 0xDF)
    EXPECT_EQ(Get_Artist_ACCGroup(base, W("Агата")), 0);  // the last entry
    EXPECT_EQ(Get_Artist_ACCGroup(base, "Queen"), 1);
}

TEST(AccLookup, FindsEveryEntryAndNothingBetweenForManySizes)
{
    // Sizes 1 to 40 take the search through bases of odd and even length. Hits are the even
    // numbers and misses the odd ones between them, so with n = 3 the entries are N000, N002 and
    // N004, and the misses are N001, N003 and N005, the last lying past the end.
    for (int n = 1; n <= 40; ++n) {
        std::vector<std::pair<std::string, int>> rows;
        for (int i = 0; i < n; ++i) {
            char name[8];
            // Eight bytes hold "N", three digits and the terminator; the largest number written
            // here is 79.
            std::snprintf(name, sizeof name, "N%03d", i * 2);
            rows.emplace_back(name, i % 2);
        }
        const auto base = Base(rows);
        for (int i = 0; i < n; ++i) {
            char hit[8], miss[8];
            std::snprintf(hit, sizeof hit, "N%03d", i * 2);
            std::snprintf(miss, sizeof miss, "N%03d", i * 2 + 1);
            EXPECT_EQ(Get_Artist_ACCGroup(base, hit), i % 2) << n << " " << hit;
            EXPECT_EQ(Get_Artist_ACCGroup(base, miss), -1) << n << " " << miss;
        }
    }
}

// The index answers as the search does for every name: present, absent,
// between and beyond the entries, in bases with twins of differing groups
// (where the search's landing place decides) and in a base out of order
// (where the search may miss what is there).
TEST(AccLookup, TheIndexAnswersAsTheSearch)
{
    // "N000" .. "N999": names in the byte order of their numbers.
    const auto numbered = [](int i) {
        // Zero-padding to three digits makes the byte order of the names equal to the order of
        // their numbers.
        const std::string digits = std::to_string(i);
        return "N" + std::string(3 - digits.size(), '0') + digits;
    };
    std::vector<std::pair<std::string, int>> twins;
    // There are 300 entries at the even numbers 0 to 598, with alternating groups. Every 7th i
    // adds a twin in the other group, and every 11th a twin in the same group, so i = 0 and every
    // multiple of 77 get three rows. Twins sit next to their first row, so the base stays in name
    // order.
    for (int i = 0; i < 300; ++i) {
        const std::string name = numbered(i * 2);
        twins.emplace_back(name, i % 2);
        if (i % 7 == 0)
            twins.emplace_back(name, (i + 1) % 2); // the same name again, the other group
        if (i % 11 == 0)
            twins.emplace_back(name, i % 2);
    }
    const struct {
        const char* what;
        std::vector<TAccEntry> base;
    } cases[] = {
        {"empty", {}},
        {"one", Base({{"Mumiy", 0}})},
        {"in order", Base({{"ABBA", 1}, {"Abba", 0}, {"Queen", 1}, {W("Агата"), 0}})},
        {"twins", Base(twins)},
        {"out of order", Base({{"Queen", 1}, {"ABBA", 0}, {W("Агата"), 1}, {"Abba", 0}, {"Zz", 1}})},
    };
    // The probes include the empty name. The 601 numbered names cover every twin entry, every gap
    // between entries and N600, which lies past the last entry.
    std::vector<std::string> names = {"",   "ABBA",     "Abba",     "abba",  "AB",   "Queen",
                                      "Zz", W("Агата"), W("Ягуар"), "Mumiy", "Mumi", "N"};
    for (int i = 0; i < 601; ++i)
        names.push_back(numbered(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // AccIndex holds a reference to its base, so each index lives only inside the iteration
        // whose base it reads.
        const AccIndex index(c.base);
        for (const std::string& name : names)
            EXPECT_EQ(index.group(name), Get_Artist_ACCGroup(c.base, name)) << name;
    }
}

// --- Store ---------------------------------------------------------------

TEST(AccStore, LoadClampsValuesAndSortsByteWise)
{
    TempFolder dir;
    const std::string db = (dir / "report.db").string();
    // The table starts empty, and raw SQL below fills it with values that ApplyAccChanges itself
    // would not write.
    CreateAccTable(db);
    // Cyrillic names (UTF-8 in the file) sort after Latin ones by their
    // Windows-1251 codes; upper case before lower case.
    // A stored -1, the undefined group, is read as it is: the performer is
    // undefined, as one without a row.
    Sql(db, "INSERT INTO Associations VALUES ('Яблоко', 5), ('abba', -3), ('ABBA', NULL), ('Ёж', 1), "
            "('Zed', 'x'), ('Абв', 0), ('Moby', -1)");
    // On loading, 5 becomes 1, while -3, NULL and the text 'x' become 0, and -1 stays -1. The
    // order follows Windows-1251 byte codes rather than the alphabet, so Ёж comes before Абв.
    const auto base = LoadAccTable(db);
    const std::vector<std::pair<std::string, int>> expected = {
        {"ABBA", 0}, {"Moby", -1}, {"Zed", 0}, {"abba", 0}, {W("Ёж"), 1}, {W("Абв"), 0}, {W("Яблоко"), 1}};
    EXPECT_EQ(Rows(base), expected);
    EXPECT_EQ(Get_Artist_ACCGroup(base, "Moby"), kGroupUndefined);
    // AccIndex gives the same -1 for a stored -1 row as for a performer without a row.
    EXPECT_EQ(AccIndex(base).group("Moby"), kGroupUndefined);
    EXPECT_EQ(AccIndex(base).group("abba"), kGroupDomestic);
}

TEST(AccStore, LongNamesAreCutTo64WindowsCharacters)
{
    TempFolder dir;
    const std::string db = (dir / "report.db").string();
    CreateAccTable(db);
    // Seventy x's and one Cyrillic letter: cutting to 64 drops the letter along with six x's,
    // leaving an ASCII-only name.
    const std::string longName = W(std::string(70, 'x') + "Ж");
    ApplyAccChanges(db, {{longName, 1}});
    const auto base = LoadAccTable(db);
    ASSERT_EQ(base.size(), 1u);
    EXPECT_EQ(base[0].FName.str(), std::string(64, 'x'));
    // The same cut name finds the stored row.
    ApplyAccChanges(db, {{std::string(64, 'x'), -1}});
    EXPECT_TRUE(LoadAccTable(db).empty());
}

TEST(AccStore, ChangesAppendEditAndDeleteOneRowPerName)
{
    TempFolder dir;
    const std::string db = (dir / "report.db").string();
    CreateAccTable(db);
    ApplyAccChanges(db, {{W("Кино"), 0}});
    EXPECT_EQ(Rows(LoadAccTable(db)), (std::vector<std::pair<std::string, int>>{{W("Кино"), 0}}));
    ApplyAccChanges(db, {{W("Кино"), 1}});
    EXPECT_EQ(Rows(LoadAccTable(db)), (std::vector<std::pair<std::string, int>>{{W("Кино"), 1}}));
    // A -1 for a name without a row is accepted and writes nothing.
    ApplyAccChanges(db, {{"Nobody", -1}}); // no row, undefined: nothing
    ApplyAccChanges(db, {{W("Кино"), -1}});
    EXPECT_TRUE(LoadAccTable(db).empty());
}

TEST(AccStore, AFailedWriteLeavesNothingOfTheChanges)
{
    TempFolder dir;
    const std::string db = (dir / "report.db").string();
    CreateAccTable(db);
    ApplyAccChanges(db, {{"Old", 0}});
    // The trigger aborts only the insert of 'Bad'. That insert comes third, after an insert of A
    // and an edit of Old, so a table still holding only Old 0 shows that the whole batch was
    // rolled back as one transaction.
    Sql(db, "CREATE TRIGGER refuse BEFORE INSERT ON Associations WHEN NEW.FName = 'Bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(ApplyAccChanges(db, {{"A", 0}, {"Old", 1}, {"Bad", 1}, {"C", 1}}), StoreError);
    EXPECT_EQ(Rows(LoadAccTable(db)), (std::vector<std::pair<std::string, int>>{{"Old", 0}}));
}

TEST(AccStore, SecondCopyWaitsForTheLock)
{
    TempFolder dir;
    const std::string db = (dir / "report.db").string();
    CreateAccTable(db);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the second connection and holds it until the
    // ROLLBACK below, so ApplyAccChanges has to wait and then give up.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Held lock: the write fails after its wait, with a message naming the file.
    try {
        ApplyAccChanges(db, {{"A", 0}});
        ADD_FAILURE() << "the write went through a held lock";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find(db), std::string::npos) << e.what();
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // With the lock released, the same change goes through, so the failed attempt left the table
    // usable.
    ApplyAccChanges(db, {{"A", 0}});
    EXPECT_EQ(LoadAccTable(db).size(), 1u);
}

// An association table of `rows` performers with 300 bytes in the middle of
// its b-tree pages overwritten, as a stray write or a failing disk leaves
// it. Most pages are still whole, so a write that touches only those would
// go through unnoticed. Returns the file's bytes.
std::string WriteDamagedTable(const std::string& db, int rows)
{
    // A thousand rows fill many pages, so the overwritten bytes fall on a page in the middle of
    // the file. The names 100000 + i all have the same length and sort in numeric order.
    CreateAccTable(db);
    std::vector<AccChange> all;
    for (int i = 0; i < rows; ++i)
        all.push_back({"Performer " + std::to_string(100000 + i), i % 2});
    ApplyAccChanges(db, all);
    std::string bytes = testing::ReadBytes(db);
    // Writes 300 bytes of 0xAB from the file's midpoint onward.
    bytes.replace(bytes.size() / 2, 300, std::string(300, '\xAB'));
    testing::WriteBytes(db, bytes);
    return bytes;
}

TEST(AccStore, ADamagedFileIsRefusedBeforeAnythingIsWritten)
{
    TempFolder dir;
    const std::string db = (dir / "prog.db").string();
    const std::string bytes = WriteDamagedTable(db, 1000);
    ASSERT_GT(bytes.size(), 8u * 4096u); // the damage lies between whole pages

    // Each attempt must throw a StoreError whose text names the file and says "damaged". The
    // file's bytes must stay the same, and the folder must hold only the table.
    const auto refused = [&](const char* what, const std::function<void()>& attempt) {
        try {
            attempt();
            ADD_FAILURE() << what << ": the damaged file was used";
        } catch (const StoreError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(db), std::string::npos) << what << ": " << msg;
            EXPECT_NE(msg.find("damaged"), std::string::npos) << what << ": " << msg;
        }
        EXPECT_TRUE(testing::ReadBytes(db) == bytes) << what << ": the file was changed";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
            << what; // no journal left
    };
    refused("a write", [&] { ApplyAccChanges(db, {{"New One", 1}, {"Other", 0}}); });
    // A removal of a row the table does hold is refused just as an insert is.
    refused("a removal", [&] { ApplyAccChanges(db, {{"Performer 100500", -1}}); });
    refused("a load", [&] { LoadAccTable(db); });
    // The window: at start and at a drop.
    ArtistClassification c;
    refused("the start", [&] { c.CheckBase(db); });
    EXPECT_TRUE(c.AccBase.empty());
    refused("a drop", [&] { c.Change_Acc({"New One"}, 1); });
}

TEST(AccStore, FilesThatCannotBeReadOrWrittenAreNamedSo)
{
    namespace fs = std::filesystem;
    TempFolder dir;
    // Each of the three files gets one row, Kept, and its bytes are saved to prove later that no
    // attempt changed them.
    fs::create_directories(dir.path() / "closed");
    const std::string locked = (dir / "locked.db").string();            // no permissions at all
    const std::string readOnly = (dir / "readonly.db").string();        // read only
    const std::string inClosed = (dir / "closed/writable.db").string(); // in a read-only folder
    std::map<std::string, std::string> before;
    for (const auto& f : {locked, readOnly, inClosed}) {
        CreateAccTable(f);
        ApplyAccChanges(f, {{"Kept", 1}});
        before[f] = testing::ReadBytes(f);
    }
    fs::permissions(dir.path(), fs::perms::all); // the ordinary user may add files beside them
    // Three states: no permissions at all, read only, and fully open but inside a folder that can
    // only be read and searched, where no journal file can be created.
    fs::permissions(locked, fs::perms::none);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(inClosed, fs::perms::all);
    const fs::perms readAndSearch = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir.path() / "closed", readAndSearch);

    struct Attempt {
        const char* what;
        std::function<void()> run;
        std::string expect; // the whole message; empty: no error
    };
    // The shared tail of the message for a file that cannot be opened for reading.
    const std::string unreadable =
        ": the file cannot be opened for reading (Permission denied); it was left unchanged";
    const std::vector<Attempt> attempts = {
        {"start with an unreadable file",
         [&] {
             ArtistClassification c;
             c.CheckBase(locked);
         },
         "Association table " + locked + unreadable},
        {"load an unreadable file", [&] { LoadAccTable(locked); },
         "Association table " + locked + unreadable},
        {"write an unreadable file",
         [&] {
             ApplyAccChanges(locked, {{"New", 0}});
         },
         "Association table " + locked + unreadable},
        {"write a read-only file",
         [&] {
             ApplyAccChanges(readOnly, {{"New", 0}});
         },
         "Association table " + readOnly +
             ": the file cannot be written (Permission denied); nothing was written to it"},
        {"load a read-only file", [&] { LoadAccTable(readOnly); }, ""},
        {"write in a read-only folder",
         [&] {
             ApplyAccChanges(inClosed, {{"New", 0}});
         },
         "Association table " + inClosed + ": its folder " + (dir.path() / "closed").string() +
             " cannot be written (Permission denied), which a change needs for its journal; nothing was "
             "written to it"},
    };
    // Permission bits do not bind a privileged user, so the attempts run as an ordinary user. The
    // result is empty when that switch is impossible, and the test is then skipped.
    const auto answer = testing::AsOrdinaryUser([&] {
        std::string out;
        // Each attempt adds exactly one line, its error message or nothing, so line i of the
        // answer belongs to attempts[i].
        for (const auto& a : attempts) {
            try {
                a.run();
            } catch (const StoreError& e) {
                out += e.what();
            }
            out += '\n';
        }
        return out;
    });
    if (!answer)
        GTEST_SKIP() << "cannot switch to an ordinary user here";
    std::istringstream lines(*answer);
    for (const auto& a : attempts) {
        std::string got;
        std::getline(lines, got);
        EXPECT_EQ(got, a.expect) << a.what;
    }
    for (const auto& [f, bytes] : before) {
        // Read permission is added back first, so the bytes of the locked file can be compared.
        fs::permissions(f, fs::perms::owner_read, fs::perm_options::add);
        EXPECT_TRUE(testing::ReadBytes(f) == bytes) << f << " was changed";
    }
    // The three entries are the two files and the closed folder, and the closed folder holds only
    // its file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3); // no journal left
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "closed"), {}), 1);
}

// --- CheckBase -----------------------------------------------------------

TEST(CheckBase, CreatesAMissingTableEmpty)
{
    TempFolder dir;
    ArtistClassification c;
    // A missing path is created as an empty SQLite table, and CheckBase returns true.
    ASSERT_TRUE(c.CheckBase((dir / "prog.db").string()));
    EXPECT_EQ(c.AccBasePath, (dir / "prog.db").string());
    EXPECT_TRUE(c.AccBase.empty());
    EXPECT_EQ(ProbeAccFile(c.AccBasePath), AccFileKind::Sqlite);
    // The second start opens the same table.
    ApplyAccChanges(c.AccBasePath, {{"X", 1}});
    ASSERT_TRUE(c.CheckBase((dir / "prog.db").string()));
    EXPECT_EQ(c.Get_Artist_ACCGroup("X"), 1);
}

TEST(CheckBase, FalseWhenTheTableCannotBeCreated)
{
    TempFolder dir;
    testing::WriteBytes((dir / "plainfile").string(), "x");
    // Two paths that cannot be created: one whose folders are missing and one whose parent is a
    // plain file. CheckBase returns false, still records the path and leaves nothing at it.
    for (const std::string& path :
         {(dir / "missing/folder/prog.db").string(), (dir / "plainfile").string() + "/prog.db"}) {
        ArtistClassification c;
        EXPECT_FALSE(c.CheckBase(path)) << path;
        EXPECT_EQ(c.AccBasePath, path);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(CheckBase, DamagedOrForeignFilesAreReportedAndNeverOverwritten)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The sixteen-byte SQLite header, terminating zero included, makes the truncated case look
    // like SQLite at first sight.
    std::string sqliteHead("SQLite format 3\0", 16);
    const std::vector<Case> cases = {
        {"text", "hello, this is not a table\n"},
        {"truncated sqlite", sqliteHead + std::string(50, '\x01')},
        {"garbage", std::string(4096, '\xAB')},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const std::string db = (dir / "prog.db").string();
        testing::WriteBytes(db, c.bytes);
        ArtistClassification cls;
        EXPECT_THROW(cls.CheckBase(db), StoreError) << c.what;
        EXPECT_EQ(testing::ReadBytes(db), c.bytes) << c.what;
        // After the failed start, Change_Acc on the recorded path is refused as well, and the file
        // stays untouched.
        EXPECT_THROW(cls.Change_Acc({"A"}, 0), StoreError) << c.what;
        EXPECT_EQ(testing::ReadBytes(db), c.bytes) << c.what;
        // Only the file itself remains: no journal and no backup.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << c.what;
    }
    // A folder where the file should be is called a folder.
    TempFolder dir;
    // A folder at the table's path gets its own exact message.
    std::filesystem::create_directories(dir.path() / "prog.db");
    try {
        ArtistClassification().CheckBase((dir / "prog.db").string());
        ADD_FAILURE() << "a folder was taken";
    } catch (const StoreError& e) {
        EXPECT_EQ(std::string(e.what()), "Association table " + (dir / "prog.db").string() +
                                             ": it is a folder, not a file; it was left unchanged");
    }
}

TEST(CheckBase, SqliteFileWithoutTheTableIsReported)
{
    TempFolder dir;
    const std::string db = (dir / "prog.db").string();
    // A valid SQLite file holding only another table; the error must name the missing Associations
    // table.
    Sql(db, "CREATE TABLE other (a INTEGER); INSERT INTO other VALUES (1)");
    const std::string before = testing::ReadBytes(db);
    ArtistClassification c;
    try {
        c.CheckBase(db);
        ADD_FAILURE() << "no error";
    } catch (const StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("Associations"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testing::ReadBytes(db), before);
}

TEST(CheckBase, ImportsAnOldParadoxTableOnceAndKeepsItAsBackup)
{
    TempFolder dir;
    const std::string db = (dir / "prog.db").string();
    // The Paradox rows include a 7 and a null, which the import reads as 1 and 0.
    db::WriteAssociationTable(db, std::vector<std::pair<db::WriterValue, db::WriterValue>>{
                                      {W("Земфира"), std::int64_t{0}},
                                      {std::string("ABBA"), std::int64_t{1}},
                                      {std::string("Odd"), std::int64_t{7}},
                                      {std::string("Null"), std::monostate{}}});
    const std::string old = testing::ReadBytes(db);
    // A backup from an earlier import is never replaced.
    testing::WriteBytes(db + ".paradox", "earlier backup");

    FakeMessages msgs;
    ArtistClassification c;
    ASSERT_TRUE(c.CheckBase(db, &msgs));
    ASSERT_EQ(msgs.infos.size(), 1u);
    EXPECT_NE(msgs.infos[0].find(db + ".paradox.1"), std::string::npos) << msgs.infos[0];
    EXPECT_EQ(testing::ReadBytes(db + ".paradox"), "earlier backup");
    EXPECT_EQ(testing::ReadBytes(db + ".paradox.1"), old);
    EXPECT_EQ(ProbeAccFile(db), AccFileKind::Sqlite);
    EXPECT_EQ(Rows(c.AccBase), (std::vector<std::pair<std::string, int>>{
                                   {"ABBA", 1}, {"Null", 0}, {"Odd", 1}, {W("Земфира"), 0}}));

    ArtistClassification again;
    // The file is already SQLite, so the second start imports nothing, gives no new message and
    // loads the same four rows.
    ASSERT_TRUE(again.CheckBase(db, &msgs));
    EXPECT_EQ(msgs.infos.size(), 1u);
    EXPECT_EQ(again.AccBase.size(), 4u);
}

TEST(CheckBase, ParadoxTableWithoutTheColumnsIsLeftAlone)
{
    TempFolder dir;
    const std::string db = (dir / "prog.db").string();
    // A Paradox table with category columns cannot be converted: CheckBase throws, leaves the file
    // as it was and writes no backup.
    testing::WriteCategories(db, {{1, "Pop"}});
    const std::string before = testing::ReadBytes(db);
    ArtistClassification c;
    EXPECT_THROW(c.CheckBase(db), StoreError);
    EXPECT_EQ(testing::ReadBytes(db), before);
    EXPECT_FALSE(std::filesystem::exists(db + ".paradox"));
}

TEST(CheckBase, AnEmptyFileBecomesTheTable)
{
    TempFolder dir;
    const std::string db = (dir / "prog.db").string();
    // An empty file is handled as a missing one: it becomes the table, and CheckBase returns true.
    testing::WriteBytes(db, "");
    ArtistClassification c;
    ASSERT_TRUE(c.CheckBase(db));
    EXPECT_EQ(ProbeAccFile(db), AccFileKind::Sqlite);
}

} // namespace
} // namespace velt
