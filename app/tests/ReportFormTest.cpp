// The main window's logic behind in-memory controls: start-up, settings, the
// folder box, the report button and the general error handling.
#include "app/tests/FakeFormControls.h"
#include "classify/AssociationStore.h"
#include "excel/WorkbookSink.h"
#include "support/Error.h"
#include "support/Text.h"
#include "tests/support/LeftOutStation.h"
#include "tests/support/SchedulerFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing::FormFixture;
using Texts = std::vector<std::string>;

// Builds the sample scheduler folder most tests share: categories 20 "Rock" and 10 "Pop", four
// songs by the three performers Alpha, Beta and Gamma, one composer, and four plays. Three plays
// fall in March 2025 (song 1 twice, song 2 once) and one falls in April. The tests read a song's
// last two numbers as minutes and seconds: Beta's 4 and 10 give the 250 seconds asserted in the
// report run.
testing::SchedulerData Scheduler()
{
    testing::SchedulerData d;
    // Rock is listed before Pop here, yet the form shows Pop first with Categories[0] holding ID
    // 10. So the check list is ordered by name, not by the order in the table.
    d.categories = {{20, "Rock"}, {10, "Pop"}};
    d.songs = {{1, "Song A", "Alpha", 3, 0},
               {2, "Song B", "Beta", 4, 10},
               {3, "Song C", "Gamma", 2, 30},
               {4, "Song D", "Beta", 1, 5}};
    d.composers = {{1, "Composer A"}};
    // The April play lies outside March, so a March report counts only the first three plays.
    d.plays = {{testing::DateTime(2025, 3, 5, 10), 1, 10},
               {testing::DateTime(2025, 3, 6, 11), 2, 20},
               {testing::DateTime(2025, 3, 7, 12), 1, 10},
               {testing::DateTime(2025, 4, 1, 0), 3, 10}};
    return d;
}

// With no settings file the start falls back to the fixture's defaults: year 2025, the home folder
// as the scheduler folder, the template name and an association table created beside the program
// path. Nothing is written to the settings file.
TEST(FormCreate, NoSettingsFileGivesTheDefaults)
{
    FormFixture f;
    f.start();
    EXPECT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    EXPECT_EQ(f.RXYear.number, 2025);
    Texts items = testing::RussianMonths();
    // The month box holds twelve months, then four quarters, then the year. Index 12 is therefore
    // the first quarter, which the quarter run further down selects.
    items.insert(items.end(), {"I квартал", "II квартал", "III квартал", "IV квартал", "Год"});
    EXPECT_EQ(f.CBMonth.items, items);
    EXPECT_EQ(f.CBMonth.selected, 2); // March, for a start on 1 May
    EXPECT_EQ(f.DEPgPath.value, (f.dir / "home").string());
    EXPECT_EQ(f.FEXlt.value, "VELT_Report.xltx");
    EXPECT_FALSE(f.SBExec.enabled); // no Song.DB in the home folder
    EXPECT_EQ(f.form->AccBasePath, (f.dir / "velt-report.db").string());
    // The association table exists after start even though nothing was configured. The probe
    // confirms it was created as an SQLite file.
    EXPECT_EQ(ProbeAccFile(f.form->AccBasePath), AccFileKind::Sqlite);
    EXPECT_FALSE(fs::exists(f.settings())); // reading never writes
    EXPECT_FALSE(f.application.endRequested);
    // DragSource starts at -1, the value it has before any StartDrag.
    EXPECT_EQ(f.form->DragSource, -1);
}

TEST(FormCreate, SettingsFolderFillsListsWithTheLoadedAssociations)
{
    FormFixture f;
    const auto sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, Scheduler());
    // An association value v puts a performer in list LB[v + 1], and a performer with no
    // association stays in LB[0]. Here Beta 0 goes to LB[1], Gamma 1 goes to LB[2], and Alpha is
    // left in LB[0].
    CreateAccTable((f.dir / "velt-report.db").string());
    ApplyAccChanges((f.dir / "velt-report.db").string(), {{"Beta", 0}, {"Gamma", 1}});
    f.writeSettings("[Setting]\nBasepath=" + sched.string() + "\nShape=Mine.xltx\n");

    f.start();
    EXPECT_TRUE(f.messages.errors.empty());
    EXPECT_EQ(f.DEPgPath.value, sched.string());
    EXPECT_EQ(f.FEXlt.value, "Mine.xltx");
    EXPECT_TRUE(f.SBExec.enabled);
    EXPECT_EQ(f.LB[0].texts(), Texts{"Alpha"});
    EXPECT_EQ(f.LB[1].texts(), Texts{"Beta"});
    EXPECT_EQ(f.LB[2].texts(), Texts{"Gamma"});
    ASSERT_EQ(f.RXCategory.count(), 2);
    EXPECT_EQ(f.RXCategory.items[0], std::make_pair(std::string("Pop"), false));
    EXPECT_EQ(f.RXCategory.items[1], std::make_pair(std::string("Rock"), false));
    EXPECT_EQ(f.form->Categories[0].CategoryID, 10);
}

// A Basepath key that is present but empty must not assign the folder box. A count of 0 sets means
// no change event ran, so no categories were read. The CRLF line ends are read like plain LF.
TEST(FormCreate, PresentEmptyBasepathFiresNoChange)
{
    FormFixture f;
    f.writeSettings("[Setting]\r\nBasepath=\r\nShape=\r\n");
    f.start();
    EXPECT_EQ(f.DEPgPath.sets, 0);
    EXPECT_EQ(f.DEPgPath.value, "");
    EXPECT_EQ(f.FEXlt.value, "");
    EXPECT_EQ(f.RXCategory.count(), 0);
    EXPECT_TRUE(f.messages.errors.empty());
}

