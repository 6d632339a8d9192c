// The classification's plain values: the scheduler's categories and
// distinct performers read from its folder, and a group stored for a set of
// names.
#include "classify/Classification.h"
#include "classify/AssociationStore.h"
#include "classify/tests/ClassifyFixtures.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::W;
using Texts = std::vector<std::string>;
using CategoryRows = std::vector<std::pair<int, std::string>>;

// Names as std::string, for gtest comparison and printing.
Texts Strings(const Names& names)
{
    Texts r;
    for (const auto& n : names)
        r.push_back(n.str());
    return r;
}

// Categories as (id, name) pairs, for whole-list comparison.
CategoryRows Rows(const std::vector<TCategoryEntry>& categories)
{
    CategoryRows r;
    for (const auto& c : categories)
        r.emplace_back(c.CategoryID, c.CatName.str());
    return r;
}

// The performers of the folder's Song.DB, read without a cache.
Texts Performers(const std::string& folder)
{
    // A fresh ArtistCache on each call always reads the file. The "(no Song.DB)" marker tells a
    // folder without the table apart from one without performers.
    const auto file = FindSongTable(folder);
    return file ? Strings(ArtistCache().Read(*file)) : Texts{"(no Song.DB)"};
}

std::string Folder(const TempFolder& dir, const std::string& name)
{
    // Creates the folder under the temporary one and returns its path.
    fs::create_directories(dir.path() / name);
    return (dir.path() / name).string();
}

// --- Scheduler catalogue ----------------------------------------------------

TEST(Catalogue, CategoriesSortedByNameAndPerformersDistinct)
{
    TempFolder tmp;
    const std::string dir = Folder(tmp, "sched");
    // The ids are out of name order. The two rows named "Pop", with ids 3 and 5, check that equal
    // names keep the table's order, and "pop" follows them because lower-case bytes come after
    // upper-case ones.
    testing::WriteCategories(fs::path(dir) / "Category.DB",
                             {{7, W("Рок")}, {3, "Pop"}, {9, "Jazz"}, {4, "pop"}, {5, "Pop"}});
    // Exact duplicates collapse, while ABBA and Abba differ by case and both stay; the Cyrillic
    // name sorts after every Latin one.
    testing::WriteSongs(fs::path(dir) / "Song.DB",
                        {"Queen", W("Кино"), "ABBA", "Queen", "Abba", W("Кино"), "ABBA"});

    // Byte-wise by name; equal names keep the table's order.
    EXPECT_EQ(Rows(SchedulerCategories(dir)),
              (CategoryRows{{9, "Jazz"}, {3, "Pop"}, {5, "Pop"}, {4, "pop"}, {7, W("Рок")}}));
    EXPECT_EQ(Performers(dir), (Texts{"ABBA", "Abba", "Queen", W("Кино")}));
}

