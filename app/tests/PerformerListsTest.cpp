// The classification as the window shows it (PerformerLists) behind
// in-memory lists: the lists and the check list filled from the scheduler
// folder, their in-place refresh, and drag and drop between the lists.
#include "app/core/PerformerLists.h"
#include "app/tests/FakeListControls.h"
#include "classify/AssociationStore.h"
#include "classify/tests/ClassifyFixtures.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace velt {
namespace {

using testing::FakeCheckList;
using testing::FakeListBox;
using testing::TempFolder;
using testing::W;
using Texts = std::vector<std::string>;

// Lists wired to in-memory controls, with their association table in a
// private folder.
struct Fixture {
    TempFolder dir;
    FakeListBox lb[3];
    FakeCheckList categories;
    std::vector<bool> execEnabled;
    PerformerLists c;

    Fixture()
    {
        c.controls.LB = {&lb[0], &lb[1], &lb[2]};
        c.controls.RXCategory = &categories;
        c.controls.setExecEnabled = [this](bool e) { execEnabled.push_back(e); };
        EXPECT_TRUE(c.CheckBase((dir / "prog.db").string()));
    }
    std::string folder(const std::string& name)
    {
        std::filesystem::create_directories(dir.path() / name);
        return (dir.path() / name).string();
    }
    void artists(const Texts& names)
    {
        c.Artists.clear();
        for (const auto& n : names)
            c.Artists.emplace_back(n);
    }
};

// --- Scheduler catalogue ----------------------------------------------------

TEST(Catalogue, BothTablesFillTheListsAndTheCheckListUnticked)
{
    Fixture f;
    const std::string dir = f.folder("sched");
    testing::WriteCategories(std::filesystem::path(dir) / "Category.DB",
                             {{7, W("Рок")}, {3, "Pop"}, {9, "Jazz"}, {4, "pop"}, {5, "Pop"}});
    testing::WriteSongs(std::filesystem::path(dir) / "Song.DB",
                        {"Queen", W("Кино"), "ABBA", "Queen", "Abba", W("Кино"), "ABBA"});

    f.categories.add("stale");
    f.c.Read_Artists(dir);
    f.c.Read_Category(dir);

    EXPECT_EQ(f.execEnabled, std::vector<bool>{true});
    EXPECT_EQ(f.lb[0].texts(), (Texts{"ABBA", "Abba", "Queen", W("Кино")}));
    EXPECT_TRUE(f.lb[1].items.empty());
    EXPECT_TRUE(f.lb[2].items.empty());

    ASSERT_EQ(f.categories.count(), 5);
    std::vector<std::pair<int, std::string>> cats;
    for (std::size_t i = 0; i < f.c.Categories.size(); ++i) {
        cats.emplace_back(f.c.Categories[i].CategoryID, f.c.Categories[i].CatName.str());
        EXPECT_EQ(f.categories.items[i].first, f.c.Categories[i].CatName.str());
        EXPECT_FALSE(f.categories.items[i].second);
    }
    // Byte-wise by name; equal names keep the table's order.
    EXPECT_EQ(cats, (std::vector<std::pair<int, std::string>>{
                        {9, "Jazz"}, {3, "Pop"}, {5, "Pop"}, {4, "pop"}, {7, W("Рок")}}));

    // Read again, the ticks are gone.
    f.categories.setChecked(1, true);
    f.categories.setChecked(4, true);
    f.c.Read_Category(dir);
    ASSERT_EQ(f.categories.count(), 5);
    for (const auto& [text, ticked] : f.categories.items)
        EXPECT_FALSE(ticked) << text;
}

TEST(Catalogue, MissingTablesAndCaseOfFileNames)
{
    Fixture f;
    const std::string full = f.folder("full");
    testing::WriteCategories(std::filesystem::path(full) / "CATEGORY.DB", {{1, "One"}});
    testing::WriteSongs(std::filesystem::path(full) / "song.db", {"First"});
    const std::string catsOnly = f.folder("cats");
    testing::WriteCategories(std::filesystem::path(catsOnly) / "Category.DB", {{2, "Two"}});
    const std::string songsOnly = f.folder("songs");
    testing::WriteSongs(std::filesystem::path(songsOnly) / "Song.DB", {"Second"});

    f.c.Read_Artists(full);
    f.c.Read_Category(full);
    EXPECT_EQ(f.lb[0].texts(), Texts{"First"});
    EXPECT_EQ(f.categories.count(), 1);

    // Category.DB without Song.DB: button off, the previous folder's
    // performers gone.
    f.c.Read_Artists(catsOnly);
    f.c.Read_Category(catsOnly);
    EXPECT_EQ(f.execEnabled.back(), false);
    EXPECT_TRUE(f.lb[0].texts().empty());
    EXPECT_TRUE(f.c.Artists.empty());
    ASSERT_EQ(f.categories.count(), 1);
    EXPECT_EQ(f.categories.items[0].first, "Two");

    // Song.DB without Category.DB: empty category list, button on.
    f.c.Read_Artists(songsOnly + "/");
    f.c.Read_Category(songsOnly + "/");
    EXPECT_EQ(f.execEnabled.back(), true);
    EXPECT_EQ(f.lb[0].texts(), Texts{"Second"});
    EXPECT_EQ(f.categories.count(), 0);
    EXPECT_TRUE(f.c.Categories.empty());

    // A folder that does not exist.
    f.c.Read_Artists((f.dir / "nowhere").string());
    f.c.Read_Category((f.dir / "nowhere").string());
    EXPECT_EQ(f.execEnabled.back(), false);
    EXPECT_EQ(f.categories.count(), 0);
}

TEST(Catalogue, UnreadableTableKeepsListsAndButtonEnabled)
{
    Fixture f;
    const std::string good = f.folder("good");
    testing::WriteSongs(std::filesystem::path(good) / "Song.DB", {"Kept"});
    f.c.Read_Artists(good);

    const std::string bad = f.folder("bad");
    testing::WriteCategories(std::filesystem::path(bad) / "Song.DB", {{1, "x"}}); // no performer column
    testing::WriteBytes((std::filesystem::path(bad) / "Category.DB").string(), "not a table at all");
    EXPECT_THROW(f.c.Read_Artists(bad), TableError);
    EXPECT_EQ(f.execEnabled.back(), true);
    EXPECT_EQ(f.lb[0].texts(), Texts{"Kept"});
    EXPECT_EQ(f.c.Artists.size(), 1u);
    EXPECT_THROW(f.c.Read_Category(bad), TableError);
    EXPECT_EQ(f.categories.count(), 0);
}

// --- Lists ------------------------------------------------------------------

TEST(PlaceListItem, ReplacesDifferingTextsOnlyAndAppendsPastTheEnd)
{
    FakeListBox lb;
    lb.items = {{"A", true}, {"B", true}};
    int pos = 0;
    PlaceListItem(lb, "A", pos);
    PlaceListItem(lb, "b", pos); // case matters: replaced, selection gone
    PlaceListItem(lb, "C", pos);
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(lb.texts(), (Texts{"A", "b", "C"}));
    EXPECT_TRUE(lb.items[0].selected);
    EXPECT_FALSE(lb.items[1].selected);
    EXPECT_EQ(lb.writes, 2);
}

TEST(ShowArtist, DistributesByGroupAndTouchesOnlyWhatChanged)
{
    Fixture f;
    f.artists({"A", "B", "C", "D", "E"});
    f.c.Show_Artist();
    EXPECT_EQ(f.lb[0].texts(), (Texts{"A", "B", "C", "D", "E"}));
    EXPECT_TRUE(f.lb[1].items.empty() && f.lb[2].items.empty());

    for (auto& it : f.lb[0].items)
        it.selected = true;
    const int before = f.lb[0].writes;
    f.c.Show_Artist(); // nothing changed: nothing written, selections kept
    EXPECT_EQ(f.lb[0].writes, before);
    for (const auto& it : f.lb[0].items)
        EXPECT_TRUE(it.selected);

    ApplyAccChanges(f.c.AccBasePath, {{"B", 0}, {"E", 1}});
    f.c.ReadBase_Acc();
    f.c.Show_Artist();
    EXPECT_EQ(f.lb[0].texts(), (Texts{"A", "C", "D"}));
    EXPECT_EQ(f.lb[1].texts(), Texts{"B"});
    EXPECT_EQ(f.lb[2].texts(), Texts{"E"});
    // "A" kept its place and selection; from "C" on the items were rewritten;
    // the surplus was removed from the end.
    EXPECT_TRUE(f.lb[0].items[0].selected);
    EXPECT_FALSE(f.lb[0].items[1].selected);
}

TEST(DragOver, AcceptsOnlyDragsFromTheOtherLists)
{
    PerformerLists c;
    for (int target = 0; target < 3; ++target)
        EXPECT_FALSE(c.DragOver(target)) << "idle, target " << target;
    for (int source = 0; source < 3; ++source) {
        c.StartDrag(source);
        for (int target = 0; target < 3; ++target)
            EXPECT_EQ(c.DragOver(target), source != target) << source << "->" << target;
        c.EndDrag();
        EXPECT_EQ(c.DragSource, -1);
    }
    c.LB_1StartDrag();
    EXPECT_TRUE(c.LB_0DragOver());
    EXPECT_FALSE(c.LB_1DragOver());
    EXPECT_TRUE(c.LB_2DragOver());
    c.LB_0EndDrag();
    EXPECT_FALSE(c.LB_2DragOver());
}

TEST(DragDrop, EveryPairWritesTheTargetsGroup)
{
    // (source, target) -> the stored group of the dragged performer (-1: no row).
    struct Case {
        int source, target, group;
    };
    const Case cases[] = {{0, 1, 0}, {0, 2, 1},  {1, 0, -1}, {1, 2, 1}, {2, 0, -1},
                          {2, 1, 0}, {0, 0, -1}, {1, 1, 0},  {2, 2, 1}};
    for (const auto& k : cases) {
        Fixture f;
        f.artists({"P", "Q"});
        if (k.source > 0)
            ApplyAccChanges(f.c.AccBasePath, {{"P", k.source - 1}});
        f.c.ReadBase_Acc();
        f.c.Show_Artist();
        f.lb[k.source].select("P");
        f.c.StartDrag(k.source);
        f.c.DragDrop(k.target);
        f.c.EndDrag();
        EXPECT_EQ(f.c.Get_Artist_ACCGroup("P"), k.group) << k.source << "->" << k.target;
        EXPECT_EQ(LoadAccTable(f.c.AccBasePath).size(), k.group >= 0 ? 1u : 0u)
            << k.source << "->" << k.target;
        EXPECT_EQ(f.lb[k.group + 1].texts().front(), "P");
        EXPECT_EQ(f.c.DragSource, -1);
    }
}

TEST(DragDrop, SelectedPerformersMoveInArtistsOrder)
{
    Fixture f;
    f.artists({"A", "B", "C", "D", "E", "F"});
    f.c.Show_Artist();
    for (const char* n : {"B", "D", "E"})
        f.lb[0].select(n);
    f.c.LB_0StartDrag();
    f.c.LB_2DragDrop();
    f.c.LB_0EndDrag();
    EXPECT_EQ(f.lb[0].texts(), (Texts{"A", "C", "F"}));
    EXPECT_EQ(f.lb[2].texts(), (Texts{"B", "D", "E"}));
    EXPECT_EQ(LoadAccTable(f.c.AccBasePath).size(), 3u);

    // Back to the undefined list: rows deleted, names at their Artists place.
    f.lb[2].select("D");
    f.c.LB_2StartDrag();
    f.c.LB_0DragDrop();
    f.c.LB_0EndDrag();
    EXPECT_EQ(f.lb[0].texts(), (Texts{"A", "C", "D", "F"}));
    EXPECT_EQ(f.lb[2].texts(), (Texts{"B", "E"}));
    EXPECT_EQ(LoadAccTable(f.c.AccBasePath).size(), 2u);
}

TEST(DragDrop, APerformerWithTheUndefinedByteKeepsItsGroupAfterARestart)
{
    Fixture f;
    const std::string dir = f.folder("sched");
    // Byte 0x98 has no character in Windows-1251; the name must still be
    // stored so that it reads back as the same bytes, apart from "La?e".
    const std::string odd = "Jack La\x98"
                            "e";
    const std::string question = "Jack La?e";
    testing::WriteSongs(std::filesystem::path(dir) / "Song.DB", {odd, question});
    // A row stored with '?' (as earlier versions did) belongs to "La?e" only.
    ApplyAccChanges(f.c.AccBasePath, {{question, 0}});
    f.c.ReadBase_Acc();
    f.c.Read_Artists(dir);
    EXPECT_EQ(f.lb[0].texts(), Texts{odd});
    EXPECT_EQ(f.lb[1].texts(), Texts{question});

    f.lb[0].select(odd);
    f.c.LB_0StartDrag();
    f.c.LB_2DragDrop();
    EXPECT_TRUE(f.lb[0].items.empty());
    EXPECT_EQ(f.lb[1].texts(), Texts{question});
    EXPECT_EQ(f.lb[2].texts(), Texts{odd});

    // The next start finds both where they were.
    FakeListBox lb[3];
    PerformerLists again;
    again.controls.LB = {&lb[0], &lb[1], &lb[2]};
    ASSERT_TRUE(again.CheckBase(f.c.AccBasePath));
    again.Read_Artists(dir);
    EXPECT_TRUE(lb[0].items.empty());
    EXPECT_EQ(lb[1].texts(), Texts{question});
    EXPECT_EQ(lb[2].texts(), Texts{odd});

    // Back to undefined: only its own row goes.
    lb[2].select(odd);
    again.LB_2StartDrag();
    again.LB_0DragDrop();
    EXPECT_EQ(lb[0].texts(), Texts{odd});
    const auto rows = LoadAccTable(f.c.AccBasePath);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FName.str(), question);
    EXPECT_EQ(rows[0].FValue, 0);
}