// The association table's path is derived from the program path by adding ".db" in the same
// folder. With that folder missing, the table cannot be created, exactly one error names the path,
// and the application is asked to end.
TEST(FormCreate, UncreatableAssociationTableEndsTheProgram)
{
    FormFixture f;
    const auto prog = f.dir / "no-such-folder" / "velt-report";
    // A second form whose program lies in a folder that does not exist.
    FormControls ui = f.form->ui();
    ReportForm form(ui, prog.string());
    form.monthNames = testing::RussianMonths();
    form.today = f.form->today;
    form.defaultBasePath = (f.dir / "home").string();
    form.RunEvent([&] { form.FormCreate(); });
    ASSERT_EQ(f.messages.errors.size(), 1u);
    EXPECT_EQ(f.messages.errors[0],
              "Не могу создать базу ассоциации: " + (f.dir / "no-such-folder" / "velt-report.db").string());
    EXPECT_TRUE(f.application.endRequested);
}

// The window's text for an error: the given Russian sentence, then the
// error's own technical text in parentheses on the next line.
::testing::AssertionResult ShowsRussianFor(const std::string& shown, const std::string& sentence)
{
    // The rfind at position 0 is a starts-with test. The size bound asks for the sentence plus
    // "\n(", at least one character of detail, and ")". For example, sentence "A" needs at least
    // "A\n(x)", which is 1 + 4 = 5 characters.
    if (shown.rfind(sentence + "\n(", 0) != 0 || shown.back() != ')' || shown.size() < sentence.size() + 4)
        return ::testing::AssertionFailure()
               << "shown: \"" << shown << "\"\nwanted: \"" << sentence << "\" and the detail in parentheses";
    return ::testing::AssertionSuccess();
}

// A scheduler folder whose Category.DB was cut short (a copy that broke off):
// its header promises data blocks that are not there.
void DamageCategoryTable(const fs::path& sched)
{
    // Cuts the last 1024 bytes off the table. The ASSERT needs more than 2048 bytes, so over 1024
    // bytes remain after the cut; a failed ASSERT returns from this void helper early.
    const fs::path file = sched / "Category.DB";
    const auto size = fs::file_size(file);
    ASSERT_GT(size, 2048u);
    fs::resize_file(file, size - 1024);
}

// A damaged table in the saved folder: its error is shown, and the start-up
// still opens the association table, so drops work at once and go on working
// once the folder is mended, without a restart.
TEST(FormCreate, DamagedSchedulerTableStillOpensTheAssociationTable)
{
    FormFixture f;
    const auto sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, Scheduler());
    DamageCategoryTable(sched);
    const std::string acc = (f.dir / "velt-report.db").string();
    CreateAccTable(acc);
    // Beta gets value 1, so after start it sits in LB[2], while Alpha and Gamma stay unclassified
    // in LB[0].
    ApplyAccChanges(acc, {{"Beta", 1}});
    f.writeSettings("[Setting]\nBasepath=" + sched.string() + "\nShape=Mine.xltx\n");

    // The Category.DB failure yields exactly one error. Start still finishes the association side:
    // the path, the one stored entry, the lists and the template name are set, and only the
    // categories stay empty.
    f.start();
    ASSERT_EQ(f.messages.errors.size(), 1u);
    EXPECT_TRUE(
        ShowsRussianFor(f.messages.errors[0], "Не удалось прочитать таблицу планировщика " +
                                                  (sched / "Category.DB").string() +
                                                  ": таблица повреждена или имеет неизвестный формат."));
    EXPECT_EQ(f.form->AccBasePath, acc);
    ASSERT_EQ(f.form->AccBase.size(), 1u);
    EXPECT_EQ(f.LB[0].texts(), (Texts{"Alpha", "Gamma"}));
    EXPECT_EQ(f.LB[2].texts(), Texts{"Beta"});
    EXPECT_EQ(f.FEXlt.value, "Mine.xltx");
    EXPECT_EQ(f.RXCategory.count(), 0);
    EXPECT_FALSE(f.application.endRequested);

    // A drop right away is stored.
    f.LB[0].select("Alpha");
    // A drag goes StartDrag(source list), Drop(target list), EndDrag. Drop(1) moves Alpha into
    // LB[1] and adds a second entry to the table on disk.
    f.form->StartDrag(0);
    EXPECT_TRUE(f.form->RunEvent([&] { f.form->Drop(1); }));
    f.form->EndDrag();
    EXPECT_EQ(f.LB[1].texts(), Texts{"Alpha"});
    EXPECT_EQ(LoadAccTable(acc).size(), 2u);

    // The folder mended: categories come, and drops still work.
    testing::WriteSchedulerFolder(sched, Scheduler());
    // Rewriting the folder and firing the folder-change handler rereads the categories with no
    // restart. The error count staying at 1 shows that neither the reread nor the second drop
    // raised anything.
    EXPECT_TRUE(f.form->RunEvent([&] { f.form->DEPgPathChange(); }));
    EXPECT_EQ(f.RXCategory.count(), 2);
    f.LB[0].select("Gamma");
    f.form->StartDrag(0);
    EXPECT_TRUE(f.form->RunEvent([&] { f.form->Drop(2); }));
    f.form->EndDrag();
    EXPECT_EQ(f.LB[2].texts(), (Texts{"Beta", "Gamma"}));
    EXPECT_EQ(f.messages.errors.size(), 1u);
}

// A damaged Song.DB fails both reads of the performers at start; the error
// is shown once.
TEST(FormCreate, DamagedSongTableIsShownOnce)
{
    FormFixture f;
    const auto sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, Scheduler());
    // The file is overwritten with a few plain bytes, so it cannot be parsed as a table. Start
    // reads the performers from it twice, yet one error is expected.
    std::ofstream(sched / "Song.DB", std::ios::binary | std::ios::trunc) << "damaged";
    f.writeSettings("[Setting]\nBasepath=" + sched.string() + "\n");
    f.start();
    ASSERT_EQ(f.messages.errors.size(), 1u);
    EXPECT_TRUE(ShowsRussianFor(f.messages.errors[0],
                                "Не удалось прочитать таблицу планировщика " + (sched / "Song.DB").string() +
                                    ": таблица повреждена или имеет неизвестный формат."));
    EXPECT_EQ(f.form->AccBasePath, (f.dir / "velt-report.db").string());
    EXPECT_EQ(f.FEXlt.value, "VELT_Report.xltx");
}

