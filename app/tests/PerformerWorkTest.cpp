// Classifying performers at a station's scale, through the window's logic
// behind in-memory controls: the search above the lists and the lists'
// counts, moves by command with undo and redo, the performers on air in the
// chosen period, and the ticks remembered with the folder.
#include "app/core/ListCaptions.h"
#include "app/tests/FakeFormControls.h"
#include "classify/AssociationStore.h"
#include "support/Error.h"
#include "support/Text.h"
#include "tests/support/LeftOutStation.h"
#include "tests/support/SchedulerFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing::FormFixture;
using Texts = std::vector<std::string>;

const std::string nb = "\u00A0";

std::string W(const char* utf8)
{
    return Utf8ToCp1251(utf8);
}

// A station of the given performers, one song each, started in the window.
struct Station : FormFixture {
    explicit Station(const std::vector<std::string>& performers, const std::string& extraSettings = {})
    {
        testing::SchedulerData d;
        d.categories = {{1, "Pop"}, {2, "Rock"}};
        std::int32_t id = 1;
        for (const auto& p : performers)
            d.songs.push_back({id++, "Song", p, 3, 0});
        testing::WriteSchedulerFolder(dir / "sched", d);
        writeSettings("[Setting]\nBasepath=" + (dir / "sched").string() + "\n" + extraSettings);
        start();
        EXPECT_TRUE(messages.errors.empty()) << messages.errors.front();
    }
    ReportForm& logic() { return *form; }
    std::string acc() const { return form->AccBasePath; }
    std::vector<std::pair<std::string, int>> rows() const
    {
        std::vector<std::pair<std::string, int>> r;
        for (const TAccEntry& e : LoadAccTable(form->AccBasePath))
            r.emplace_back(e.FName.str(), e.FValue);
        return r;
    }
};