TEST(DragDrop, NothingSelectedWritesNothingButRefreshes)
{
    Fixture f;
    f.artists({"A"});
    f.c.Show_Artist();
    ApplyAccChanges(f.c.AccBasePath, {{"A", 1}}); // written behind the window's back
    f.c.LB_1StartDrag();                          // empty list
    f.c.LB_2DragDrop();
    EXPECT_TRUE(LoadAccTable(f.c.AccBasePath).size() == 1);
    EXPECT_EQ(f.lb[2].texts(), Texts{"A"}); // reloaded and refreshed anyway
    EXPECT_TRUE(f.lb[0].items.empty());
}

TEST(DragDrop, AFailedWriteChangesNothing)
{
    Fixture f;
    f.artists({"A", "B"});
    f.c.Show_Artist();
    f.lb[0].select("A");
    f.lb[0].select("B");
    std::filesystem::remove(f.c.AccBasePath); // the table vanished after start
    f.c.LB_0StartDrag();
    EXPECT_THROW(f.c.LB_1DragDrop(), StoreError);
    f.c.LB_0EndDrag();
    EXPECT_EQ(f.lb[0].texts(), (Texts{"A", "B"}));
    EXPECT_TRUE(f.lb[1].items.empty());
    EXPECT_EQ(f.c.DragSource, -1);
    EXPECT_FALSE(std::filesystem::exists(f.c.AccBasePath)); // not created by a drop
}

} // namespace
} // namespace velt