// A drop that cannot be stored names the association table and the cause.
TEST(Drop, FailedWriteNamesTheAssociationTable)
{
    FormFixture f;
    const auto sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, Scheduler());
    f.writeSettings("[Setting]\nBasepath=" + sched.string() + "\n");
    f.start();
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    // Removing the association file after a clean start makes the next drop fail when it writes.
    // RunEvent then returns false.
    fs::remove(f.form->AccBasePath);
    f.LB[0].select("Alpha");
    f.form->StartDrag(0);
    EXPECT_FALSE(f.form->RunEvent([&] { f.form->Drop(2); }));
    f.form->EndDrag();
    ASSERT_EQ(f.messages.errors.size(), 1u);
    EXPECT_TRUE(ShowsRussianFor(f.messages.errors[0], "Ошибка таблицы ассоциаций " +
                                                          (f.dir / "velt-report.db").string() +
                                                          ": файл не найден."));
    // The failed store leaves Alpha in LB[0], so the window never shows a move that was not saved.
    EXPECT_EQ(f.LB[0].texts(), (Texts{"Alpha", "Beta", "Gamma"})); // the lists are left as they were
}

TEST(DEPgPathChange, RereadsAndUnticksAtEveryChange)
{
    FormFixture f;
    const auto one = f.dir / "one";
    const auto two = f.dir / "two";
    testing::WriteSchedulerFolder(one, Scheduler());
    auto other = Scheduler();
    other.categories = {{5, "Jazz"}};
    other.songs = {{1, "S", "Delta", 1, 0}};
    testing::WriteSchedulerFolder(two, other);
    f.writeSettings("[Setting]\nBasepath=" + one.string() + "\n");
    f.start();
    // Ticking Rock here lets the end of the test check that a folder change clears ticks.
    f.RXCategory.setChecked(1, true);

    // Typing character by character: every prefix is read.
    const std::string target = two.string();
    // Starting at size - 3 feeds the handler three incomplete paths, which name no folder, and
    // then the full one. Each call must return true, so a missing folder is not an error raised to
    // RunEvent.
    for (std::size_t n = target.size() - 3; n <= target.size(); ++n) {
        f.DEPgPath.value = target.substr(0, n);
        EXPECT_TRUE(f.form->RunEvent([&] { f.form->DEPgPathChange(); }));
    }
    EXPECT_EQ(f.LB[0].texts(), Texts{"Delta"});
    ASSERT_EQ(f.RXCategory.count(), 1);

    // Going back to the first folder rereads its two categories, and both come back unticked,
    // including Rock, which was ticked before.
    f.DEPgPath.value = one.string();
    f.form->DEPgPathChange();
    ASSERT_EQ(f.RXCategory.count(), 2);
    EXPECT_FALSE(f.RXCategory.isChecked(0));
    EXPECT_FALSE(f.RXCategory.isChecked(1));
}

// The line beside the folder's caption: what the folder lacks, one line
// per case.
TEST(FolderNote, SaysWhatTheFolderLacks)
{
    testing::TempFolder t;
    const fs::path full = t / "full";
    testing::WriteSchedulerFolder(full, Scheduler());
    auto noHistory = Scheduler();
    noHistory.writeHistory = false;
    testing::WriteSchedulerFolder(t / "nohistory", noHistory);
    auto catsOnly = Scheduler();
    catsOnly.writeSongs = false;
    catsOnly.writeHistory = false;
    testing::WriteSchedulerFolder(t / "cats", catsOnly);
    fs::create_directories(t / "empty");
    const std::string choose = "Укажите папку с базами планировщика";
    // A case pairs a folder and the first-start flag with the exact note expected. An empty note
    // means the folder has every table.
    struct Case {
        std::string folder;
        bool firstStart;
        std::string note;
    };
    // Missing tables are named in the order Song.DB, Category.DB, SongHistory.DB. On a first
    // start, a folder that is empty or gone, and always the empty path, gets the request to choose
    // a folder instead of a list of what is missing.
    const Case cases[] = {
        {full.string(), false, ""},
        {full.string(), true, ""},
        {(t / "nohistory").string(), false, "В папке нет SongHistory.DB"},
        {(t / "cats").string(), false, "В папке нет Song.DB и SongHistory.DB"},
        {(t / "empty").string(), false, "В папке нет Song.DB, Category.DB и SongHistory.DB"},
        {(t / "empty").string(), true, choose},
        {(t / "gone").string(), false, "Папка не найдена: " + (t / "gone").string()},
        {(t / "gone").string(), true, choose},
        {"", false, choose},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderNoteText(c.folder, c.firstStart), c.note) << c.folder << " " << c.firstStart;
}