TEST(Catalogue, MissingTablesAndCaseOfFileNames)
{
    TempFolder tmp;
    const std::string full = Folder(tmp, "full");
    // The file names here use other letter cases than Category.DB and Song.DB, and must still be
    // found.
    testing::WriteCategories(fs::path(full) / "CATEGORY.DB", {{1, "One"}});
    testing::WriteSongs(fs::path(full) / "song.db", {"First"});
    const std::string catsOnly = Folder(tmp, "cats");
    testing::WriteCategories(fs::path(catsOnly) / "Category.DB", {{2, "Two"}});
    const std::string songsOnly = Folder(tmp, "songs");
    testing::WriteSongs(fs::path(songsOnly) / "Song.DB", {"Second"});
    // This folder is never created, so both tables are missing.
    const std::string nowhere = (tmp / "nowhere").string();

    struct Case {
        std::string folder;
        CategoryRows categories;
        Texts performers;
    };
    const Case cases[] = {
        {full, {{1, "One"}}, {"First"}},
        {catsOnly, {{2, "Two"}}, {"(no Song.DB)"}},
        {songsOnly + "/", {}, {"Second"}},
        {nowhere, {}, {"(no Song.DB)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Rows(SchedulerCategories(c.folder)), c.categories) << c.folder;
        EXPECT_EQ(Performers(c.folder), c.performers) << c.folder;
    }
}

TEST(Catalogue, NamesAreCutTo64AfterDistinctness)
{
    TempFolder tmp;
    const std::string dir = Folder(tmp, "long");
    const std::string stem(64, 'L');
    // The repeated "-one" collapses before the cut. The two names that remain share a 64-character
    // stem and stay as two equal entries.
    testing::WriteSongs(fs::path(dir) / "Song.DB", {stem + "-one", stem + "-two", stem + "-one"});
    testing::WriteCategories(fs::path(dir) / "Category.DB", {{1, std::string(70, 'C')}});
    EXPECT_EQ(Performers(dir), (Texts{stem, stem}));
    EXPECT_EQ(Rows(SchedulerCategories(dir)), (CategoryRows{{1, std::string(64, 'C')}}));
}

TEST(Catalogue, UnreadableTablesThrowAndTheCacheKeepsWhatItHad)
{
    TempFolder tmp;
    const std::string good = Folder(tmp, "good");
    testing::WriteSongs(fs::path(good) / "Song.DB", {"Kept"});
    const std::string bad = Folder(tmp, "bad");
    // A Song.DB written as a category table has no performer column, so reading it throws
    // TableError.
    testing::WriteCategories(fs::path(bad) / "Song.DB", {{1, "x"}}); // no performer column
    testing::WriteBytes((fs::path(bad) / "Category.DB").string(), "not a table at all");

    ArtistCache cache;
    EXPECT_EQ(Strings(cache.Read(*FindSongTable(good))), Texts{"Kept"});
    EXPECT_THROW(cache.Read(*FindSongTable(bad)), TableError);
    // After the throw, the cache still answers for the good file with the names it kept.
    EXPECT_EQ(Strings(cache.Read(*FindSongTable(good))), Texts{"Kept"});
    // A Category.DB that is not a readable table throws; the result is empty only when the file is
    // absent.
    EXPECT_THROW(SchedulerCategories(bad), TableError);
}

TEST(Catalogue, TheCacheRereadsAChangedSongTableOnly)
{
    TempFolder tmp;
    const std::string dir = Folder(tmp, "change");
    const auto song = fs::path(dir) / "Song.DB";
    testing::WriteSongs(song, {"One"});
    ArtistCache cache;
    EXPECT_EQ(Strings(cache.Read(*FindSongTable(dir))), Texts{"One"});

    // Other bytes of the same size and time pass for the same file: the
    // names kept are given again, through another spelling of it too.
    const auto written = fs::last_write_time(song);
    const auto size = fs::file_size(song);
    testing::WriteSongs(song, {"Two"});
    // "One" and "Two" have the same length, so the rewrite keeps the size; the assertion makes
    // sure the same-size case is the one tested.
    ASSERT_EQ(fs::file_size(song), size);
    fs::last_write_time(song, written);
    EXPECT_EQ(Strings(cache.Read(*FindSongTable(dir + "/"))), Texts{"One"});
    EXPECT_EQ(Performers(dir), Texts{"Two"}); // a reader of its own reads it

    // A new time is a changed file.
    testing::WriteSongs(song, {"One", "Two", "Three"});
    // The new time, together with the new size, forces a reread; the three names come back in byte
    // order.
    fs::last_write_time(song, written + std::chrono::seconds(5));
    EXPECT_EQ(Strings(cache.Read(*FindSongTable(dir))), (Texts{"One", "Three", "Two"}));
}

// --- Change_Acc -------------------------------------------------------------

struct Base {
    TempFolder dir;
    ArtistClassification c;
    // Each test gets an empty association table in its own folder, loaded through CheckBase.
    Base() { EXPECT_TRUE(c.CheckBase((dir / "prog.db").string())); }
};

TEST(ChangeAcc, StoresTheGroupOfEveryNameAndReloads)
{
    Base b;
    // The three names are written in one change, giving three rows.
    b.c.Change_Acc({"B", "D", "E"}, kGroupForeign);
    EXPECT_EQ(LoadAccTable(b.c.AccBasePath).size(), 3u);
    for (const char* name : {"B", "D", "E"})
        EXPECT_EQ(b.c.Get_Artist_ACCGroup(name), kGroupForeign) << name;

    b.c.Change_Acc({"D"}, kGroupDomestic);
    // Group -1 removes E's row, so two rows remain and E reads as undefined.
    b.c.Change_Acc({"E"}, kGroupUndefined); // its row removed
    EXPECT_EQ(LoadAccTable(b.c.AccBasePath).size(), 2u);
    EXPECT_EQ(b.c.Get_Artist_ACCGroup("B"), kGroupForeign);
    EXPECT_EQ(b.c.Get_Artist_ACCGroup("D"), kGroupDomestic);
    EXPECT_EQ(b.c.Get_Artist_ACCGroup("E"), kGroupUndefined);
}

TEST(ChangeAcc, NoNamesWritesNothingButReloads)
{
    Base b;
    // This row is written straight to the file, so AccBase does not hold it until Change_Acc
    // reloads.
    ApplyAccChanges(b.c.AccBasePath, {{"A", 1}}); // written behind its back
    const std::string before = testing::ReadBytes(b.c.AccBasePath);
    b.c.Change_Acc({}, kGroupDomestic);
    EXPECT_EQ(testing::ReadBytes(b.c.AccBasePath), before);
    EXPECT_EQ(b.c.Get_Artist_ACCGroup("A"), kGroupForeign);
}

TEST(ChangeAcc, AFailedWriteStoresNothingAndKeepsTheBase)
{
    Base b;
    b.c.Change_Acc({"A"}, kGroupForeign);
    // The table vanished after start: refused, and not made again by a change.
    fs::remove(b.c.AccBasePath);
    EXPECT_THROW(b.c.Change_Acc({"A", "B"}, kGroupDomestic), StoreError);
    EXPECT_FALSE(fs::exists(b.c.AccBasePath));
    EXPECT_EQ(b.c.Get_Artist_ACCGroup("A"), kGroupForeign);
    EXPECT_EQ(b.c.Get_Artist_ACCGroup("B"), kGroupUndefined);

    // A damaged table: none of the names is written.
    const std::string damaged(4096, '\xAB');
    testing::WriteBytes(b.c.AccBasePath, damaged);
    EXPECT_THROW(b.c.Change_Acc({"C", "D"}, kGroupForeign), StoreError);
    EXPECT_EQ(testing::ReadBytes(b.c.AccBasePath), damaged);
    // AccBase still holds only the row A loaded before the damage.
    EXPECT_EQ(b.c.AccBase.size(), 1u);
}

TEST(ChangeAcc, ANameWithTheUndefinedByteHasARowOfItsOwn)
{
    Base b;
    // Byte 0x98 has no character in Windows-1251; the name must still be
    // stored so that it reads back as the same bytes, apart from "La?e".
    const std::string odd = "Jack La\x98"
                            "e";
    const std::string question = "Jack La?e";
    // The question-mark spelling gets a row of its own first, and the odd name must not overwrite
    // it.
    ApplyAccChanges(b.c.AccBasePath, {{question, 0}}); // as earlier versions stored it
    b.c.Change_Acc({odd}, kGroupForeign);

    ArtistClassification again;
    ASSERT_TRUE(again.CheckBase(b.c.AccBasePath));
    EXPECT_EQ(again.Get_Artist_ACCGroup(odd), kGroupForeign);
    EXPECT_EQ(again.Get_Artist_ACCGroup(question), kGroupDomestic);

    // Removing the odd name leaves the question-mark row and its group 0 as they were.
    again.Change_Acc({odd}, kGroupUndefined);
    const auto rows = LoadAccTable(b.c.AccBasePath);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FName.str(), question);
    EXPECT_EQ(rows[0].FValue, 0);
}

} // namespace
} // namespace velt