TEST(Search, FiltersAllThreeListsAndTheCaptionsCount)
{
    Station s(
        {"ABBA", "Abba Gold", "Jack Frost", W("Кино"), W("Группа КИНО"), W("Ёлка"), W("Елка"), "Queen"});
    ApplyAccChanges(s.acc(), {{W("Кино"), 0}, {"Queen", 1}, {W("Ёлка"), 1}});
    s.logic().ReadBase_Acc();
    s.logic().Show_Artist();
    EXPECT_EQ(s.LB[0].texts(), (Texts{"ABBA", "Abba Gold", "Jack Frost", W("Группа КИНО"), W("Елка")}));
    EXPECT_EQ(s.GB[0].words, "Неопределенное (пропустить)");
    EXPECT_EQ(s.GB[0].count, "5");
    EXPECT_EQ(s.GB[1].count, "1");
    EXPECT_EQ(s.GB[2].count, "2");

    struct Case {
        const char* typed; // UTF-8
        Texts lists[3];
        const char* counts[3];
    };
    const Case cases[] = {
        {"abba", {{"ABBA", "Abba Gold"}, {}, {}}, {"2 из 5", "0 из 1", "0 из 2"}},
        {"КИНО", {{W("Группа КИНО")}, {W("Кино")}, {}}, {"1 из 5", "1 из 1", "0 из 2"}},
        {"кино", {{W("Группа КИНО")}, {W("Кино")}, {}}, {"1 из 5", "1 из 1", "0 из 2"}},
        {"ёлк", {{}, {}, {W("Ёлка")}}, {"0 из 5", "0 из 1", "1 из 2"}},
        {"ЁЛК", {{}, {}, {W("Ёлка")}}, {"0 из 5", "0 из 1", "1 из 2"}},
        {"елк", {{W("Елка")}, {}, {}}, {"1 из 5", "0 из 1", "0 из 2"}},
        {"O",
         {{"Abba Gold", "Jack Frost"}, {}, {}},
         {"2 из 5", "0 из 1", "0 из 2"}},                    // Latin O, not Cyrillic О
        {"ü", {{}, {}, {}}, {"0 из 5", "0 из 1", "0 из 2"}}, // no Windows-1251 name holds it
        {"",
         {{"ABBA", "Abba Gold", "Jack Frost", W("Группа КИНО"), W("Елка")},
          {W("Кино")},
          {"Queen", W("Ёлка")}},
         {"5", "1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        s.logic().SetFilter(c.typed);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(s.LB[k].texts(), c.lists[k]) << "list " << k;
            EXPECT_EQ(s.GB[k].count, c.counts[k]) << "list " << k;
            EXPECT_EQ(s.LB[k].openRefreshes, 0);
        }
    }
}

// The designed refresh goes on under a search: only the items whose name
// changes are rewritten, the others keep their selection, and a drop moves
// only what the lists show.
TEST(Search, DropsAndTheInPlaceRefreshWorkOnTheFilteredLists)
{
    Station s({"Alpha", "Alpine", "Beta", "Gamma"});
    s.LB[0].select("Alpha");
    s.LB[0].select("Beta");
    s.LB[0].writes = 0;
    s.logic().SetFilter("alp");
    EXPECT_EQ(s.LB[0].texts(), (Texts{"Alpha", "Alpine"}));
    EXPECT_EQ(s.LB[0].writes, 2); // Beta and Gamma removed, nothing rewritten
    EXPECT_TRUE(s.LB[0].isSelected(0));
    EXPECT_FALSE(s.LB[0].isSelected(1));

    // Beta was selected before it was hidden: the drop leaves it alone.
    s.logic().StartDrag(0);
    s.logic().Drop(2);
    s.logic().EndDrag();
    EXPECT_EQ(s.rows(), (std::vector<std::pair<std::string, int>>{{"Alpha", 1}}));
    EXPECT_EQ(s.LB[0].texts(), Texts{"Alpine"});
    EXPECT_EQ(s.LB[2].texts(), Texts{"Alpha"});
    EXPECT_EQ(s.GB[0].count, "1 из 3");
    EXPECT_EQ(s.GB[2].count, "1 из 1");

    s.logic().SetFilter("");
    EXPECT_EQ(s.LB[0].texts(), (Texts{"Alpine", "Beta", "Gamma"}));
    EXPECT_EQ(s.GB[0].count, "3");
}

TEST(Moves, CommandsMoveTheSelectionAndUndoRestoresEveryPreviousGroup)
{
    Station s({"Alpha", "Beta", "Gamma", "Delta"});
    using Rows = std::vector<std::pair<std::string, int>>;
    EXPECT_FALSE(s.logic().CanUndo());
    EXPECT_FALSE(s.logic().CanMoveSelected(0, 1)); // nothing selected
    s.LB[0].select("Alpha");
    s.LB[0].select("Gamma");
    EXPECT_TRUE(s.logic().CanMoveSelected(0, 1));
    EXPECT_FALSE(s.logic().CanMoveSelected(0, 0)); // onto its own list

    s.logic().MoveSelected(0, 1); // two performers without rows become domestic
    EXPECT_EQ(s.rows(), (Rows{{"Alpha", 0}, {"Gamma", 0}}));
    EXPECT_EQ(s.LB[1].texts(), (Texts{"Alpha", "Gamma"}));
    s.LB[1].select("Gamma");
    s.logic().MoveSelected(1, 2); // a row edited
    s.LB[0].select("Beta");
    s.logic().StartDrag(0);
    s.logic().Drop(2); // a drop is a move as well
    s.logic().EndDrag();
    EXPECT_EQ(s.rows(), (Rows{{"Alpha", 0}, {"Beta", 1}, {"Gamma", 1}}));

    struct Step {
        bool undo;
        Rows rows;
        Texts lists[3];
    };
    const Step steps[] = {
        {true, {{"Alpha", 0}, {"Gamma", 1}}, {{"Beta", "Delta"}, {"Alpha"}, {"Gamma"}}},
        {true, {{"Alpha", 0}, {"Gamma", 0}}, {{"Beta", "Delta"}, {"Alpha", "Gamma"}, {}}},
        {true, {}, {{"Alpha", "Beta", "Delta", "Gamma"}, {}, {}}}, // the rows deleted again
        {false, {{"Alpha", 0}, {"Gamma", 0}}, {{"Beta", "Delta"}, {"Alpha", "Gamma"}, {}}},
        {false, {{"Alpha", 0}, {"Gamma", 1}}, {{"Beta", "Delta"}, {"Alpha"}, {"Gamma"}}},
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(step.undo ? s.logic().Undo() : s.logic().Redo());
        EXPECT_EQ(s.rows(), step.rows);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s.LB[k].texts(), step.lists[k]) << "list " << k;
    }
    EXPECT_TRUE(s.logic().CanRedo());

    // A new move drops what could be redone.
    s.LB[0].select("Delta");
    s.logic().MoveSelected(0, 2);
    EXPECT_FALSE(s.logic().CanRedo());
    EXPECT_FALSE(s.logic().Redo());
    ASSERT_TRUE(s.logic().Undo());
    EXPECT_EQ(s.rows(), (Rows{{"Alpha", 0}, {"Gamma", 1}}));
    ASSERT_TRUE(s.logic().Undo());
    ASSERT_TRUE(s.logic().Undo());
    EXPECT_FALSE(s.logic().Undo());
    EXPECT_EQ(s.rows(), Rows{});
    EXPECT_TRUE(s.messages.errors.empty());
}