// A folder without Song.DB empties the lists and the categories and says
// so; put right, the categories saved with it are ticked again.
TEST(DEPgPathChange, AFolderPutRightGetsItsSavedTicksBack)
{
    FormFixture f;
    const auto sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, Scheduler());
    // Categories=20 is stored together with this Basepath. It ticks Rock, which sits at index 1
    // once the list is sorted by name.
    f.writeSettings("[Setting]\nBasepath=" + sched.string() + "\nCategories=20\n");
    f.start();
    ASSERT_EQ(f.RXCategory.count(), 2);
    EXPECT_FALSE(f.RXCategory.isChecked(0));
    EXPECT_TRUE(f.RXCategory.isChecked(1)); // Rock, ID 20
    EXPECT_EQ(f.folderNote.text, "");
    EXPECT_TRUE(f.SBExec.enabled);

    // The fixture's own folder holds no scheduler tables. Switching to it empties the lists, the
    // categories and the category records, and turns the report button off.
    f.DEPgPath.value = f.dir.string();
    f.form->DEPgPathChange();
    EXPECT_FALSE(f.SBExec.enabled);
    EXPECT_TRUE(f.LB[0].texts().empty());
    EXPECT_EQ(f.RXCategory.count(), 0);
    EXPECT_TRUE(f.form->Categories.empty());
    EXPECT_EQ(f.folderNote.text, "В папке нет Song.DB, Category.DB и SongHistory.DB");

    // Returning to the saved folder restores its saved tick on Rock. The ticks are tied to the
    // folder they were saved with.
    f.DEPgPath.value = sched.string();
    f.form->DEPgPathChange();
    EXPECT_TRUE(f.SBExec.enabled);
    EXPECT_EQ(f.LB[0].texts().size(), 3u);
    ASSERT_EQ(f.RXCategory.count(), 2);
    EXPECT_TRUE(f.RXCategory.isChecked(1));
    EXPECT_EQ(f.folderNote.text, "");

    // Another folder with the same categories gets no ticks of the saved one's.
    testing::WriteSchedulerFolder(f.dir / "copy", Scheduler());
    // The copy has the same category IDs but a different path, so Rock stays unticked. Saved ticks
    // are matched by folder, not by category contents.
    f.DEPgPath.value = (f.dir / "copy").string();
    f.form->DEPgPathChange();
    ASSERT_EQ(f.RXCategory.count(), 2);
    EXPECT_FALSE(f.RXCategory.isChecked(1));
}

// The home folder exists but holds no tables. On a first start that gives the request to choose a
// folder, with no warning and no error box.
TEST(FormCreate, AFirstStartAsksForTheFolder)
{
    FormFixture f;
    fs::create_directories(f.dir / "home");
    f.start();
    EXPECT_EQ(f.DEPgPath.value, (f.dir / "home").string());
    EXPECT_EQ(f.folderNote.text, "Укажите папку с базами планировщика");
    EXPECT_TRUE(f.messages.warnings.empty());
    EXPECT_TRUE(f.messages.errors.empty());
}

// The report button follows the year box: 1900 to 9999 only.
TEST(YearChanged, TheButtonFollowsTheYear)
{
    FormFixture f;
    testing::WriteSchedulerFolder(f.dir / "sched", Scheduler());
    f.writeSettings("[Setting]\nBasepath=" + (f.dir / "sched").string() + "\n");
    f.start();
    // The year box holds a double, so 2025.5 is a case too. Both bounds are inclusive, and a
    // fractional year turns the button off just as an out-of-range one does.
    const struct {
        double year;
        bool enabled;
    } cases[] = {{2025, true}, {1900, true},   {9999, true},    {1899, false}, {0, false},
                 {-5, false},  {10000, false}, {2025.5, false}, {2026, true}};
    for (const auto& c : cases) {
        f.RXYear.number = c.year;
        f.form->YearChanged();
        EXPECT_EQ(f.SBExec.enabled, c.enabled) << c.year;
    }
    // A folder without Song.DB keeps it off whatever the year.
    f.DEPgPath.value = f.dir.string();
    f.form->DEPgPathChange();
    f.form->YearChanged();
    EXPECT_FALSE(f.SBExec.enabled);
}

TEST(SBExecClick, NoTickedCategoryWarnsAndLeavesTheSettingsAlone)
{
    FormFixture f;
    const auto sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, Scheduler());
    f.writeSettings("[Setting]\nBasepath=" + sched.string() + "\n");
    f.start();
    // The settings text is captured before the click. The changed template name must not reach the
    // file when the run stops at the warning.
    const std::string before = f.readSettings();
    f.FEXlt.value = "Changed.xltx";
    // A missing tick is a warning, not an error, so RunEvent returns true and no run is left in
    // progress.
    EXPECT_TRUE(f.form->RunEvent([&] { f.form->SBExecClick(); }));
    EXPECT_EQ(f.messages.warnings, Texts{"Нет разрешенных категорий!"});
    EXPECT_EQ(f.readSettings(), before);
    EXPECT_FALSE(f.form->running());
}

// Pulls the strings of the window while the run hands control to the event
// loop: nothing may start a second run or change the inputs.
class MeddlingProgress final : public IProgress {
  public:
    // This is the form under test. It must be set before the run, because the hook calls into it.
    ReportForm* form = nullptr;
    testing::FakeTextBox* folder = nullptr;
    // On the one active call it gets two values: whether a run is in progress, and whether a drop
    // on list 1 would be accepted.
    std::vector<bool> runningSeen;
    int calls = 0;
    void Show_Progress(const std::string&, double) override
    {
        // The hook acts only on the second progress report, once the run is under way, and only
        // once.
        if (++calls != 2)
            return;
        runningSeen.push_back(form->running());
        form->StartDrag(0);
        runningSeen.push_back(form->AcceptsDrop(1));
        form->EndDrag();
        // The folder text is put back afterwards. The settings saved at the end of the run must
        // still name the real folder, and the test checks this.
        const std::string kept = folder->value;
        folder->value = "/somewhere/else";
        form->DEPgPathChange();
        form->SBExecClick();
        folder->value = kept;
    }
};

class RecordingSink final : public excel::IWorkbookSink {
  public:
    int shown = 0;
    // Counts the workbooks handed over instead of showing them.
    void show(excel::Workbook&) override { ++shown; }
};

TEST(SBExecClick, RunsTheReportIgnoresNestedEventsAndSavesTheSettings)
{
    // The test needs the real report template from the source tree and stops at once if it is
    // absent.
    const fs::path templ = fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx";
    ASSERT_TRUE(fs::exists(templ)) << "no report template at " << templ;

    FormFixture f;
    fs::copy_file(templ, f.dir / "VELT_Report.xltx");
    const auto sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, Scheduler());
    // The leading "; kept" line must survive the save at the end of the run.
    f.writeSettings("; kept\n[Setting]\nBasepath=" + sched.string() + "\n");

    MeddlingProgress meddler;
    meddler.form = f.form.get();
    meddler.folder = &f.DEPgPath;
    FormControls ui = f.form->ui();
    ui.progress = &meddler;
    // A second form is built on the same controls but with the meddler as its progress. The
    // meddler is then pointed at this form, because this form is the one that runs.
    ReportForm form(ui, (f.dir / "velt-report").string());
    form.monthNames = testing::RussianMonths();
    form.today = f.form->today;
    RecordingSink sink;
    form.sink = &sink;
    std::vector<bool> runningChanges;
    // Each change of the running state is recorded. A single run should give true, then false.
    form.onRunningChanged = [&](bool r) { runningChanges.push_back(r); };
    meddler.form = &form;
    form.RunEvent([&] { form.FormCreate(); });
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    ASSERT_TRUE(f.SBExec.enabled);
    // The associations are written to the table directly, and ReadBase_Acc loads them into the
    // form. Alpha becomes domestic (list 1) and Beta foreign (list 2).
    ApplyAccChanges(form.AccBasePath, {{"Alpha", 0}, {"Beta", 1}});
    form.ReadBase_Acc();
    f.RXCategory.setChecked(0, true);
    f.RXCategory.setChecked(1, true);

    EXPECT_TRUE(form.RunEvent([&] { form.SBExecClick(); }));
    EXPECT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    EXPECT_EQ(sink.shown, 1);
    EXPECT_EQ(form.RunPeriodText(), "Март 2025"); // what the window's sink names the file after
    // There was exactly one start and one end. The nested SBExecClick started no second run.
    EXPECT_EQ(runningChanges, (std::vector<bool>{true, false}));
    // During the run the form reports itself running and refuses the drop.
    EXPECT_EQ(meddler.runningSeen, (std::vector<bool>{true, false}));
    // A folder change reread by the nested call would have unticked every category, as the
    // folder-change test shows. The tick surviving proves the call was ignored.
    EXPECT_TRUE(f.RXCategory.isChecked(0)); // the nested folder change did nothing
    // March 2025: Alpha twice (domestic), Beta once (foreign).
    std::int32_t plays = 0;
    // The March plays are Alpha 2 and Beta 1, so 3 in all. Gamma's single play is in April and
    // Gamma is unclassified anyway.
    for (const auto& s : form.Songs)
        plays += s.PlayCount;
    EXPECT_EQ(plays, 3);
    // The totals of the group the output built last: the foreign one, Beta once at 4:10.
    EXPECT_EQ(form.TotalCount, 1);
    // Beta's song lasts 4 minutes 10 seconds, and 4 × 60 + 10 = 250 seconds.
    EXPECT_DOUBLE_EQ(form.TotalTime, 250);
    // The save keeps the comment line and adds Shape and Categories. The IDs follow list order,
    // Pop (10) then Rock (20), so "10,20".
    EXPECT_EQ(f.readSettings(), "; kept\n[Setting]\nBasepath=" + sched.string() +
                                    "\nShape=VELT_Report.xltx\nCategories=10,20\n");
}

// The hand-worked station run from the window: the few words it shows
// after the run, the performers it leaves out in the lists they stand in,
// and a quarter chosen after the months.
TEST(SBExecClick, TellsWhatWasCountedAndLeftOut)
{
    FormFixture f;
    fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                  f.dir / "VELT_Report.xltx");
    const auto sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, testing::LeftOutStation());
    f.writeSettings("[Setting]\nBasepath=" + sched.string() + "\n");
    RecordingSink sink;
    f.form->sink = &sink;
    f.start();
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    const std::string acc = f.form->AccBasePath;
    // Names go into the table as CP1251 bytes, which is also how FindPerformer looks them up
    // below. Hence the converted literal.
    ApplyAccChanges(acc, {{Utf8ToCp1251("Кино"), 0}, {"Michael Jackson", 1}, {"Garage Band", 0}});
    // The value -1 undoes Garage Band's classification, which puts it back among the unclassified
    // performers that the summary counts.
    ApplyAccChanges(acc, {{"Garage Band", -1}});
    f.form->ReadBase_Acc();
    // After ReadBase_Acc the lists are refilled so the drag lists match the reloaded table.
    f.form->Show_Artist();
    // The check list in CatName order: Джинглы, Поп, Рок.
    f.RXCategory.setChecked(1, true);
    f.RXCategory.setChecked(2, true);
    f.CBMonth.selected = 2; // March
    f.RXYear.number = 2025;

    // The summary is empty until a run completes.
    EXPECT_TRUE(f.form->Summary.empty());
    EXPECT_TRUE(f.form->RunEvent([&] { f.form->SBExecClick(); }));
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    EXPECT_EQ(sink.shown, 1); // the workbook was handed over; the summary waits for nobody
    EXPECT_TRUE(f.messages.warnings.empty());
    EXPECT_TRUE(f.messages.infos.empty());
    EXPECT_EQ(f.form->Summary,
              "Учтено исполнений: отечественных 3, зарубежных 2. Пропущено: 11 исполнений 4 "
              "неклассифицированных исполнителей; 6 исполнений песен, которых нет в каталоге.");
    // The left-out plays add up to the summary's figure: 5 + 2 + 2 + 2 = 11 plays by 4 performers.
    const std::vector<PerformerPlays> left = {
        {"Station", 5}, {"Garage Band", 2}, {"Ghost", 2}, {Utf8ToCp1251("Гость"), 2}};
    EXPECT_EQ(f.form->Tally.unclassified, left);
    // Each left-out performer is found in the undefined list, where a drag
    // can classify it.
    for (const PerformerPlays& p : left) {
        SCOPED_TRACE(p.name);
        int list = -1, index = -1;
        // FindPerformer reports the list and the row where the name stands. For every left-out
        // performer that is list 0, where a drag can classify it.
        ASSERT_TRUE(f.form->FindPerformer(p.name, list, index));
        EXPECT_EQ(list, 0);
        EXPECT_EQ(f.LB[0].text(index), p.name);
    }
    int list = -1, index = -1;
    EXPECT_TRUE(f.form->FindPerformer(Utf8ToCp1251("Кино"), list, index));
    EXPECT_EQ(list, 1);
    // An unknown name returns false.
    EXPECT_FALSE(f.form->FindPerformer("Nobody", list, index));

    // The first quarter: February's last plays join.
    f.CBMonth.selected = 12;
    EXPECT_TRUE(f.form->RunEvent([&] { f.form->SBExecClick(); }));
    EXPECT_EQ(f.form->RunPeriodText(), "I квартал 2025");
    EXPECT_EQ(f.form->Summary,
              "Учтено исполнений: отечественных 3, зарубежных 2. Пропущено: 12 исполнений 4 "
              "неклассифицированных исполнителей; 7 исполнений песен, которых нет в каталоге.");

    // A run that fails leaves no summary of an earlier one behind.
    fs::remove(sched / "SongHistory.DB");
    EXPECT_FALSE(f.form->RunEvent([&] { f.form->SBExecClick(); }));
    EXPECT_TRUE(f.form->Summary.empty());
}