// An undo that cannot be written changes nothing and can be tried again.
TEST(Moves, AFailedUndoKeepsTheHistory)
{
    Station s({"Alpha", "Beta"});
    s.LB[0].select("Alpha");
    s.logic().MoveSelected(0, 2);
    const std::string saved = testing::ReadBytes(s.acc());
    testing::WriteBytes(s.acc(), std::string(4096, 'x'));
    EXPECT_FALSE(s.logic().RunEvent([&] { s.logic().Undo(); }));
    ASSERT_EQ(s.messages.errors.size(), 1u);
    EXPECT_NE(s.messages.errors[0].find("Ошибка таблицы ассоциаций"), std::string::npos)
        << s.messages.errors[0];
    EXPECT_EQ(s.LB[2].texts(), Texts{"Alpha"});
    EXPECT_TRUE(s.logic().CanUndo());
    testing::WriteBytes(s.acc(), saved);
    EXPECT_TRUE(s.logic().Undo());
    EXPECT_TRUE(s.rows().empty());
    EXPECT_FALSE(s.logic().CanUndo());
}

// --- On air ------------------------------------------------------------------

// The hand-worked station for March 2025 with its two categories ticked.
struct OnAirStation : FormFixture {
    OnAirStation()
    {
        testing::WriteSchedulerFolder(dir / "sched", testing::LeftOutStation());
        writeSettings("[Setting]\nBasepath=" + (dir / "sched").string() + "\n");
        start();
        ApplyAccChanges(form->AccBasePath, {{W("Кино"), 0}, {"Michael Jackson", 1}});
        form->ReadBase_Acc();
        form->Show_Artist();
        RXCategory.setChecked(1, true); // Поп
        RXCategory.setChecked(2, true); // Рок
        CBMonth.selected = 2;
        RXYear.number = 2025;
    }
    std::vector<Texts> shown() const { return {LB[0].shown(), LB[1].shown(), LB[2].shown()}; }
};

// Two performers whose names differ only past the 64 characters kept: the
// plain list keeps both cut names, the on-air list the name once with the
// plays of both.
TEST(OnAir, ACutNameIsListedOnce)
{
    FormFixture f;
    const std::string stem(64, 'L');
    testing::SchedulerData d;
    d.categories = {{1, "Pop"}};
    d.songs = {{1, "S1", stem + "A", 3, 0}, {2, "S2", stem + "B", 3, 0}, {3, "S3", "Other", 3, 0}};
    d.plays = {{DateSerial(2025, 3, 3), 1, 1},
               {DateSerial(2025, 3, 4), 2, 1},
               {DateSerial(2025, 3, 5), 2, 1},
               {DateSerial(2025, 3, 6), 3, 1}};
    testing::WriteSchedulerFolder(f.dir / "sched", d);
    f.writeSettings("[Setting]\nBasepath=" + (f.dir / "sched").string() + "\n");
    f.start();
    f.RXCategory.setChecked(0, true);
    f.CBMonth.selected = 2;
    f.RXYear.number = 2025;
    EXPECT_EQ(f.LB[0].shown(), (Texts{stem, stem, "Other"}));
    f.form->SetOnAir(true);
    EXPECT_EQ(f.LB[0].shown(), (Texts{stem + " (3)", "Other (1)"}));
    EXPECT_EQ(f.GB[0].count, "2");
    EXPECT_EQ(f.GB[0].toolTip, OnAirUndefinedToolTip("Март 2025", 2, 4));
}