// Every error that ends a report run reaches the window in Russian, naming
// the file it is about.
TEST(SBExecClick, FailuresOfTheRunNameTheirFileInRussian)
{
    struct Case {
        const char* damage;
        // The expected sentence takes the fixture folder as an argument, because each case builds
        // a fresh fixture in its own folder.
        std::function<std::string(const fs::path& dir)> sentence; // the Russian sentence expected
    };
    const Case cases[] = {
        {"SongHistory.DB damaged",
         [](const fs::path& dir) {
             return "Не удалось прочитать таблицу планировщика " +
                    (dir / "sched" / "SongHistory.DB").string() +
                    ": таблица повреждена или имеет неизвестный формат.";
         }},
        {"SongHistory.DB missing",
         [](const fs::path& dir) {
             return "Не удалось прочитать таблицу планировщика " +
                    (dir / "sched" / "SongHistory.DB").string() + ": файл не найден.";
         }},
        {"Song.DB without SongID",
         [](const fs::path& dir) {
             return "Не удалось прочитать таблицу планировщика " + (dir / "sched" / "Song.DB").string() +
                    ": таблица повреждена или имеет неизвестный формат.";
         }},
        {"template damaged",
         [](const fs::path& dir) {
             return "Не удалось заполнить отчет по шаблону " + (dir / "VELT_Report.xltx").string() +
                    ": шаблон поврежден или не подходит для отчета.";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        // Each case gets its own fixture, template copy and scheduler folder, so one case's damage
        // cannot affect the next.
        FormFixture f;
        fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                      f.dir / "VELT_Report.xltx");
        const auto sched = f.dir / "sched";
        testing::WriteSchedulerFolder(sched, Scheduler());
        f.writeSettings("[Setting]\nBasepath=" + sched.string() + "\n");
        RecordingSink sink;
        f.form->sink = &sink;
        f.start();
        ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
        // A ticked category is needed, or the run would stop at the warning before reading any
        // table.
        f.RXCategory.setChecked(0, true);

        const std::string damage = c.damage;
        if (damage == "SongHistory.DB damaged")
            std::ofstream(sched / "SongHistory.DB", std::ios::binary | std::ios::trunc) << "damaged";
        else if (damage == "SongHistory.DB missing")
            fs::remove(sched / "SongHistory.DB");
        else if (damage == "Song.DB without SongID") {
            // A Song.DB of another layout: the column the report keys on is missing.
            testing::SchedulerData other;
            other.writeSongs = false;
            other.writeComposers = other.writeHistory = false;
            other.categories = {{1, "x"}};
            testing::WriteSchedulerFolder(f.dir / "other", other);
            fs::remove(sched / "Song.DB");
            fs::copy_file(f.dir / "other" / "Category.DB", sched / "Song.DB");
        } else
            std::ofstream(f.dir / "VELT_Report.xltx", std::ios::binary | std::ios::trunc) << "not a workbook";

        EXPECT_FALSE(f.form->RunEvent([&] { f.form->SBExecClick(); }));
        ASSERT_EQ(f.messages.errors.size(), 1u);
        EXPECT_TRUE(ShowsRussianFor(f.messages.errors[0], c.sentence(f.dir)));
        // No workbook reaches the sink in any failing case.
        EXPECT_EQ(sink.shown, 0);
    }
}

// The box for a settings file that cannot be written, `why` being the
// cause as the detail tells it.
std::string UnwritableSettings(const FormFixture& f, const std::string& why)
{
    // The full text of the error box: the sentence, a newline, then the detail in parentheses. The
    // detail itself names the file and gives `why` in a second, inner pair of parentheses.
    return "Не удалось сохранить настройки в файл " + f.settings() +
           ": файл или его папка недоступны для записи.\n(Не удалось записать в файл " + f.settings() + " (" +
           why + "))";
}

TEST(WriteSetting, UnwritableFileIsReportedByTheGeneralHandler)
{
    FormFixture f;
    f.start();
    // A folder sits where the settings file should be, so the write fails and the general handler
    // shows the message.
    fs::create_directories(f.settings()); // a folder where the file should be
    EXPECT_FALSE(f.form->RunEvent([&] { f.form->WriteSetting(); }));
    EXPECT_EQ(f.messages.errors, Texts{UnwritableSettings(f, "на месте файла находится папка")});
}

TEST(WriteSetting, ReadOnlySettingsFileIsNotRewritten)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Linux layout of an installed copy, and another user by fork/setuid";
#else
    FormFixture f;
    f.writeSettings("[Setting]\nBasepath=/old\n");
    // The settings file is made read-only for everyone before start.
    fs::permissions(f.settings(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    f.start();
    f.DEPgPath.value = "/new";
    const Texts expected = {UnwritableSettings(
        f, f.settings() + ": в файл нельзя записать (нет прав на доступ); он оставлен без изменений")};
    // Permission bits stop only a user other than the superuser, so the direct attempt is made
    // only when not running as root.
    if (::geteuid() != 0) {
        EXPECT_FALSE(f.form->RunEvent([&] { f.form->WriteSetting(); }));
        EXPECT_EQ(f.messages.errors, expected);
    } else {
        // File permissions do not bind the superuser (as in CI), so the
        // attempt is made by an ordinary user in a child process. The folder
        // is opened up so that user could put a temporary file in it.
        fs::permissions(f.dir, fs::perms::all);
        // The child process gets a copy of the fixture and the form, and it reports its result
        // only through the exit status.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed before the user. Once the user ID is dropped, the process may
            // no longer change its group. Failing either step exits with 2, which the parent turns
            // into a skip.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const bool ok = f.form->RunEvent([&] { f.form->WriteSetting(); });
            ::_exit(!ok && f.messages.errors == expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // Status 2 comes only from the child that could not switch users.
        if (WEXITSTATUS(status) == 2)
            GTEST_SKIP() << "cannot switch to an ordinary user here";
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail with \"" << expected[0] << "\"";
    }
    // The read-only file keeps its old contents whichever branch ran.
    EXPECT_EQ(f.readSettings(), "[Setting]\nBasepath=/old\n");
    int files = 0;
    for (const auto& e : fs::directory_iterator(f.dir))
        files += e.path().filename().string().rfind("velt-report.ini", 0) == 0;
    EXPECT_EQ(files, 1); // no temporary file left beside it
#endif
}

TEST(RunEvent, ShowsTheErrorInRussianWithItsOwnTextAndGoesOn)
{
    FormFixture f;
    f.DEPgPath.value = "/sched";
    // A TableError is reported as a failure to read the scheduler tables in the folder box's
    // current path, "/sched", with the error's text as the detail.
    EXPECT_FALSE(f.form->RunEvent([] { throw TableError("Song.DB: block 3 points past the end"); }));
    // Any other std::exception gets the general sentence with what() as the detail. A thrown int
    // has no text, so the sentence stands alone.
    EXPECT_FALSE(f.form->RunEvent([] { throw std::runtime_error("plain"); }));
    EXPECT_FALSE(f.form->RunEvent([] { throw 42; }));
    // RunEvent returns true only when the action throws nothing.
    EXPECT_TRUE(f.form->RunEvent([] {}));
    EXPECT_EQ(f.messages.errors, (Texts{"Не удалось прочитать таблицы планировщика в папке /sched: таблица "
                                        "повреждена или имеет неизвестный формат.\n(Song.DB: block 3 points "
                                        "past the end)",
                                        "Непредвиденная ошибка.\n(plain)", "Непредвиденная ошибка."}));
}

// An installed copy: the program in usr/bin of the private folder with
// usr/share/velt-report beside it, its folder not writable, the user's home
// in home/. `adjust` changes the environment before the decision.
[[maybe_unused]] FilePlaces InstalledPlaces(const fs::path& dir,
                                            const std::function<void(PlaceEnvironment&)>& adjust = {})
{
    // Lays out the private folder, with the program in usr/bin and usr/share/velt-report beside
    // it, so that the place decision sees an installed copy.
    fs::create_directories(dir / "usr" / "bin");
    fs::create_directories(dir / "usr" / "share" / "velt-report");
    PlaceEnvironment env;
    env.programPath = (dir / "usr" / "bin" / "velt-report").string();
    env.home = (dir / "home").string();
    // Every path counts as unwritable, so nothing is placed next to the program. The optional
    // `adjust` hook runs after this, and an empty hook is skipped.
    env.writable = [](const std::string&) { return false; };
    if (adjust)
        adjust(env);
    return DecidePlaces(env);
}

TEST(InstalledCopy, StartAndRunKeepTheFilesInTheUsersFolders)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Linux layout of an installed copy, and another user by fork/setuid";
#else
    FormFixture f([](const fs::path& dir) { return InstalledPlaces(dir); });
    const fs::path share = f.dir / "usr" / "share" / "velt-report";
    fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                  share / "VELT_Report.xltx");
    const fs::path sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, Scheduler());
    // The default folder points at the sample tables, so start finds them without any settings
    // file.
    f.form->defaultBasePath = sched.string();
    RecordingSink sink;
    f.form->sink = &sink;
    f.start();
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    EXPECT_TRUE(f.messages.warnings.empty());

    const fs::path data = f.dir / "home" / ".local" / "share" / "velt-report";
    const fs::path config = f.dir / "home" / ".config" / "velt-report";
    // The association table goes under the user's data folder, home/.local/share/velt-report, and
    // is created at start as SQLite.
    EXPECT_EQ(f.form->AccBasePath, (data / "velt-report.db").string());
    EXPECT_EQ(ProbeAccFile(f.form->AccBasePath), AccFileKind::Sqlite);
    EXPECT_FALSE(fs::exists(config)); // reading never writes
    // With no template of the user's own, the one in the shared folder is used.
    EXPECT_EQ(f.form->Places().templateFile, (share / "VELT_Report.xltx").string());

    ApplyAccChanges(f.form->AccBasePath, {{"Alpha", 0}, {"Beta", 1}});
    f.form->ReadBase_Acc();
    f.RXCategory.setChecked(0, true);
    f.RXCategory.setChecked(1, true);
    EXPECT_TRUE(f.form->RunEvent([&] { f.form->SBExecClick(); }));
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    EXPECT_EQ(sink.shown, 1);
    // The first save puts the settings into the user's config folder.
    EXPECT_EQ(f.settings(), (config / "velt-report.ini").string());
    EXPECT_EQ(f.readSettings(),
              "[Setting]\nBasepath=" + sched.string() + "\nShape=VELT_Report.xltx\nCategories=10,20\n");
    // The config folder made by the save carries owner-only permissions.
    EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms::owner_all);
    // Nothing was made next to the program.
    EXPECT_TRUE(fs::is_empty(f.dir / "usr" / "bin"));
#endif
}

TEST(InstalledCopy, TheUsersTemplateIsTheOneFilled)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Linux layout of an installed copy, and another user by fork/setuid";
#else
    FormFixture f([](const fs::path& dir) { return InstalledPlaces(dir); });
    fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                  f.dir / "usr" / "share" / "velt-report" / "VELT_Report.xltx");
    // A template in the user's data folder is preferred to the shared one. Because this one is not
    // a workbook, the run must fail and name this path.
    const fs::path mine = f.dir / "home" / ".local" / "share" / "velt-report" / "VELT_Report.xltx";
    fs::create_directories(mine.parent_path());
    testing::WriteBytes(mine, "not a workbook");
    const fs::path sched = f.dir / "sched";
    testing::WriteSchedulerFolder(sched, Scheduler());
    f.form->defaultBasePath = sched.string();
    RecordingSink sink;
    f.form->sink = &sink;
    f.start();
    f.RXCategory.setChecked(0, true);
    ApplyAccChanges(f.form->AccBasePath, {{"Alpha", 0}});
    f.form->ReadBase_Acc();

    EXPECT_FALSE(f.form->RunEvent([&] { f.form->SBExecClick(); }));
    ASSERT_EQ(f.messages.errors.size(), 1u);
    EXPECT_EQ(f.messages.errors[0].find("Не удалось заполнить отчет по шаблону " + mine.string()), 0u)
        << f.messages.errors[0];
    EXPECT_EQ(sink.shown, 0);