TEST(OnAir, ListsThePeriodsPerformersWithTheirPlays)
{
    OnAirStation s;
    const std::vector<Texts> all = {
        {"Garage Band", "Ghost", "Station", "Гость"}, {"Кино"}, {"Michael Jackson"}};
    EXPECT_EQ(s.shown(), all);
    s.form->SetOnAir(true);
    EXPECT_FALSE(s.form->OnAirCounting());
    EXPECT_EQ(s.shown(), (std::vector<Texts>{{"Garage Band (2)", "Ghost (2)", "Station (5)", "Гость (2)"},
                                             {"Кино (3)"},
                                             {"Michael Jackson (2)"}}));
    // The undefined list holds what the report leaves out, and says so.
    EXPECT_EQ(s.GB[0].toolTip, OnAirUndefinedToolTip("Март 2025", 4, 11));
    EXPECT_EQ(s.GB[0].count, "4");

    // Only the jingles: Station alone, in April none.
    s.RXCategory.setChecked(1, false);
    s.RXCategory.setChecked(2, false);
    s.RXCategory.setChecked(0, true);
    s.form->OnAirInputsChanged();
    EXPECT_EQ(s.shown(), (std::vector<Texts>{{"Station (3)"}, {}, {}}));
    s.CBMonth.selected = 3;
    s.form->OnAirInputsChanged();
    EXPECT_EQ(s.shown(), (std::vector<Texts>{{}, {}, {}}));
    EXPECT_EQ(s.GB[0].count, "0");
    EXPECT_EQ(s.GB[0].toolTip, OnAirUndefinedToolTip("Апрель 2025", 0, 0));

    // The first quarter with the categories meant, and a search on top.
    s.RXCategory.setChecked(0, false);
    s.RXCategory.setChecked(1, true);
    s.RXCategory.setChecked(2, true);
    s.CBMonth.selected = 12;
    s.form->OnAirInputsChanged();
    s.form->SetFilter("g");
    EXPECT_EQ(s.shown(), (std::vector<Texts>{{"Garage Band (3)", "Ghost (2)"}, {}, {}}));
    EXPECT_EQ(s.GB[0].count, "2 из 4");
    EXPECT_EQ(s.GB[1].count, "0 из 1");
    s.form->SetFilter("");

    // A move keeps the counts; off again, every performer and no plays.
    s.LB[0].select("Ghost");
    s.form->MoveSelected(0, 1);
    EXPECT_EQ(s.LB[1].shown(), (Texts{"Ghost (2)", "Кино (3)"}));
    s.form->SetOnAir(false);
    EXPECT_EQ(s.shown(), (std::vector<Texts>{
                             {"Garage Band", "Station", "Гость"}, {"Ghost", "Кино"}, {"Michael Jackson"}}));
    EXPECT_TRUE(s.GB[0].toolTip.empty());
    EXPECT_TRUE(s.messages.errors.empty());
}

// The count runs elsewhere: the lists wait for it, a count overtaken by a
// newer one is dropped (and told to stop), and the folder, the month, the
// year and the ticks each ask for a new one.
TEST(OnAir, OnlyTheLatestCountIsShown)
{
    OnAirStation s;
    std::vector<ReportForm::OnAirJob> jobs;
    s.form->handOnAirJobToWorker = [&](ReportForm::OnAirJob job) { jobs.push_back(std::move(job)); };
    const std::vector<Texts> before = s.shown();
    s.form->SetOnAir(true);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(s.form->OnAirCounting());
    EXPECT_EQ(s.shown(), before); // nothing yet

    s.CBMonth.selected = 3; // April
    s.form->OnAirInputsChanged();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_TRUE(jobs[0].cancel->load());
    EXPECT_FALSE(jobs[1].cancel->load());
    EXPECT_EQ(jobs[1].inputs.period, MonthPeriod(2025, 4));
    EXPECT_EQ(jobs[1].inputs.categoryIds, (std::vector<std::int32_t>{10, 20}));
    EXPECT_EQ(jobs[1].inputs.folder, (s.dir / "sched").string());

    ReportForm::OnAirJob first = jobs[0];
    first.cancel = std::make_shared<std::atomic<bool>>(false); // as if it had finished unwarned
    s.form->OnAirJobDone(ReportForm::RunOnAirJob(first));
    EXPECT_EQ(s.shown(), before); // March's count came too late
    s.form->OnAirJobDone(ReportForm::RunOnAirJob(jobs[1]));
    EXPECT_FALSE(s.form->OnAirCounting());
    EXPECT_EQ(s.shown(), (std::vector<Texts>{{"Station (2)"}, {}, {}}));

    // Each input asks again.
    s.RXYear.number = 2024;
    s.form->OnAirInputsChanged();
    s.DEPgPath.setText((s.dir / "sched").string() + "/");
    s.form->DEPgPathChange();
    EXPECT_EQ(jobs.size(), 4u);
    // The folder change unticked the categories: nothing is on air.
    EXPECT_TRUE(jobs[3].inputs.categoryIds.empty());
    s.form->OnAirJobDone(ReportForm::RunOnAirJob(jobs[3]));
    EXPECT_EQ(s.shown(), (std::vector<Texts>{{}, {}, {}}));

    // Switched off, a late count is not shown either.
    s.form->SetOnAir(false);
    s.form->OnAirJobDone(ReportForm::RunOnAirJob(jobs[3]));
    EXPECT_EQ(s.LB[0].shown(), (Texts{"Garage Band", "Ghost", "Station", "Гость"}));
}

// A play log that cannot be read gives the report's own error, in the
// window's words, and the lists stay as they were.
TEST(OnAir, ADamagedPlayLogGivesTheReportsErrorAndLeavesTheLists)
{
    OnAirStation s;
    s.form->SetOnAir(true);
    const std::vector<Texts> before = s.shown();
    ASSERT_EQ(before[0].size(), 4u);
    std::ofstream(s.dir / "sched" / "SongHistory.DB", std::ios::binary | std::ios::trunc) << "damaged";

    s.CBMonth.selected = 3;
    s.form->OnAirInputsChanged();
    ASSERT_EQ(s.messages.errors.size(), 1u);
    EXPECT_EQ(s.shown(), before);
    EXPECT_FALSE(s.form->OnAirCounting());

    // The report button says the very same.
    fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                  s.dir / "VELT_Report.xltx");
    EXPECT_FALSE(s.form->RunEvent([&] { s.form->SBExecClick(); }));
    ASSERT_EQ(s.messages.errors.size(), 2u);
    EXPECT_EQ(s.messages.errors[0], s.messages.errors[1]);
    EXPECT_EQ(s.messages.errors[0].rfind("Не удалось прочитать таблицу планировщика ", 0), 0u)
        << s.messages.errors[0];

    // A period that is none is refused as the report refuses it.
    s.RXYear.number = 0;
    s.form->OnAirInputsChanged();
    ASSERT_EQ(s.messages.errors.size(), 3u);
    EXPECT_EQ(s.messages.errors[2].rfind("Неверная дата отчета", 0), 0u) << s.messages.errors[2];
    EXPECT_EQ(s.shown(), before);
}

// --- Remembered ticks -----------------------------------------------------------

TEST(RememberedTicks, SavedAfterARunAndTickedAgainForTheSameFolder)
{
    FormFixture f;
    fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                  f.dir / "VELT_Report.xltx");
    const fs::path sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, testing::LeftOutStation()); // Джинглы 30, Поп 10, Рок 20
    f.writeSettings("; a note\r\n[Setting]\r\nBasepath=" + sched.string() +
                    "\r\nCategories=20, 99,x\r\n[Other]\r\nKey=1\r\n");
    f.start();
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    // 20 is ticked; 99 is no category of the folder and x no number.
    EXPECT_EQ(f.RXCategory.items, (std::vector<std::pair<std::string, bool>>{
                                      {W("Джинглы"), false}, {W("Поп"), false}, {W("Рок"), true}}));

    f.RXCategory.setChecked(0, true);
    f.CBMonth.selected = 2;
    f.RXYear.number = 2025;
    EXPECT_TRUE(f.form->RunEvent([&] { f.form->SBExecClick(); }));
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    EXPECT_EQ(f.readSettings(), "; a note\r\n[Setting]\r\nBasepath=" + sched.string() +
                                    "\r\nCategories=30,20\r\nShape=VELT_Report.xltx\r\n[Other]\r\nKey=1\r\n");

    // The next start ticks them again; a change of the folder text unticks.
    FormFixture again;
    fs::copy_file(f.settings(), again.settings());
    again.start();
    EXPECT_EQ(again.RXCategory.items, (std::vector<std::pair<std::string, bool>>{
                                          {W("Джинглы"), true}, {W("Поп"), false}, {W("Рок"), true}}));
    again.DEPgPath.setText(sched.string() + "/");
    again.form->DEPgPathChange();
    for (const auto& item : again.RXCategory.items)
        EXPECT_FALSE(item.second) << Cp1251ToUtf8(item.first);
}

// A settings file without the key, or a folder without categories, starts
// as before: nothing ticked, nothing shown.
TEST(RememberedTicks, OldSettingsFilesStillWork)
{
    FormFixture f;
    const fs::path sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, testing::LeftOutStation());
    f.writeSettings("[Setting]\nBasepath=" + sched.string() + "\n");
    f.start();
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    ASSERT_EQ(f.RXCategory.count(), 3);
    for (const auto& item : f.RXCategory.items)
        EXPECT_FALSE(item.second);

    FormFixture empty;
    empty.writeSettings("[Setting]\nBasepath=" + (empty.dir / "nowhere").string() + "\nCategories=10\n");
    empty.start();
    EXPECT_TRUE(empty.messages.errors.empty()) << empty.messages.errors.front();
    EXPECT_EQ(empty.RXCategory.count(), 0);
}

} // namespace
} // namespace velt