#endif
}

TEST(InstalledCopy, FilesNextToTheProgramAreToldAndLeftAlone)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Linux layout of an installed copy, and another user by fork/setuid";
#else
    const std::string oldSettings = "[Setting]\nBasepath=/elsewhere\n";
    // Old settings and an old association table are placed next to the program before the fixture
    // decides places, so the decision sees both.
    FormFixture f([&](const fs::path& dir) {
        fs::create_directories(dir / "usr" / "bin");
        testing::WriteBytes(dir / "usr" / "bin" / "velt-report.ini", oldSettings);
        CreateAccTable((dir / "usr" / "bin" / "velt-report.db").string());
        return InstalledPlaces(dir);
    });
    f.start();
    const FilePlaces& places = f.form->places();
    // Both files are reported as unused, one warning each, in the order of places.unused, with the
    // settings file first.
    ASSERT_EQ(places.unused.size(), 2u);
    ASSERT_EQ(f.messages.warnings,
              (Texts{UnusedFileTextRu(places.unused[0]), UnusedFileTextRu(places.unused[1])}));
    EXPECT_EQ(
        f.messages.warnings[0].find("Файл настроек " + (f.dir / "usr" / "bin" / "velt-report.ini").string()),
        0u);
    // The old settings are not read: the folder box holds the default home folder.
    EXPECT_EQ(f.DEPgPath.value, (f.dir / "home").string()); // the default, not /elsewhere
    f.form->RunEvent([&] { f.form->WriteSetting(); });
    // Saving writes to the user's config folder and leaves the old file byte for byte.
    EXPECT_EQ(testing::ReadBytes(f.dir / "usr" / "bin" / "velt-report.ini"), oldSettings);
    EXPECT_TRUE(fs::exists(f.dir / "home" / ".config" / "velt-report" / "velt-report.ini"));
#endif
}

TEST(InstalledCopy, AnAssociationFolderThatCannotBeMadeEndsTheStartSayingWhy)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Linux layout of an installed copy, and another user by fork/setuid";
#else
    FormFixture f([](const fs::path& dir) {
        // A plain file stands where the data folder should be. Making the association folder under
        // it therefore fails, because part of its path is not a folder.
        testing::WriteBytes(dir / "data", "a file where the data folder should be");
        return InstalledPlaces(dir,
                               [&](PlaceEnvironment& env) { env.xdgDataHome = (dir / "data").string(); });
    });
    f.start();
    ASSERT_EQ(f.messages.errors.size(), 1u);
    const std::string table = (f.dir / "data" / "velt-report" / "velt-report.db").string();
    // The start error nests the causes: the table path, then the folder that could not be made,
    // then the system's reason, each in its own parentheses.
    EXPECT_EQ(f.messages.errors[0].find("Не могу создать базу ассоциации: " + table +
                                        " (Не удалось создать папку таблицы ассоциаций " +
                                        (f.dir / "data" / "velt-report").string() + " (" +
                                        (f.dir / "data" / "velt-report").string() +
                                        ": часть пути не является папкой))"),
              0u)
        << f.messages.errors[0];
    EXPECT_TRUE(f.application.endRequested);
#endif
}

// The IDs returned follow the order of the list, not the order of the ticks. An index that is
// ticked but has no category entry throws.
TEST(TickedCategoryIDs, KeysOfTheTickedItemsInListOrder)
{
    testing::FakeCheckList list;
    std::vector<TCategoryEntry> categories(4);
    for (std::int32_t i = 0; i < 4; ++i) {
        // The IDs are 40, 30, 20 and 10 for items 0 to 3. Ticking 3 and then 1 still gives 30
        // first, then 10.
        categories[static_cast<std::size_t>(i)].CategoryID = 40 - 10 * i;
        list.add("c");
    }
    list.setChecked(3, true);
    list.setChecked(1, true);
    EXPECT_EQ(TickedCategoryIDs(list, categories), (std::vector<std::int32_t>{30, 10}));
    categories.pop_back(); // the ticked last item has no category
    EXPECT_THROW(TickedCategoryIDs(list, categories), Error);
    // Unticking the item that has no category leaves only item 1, so only its ID 30 comes back and
    // nothing throws.
    list.setChecked(3, false);
    EXPECT_EQ(TickedCategoryIDs(list, categories), (std::vector<std::int32_t>{30}));
}

} // namespace
} // namespace velt
