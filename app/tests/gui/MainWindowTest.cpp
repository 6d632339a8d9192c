// The real Qt main window under the offscreen platform: start-up, a drop
// between the performer lists, and the size rules.
#include "app/core/FormRules.h"
#include "app/core/PathSettler.h"
#include "app/core/WindowMessages.h"
#include "app/gui/GuiMain.h"
#include "app/gui/TForm_VELT_Report.h"
#include "app/gui/TempWorkbookSink.h"
#include "app/gui/widgets/APHeadLabel.h"
#include "classify/AssociationStore.h"
#include "excel/Workbook.h"
#include "support/Error.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/LeftOutStation.h"
#include "tests/support/SchedulerFolder.h"
#include "tests/support/SpreadsheetTools.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace velt::gui {
namespace {

namespace fs = std::filesystem;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own globals are gone by the time static objects
    // would be, and tearing it down then crashes.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct WindowFixture {
    testing::TempFolder folder;
    const fs::path dir = folder.path();
    testing::FakeMessages messages;
    std::unique_ptr<TForm_VELT_Report> window;

    WindowFixture()
    {
        App();
        testing::SchedulerData d;
        d.categories = {{2, "Rock"}, {1, "Pop"}};
        d.songs = {{1, "S1", "Alpha", 3, 0},
                   {2, "S2", "Beta", 3, 0},
                   {3, "S3", "Gamma", 3, 0},
                   {4, "S4", "Delta", 3, 0}};
        testing::WriteSchedulerFolder(dir / "sched", d);
        std::ofstream(dir / "velt-report.ini") << "[Setting]\nBasepath=" << (dir / "sched").string() << "\n";
        remake();
    }
    // A new window over the settings file as it is now.
    void remake()
    {
        window.reset();
        window = std::make_unique<TForm_VELT_Report>(QString::fromStdString((dir / "velt-report").string()),
                                                     &messages);
        window->logic().today = [] { return DateSerial(2025, 1, 15); };
        window->logic().monthNames = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                      "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    }
    template <class T> T* child(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QStringList texts(const char* list) const
    {
        QStringList r;
        auto* lb = child<QListWidget>(list);
        for (int i = 0; i < lb->count(); ++i)
            r << lb->item(i)->text();
        return r;
    }
    // Types a folder into the folder box and presses Enter.
    void enterFolder(const fs::path& folder) const
    {
        auto* edit = child<QLineEdit>("DEPgPathEdit");
        edit->setText(QString::fromStdString(folder.string()));
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void startAndShow()
    {
        ASSERT_TRUE(window->FormCreate());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

// Sends a drag enter, a move and a drop to a list, as the drag machinery does.
bool DropOn(QListWidget* target)
{
    QMimeData mime;
    mime.setData(PerformerList::kMimeType, "x");
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target->viewport(), &drop);
    return drop.isAccepted();
}

TEST(MainWindow, StartUpFillsTheControls)
{
    WindowFixture f;
    f.startAndShow();
    EXPECT_TRUE(f.messages.errors.empty());
    EXPECT_EQ(f.window->windowTitle(), QStringLiteral("Отчет в ВЕЛТ"));
    for (const char* name :
         {"GroupBox4",    "Panel1", "DEPgPath",  "FEXlt",      "GroupBox7", "CBMonth",   "RXYear",
          "APHeadLabel1", "SBExec", "GroupBox6", "RXCategory", "Splitter1", "GBArtists", "GB_0",
          "GB_1",         "GB_2",   "LB_0",      "LB_1",       "LB_2",      "Label1",    "Label2"})
        EXPECT_NE(f.child<QWidget>(name), nullptr) << name;
    // The designed caption with the list's count: whole, or whole in the
    // tool tip when the box is too narrow for it.
    const QString caption = QStringLiteral("Неопределенное (пропустить) — 4");
    auto* gb0 = f.child<QGroupBox>("GB_0");
    EXPECT_TRUE(gb0->title() == caption || gb0->toolTip() == caption) << gb0->title().toStdString();
    EXPECT_EQ(f.child<QGroupBox>("GB_1")->title(), QStringLiteral("Отечественное — 0"));
    EXPECT_EQ(f.child<QGroupBox>("GroupBox6")->title(), QStringLiteral("Категории, включаемые в отчет "));
    EXPECT_EQ(f.child<QToolButton>("SBExec")->text(), QStringLiteral("Сформировать отчет"));
    EXPECT_EQ(f.child<QToolButton>("SBExec")->focusPolicy(), Qt::NoFocus);

    EXPECT_EQ(f.child<QComboBox>("CBMonth")->currentText(), QStringLiteral("Декабрь"));
    EXPECT_EQ(f.child<QSpinBox>("RXYear")->value(), 2024);
    EXPECT_EQ(f.child<QLineEdit>("DEPgPathEdit")->text().toStdString(), (f.dir / "sched").string());
    EXPECT_EQ(f.child<QLineEdit>("FEXltEdit")->text(), QStringLiteral("VELT_Report.xltx"));
    EXPECT_TRUE(f.child<QToolButton>("SBExec")->isEnabled());
    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Alpha", "Beta", "Delta", "Gamma"}));
    auto* cats = f.child<QListWidget>("RXCategory");
    ASSERT_EQ(cats->count(), 2);
    EXPECT_EQ(cats->item(0)->text(), "Pop");
    EXPECT_EQ(cats->item(0)->checkState(), Qt::Unchecked);

    // A folder without tables: the button is disabled, the lists and the
    // categories are emptied, and the line by the folder's caption says why.
    auto* note = f.child<QLabel>("LFolderNote");
    EXPECT_TRUE(note->isHidden());
    f.enterFolder(f.dir);
    EXPECT_FALSE(f.child<QToolButton>("SBExec")->isEnabled());
    EXPECT_EQ(cats->count(), 0);
    EXPECT_TRUE(f.texts("LB_0").isEmpty());
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->toolTip(), QStringLiteral("В папке нет Song.DB, Category.DB и SongHistory.DB"));
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("В папке нет Song.DB"))) << note->text().toStdString();
    EXPECT_TRUE(f.messages.errors.empty());
    f.enterFolder(f.dir / "sched");
    EXPECT_TRUE(note->isHidden());
    EXPECT_EQ(f.texts("LB_0").size(), 4);

    if (const char* shot = std::getenv("VELT_SCREENSHOT")) {
        f.enterFolder(f.dir / "sched");
        f.child<QListWidget>("RXCategory")->item(1)->setCheckState(Qt::Checked);
        f.window->grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST(MainWindow, DropMovesTheSelectionAndFollowsTheAcceptanceRule)
{
    WindowFixture f;
    f.startAndShow();
    auto* lb0 = f.child<PerformerList>("LB_0");
    auto* lb1 = f.child<PerformerList>("LB_1");
    auto* lb2 = f.child<PerformerList>("LB_2");
    lb0->item(1)->setSelected(true); // Beta
    lb0->item(3)->setSelected(true); // Gamma

    // No drag in progress: nothing is accepted.
    EXPECT_FALSE(DropOn(lb2));

    f.window->listStartDrag(0);
    EXPECT_FALSE(DropOn(lb0)); // its own list
    EXPECT_TRUE(DropOn(lb2));
    EXPECT_EQ(f.window->logic().DragSource, 0); // the drop came first
    f.window->listEndDrag();
    EXPECT_EQ(f.window->logic().DragSource, -1);

    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Alpha", "Delta"}));
    EXPECT_TRUE(lb0->selectedItems().isEmpty()); // a replaced text is unselected
    EXPECT_EQ(f.texts("LB_2"), (QStringList{"Beta", "Gamma"}));
    const auto stored = LoadAccTable(f.window->logic().AccBasePath);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].FName.str(), "Beta");
    EXPECT_EQ(stored[0].FValue, 1);

    // From the foreign list to the domestic one: the rows are edited.
    lb2->item(0)->setSelected(true);
    f.window->listStartDrag(2);
    EXPECT_TRUE(DropOn(lb1));
    f.window->listEndDrag();
    EXPECT_EQ(f.texts("LB_1"), (QStringList{"Beta"}));
    EXPECT_EQ(f.texts("LB_2"), (QStringList{"Gamma"}));
    EXPECT_EQ(LoadAccTable(f.window->logic().AccBasePath).size(), 2u);
    EXPECT_TRUE(f.messages.errors.empty());
}

// The settings area shows every control of its left panel whole at the
// designed height of 201, with their designed places and sizes.
TEST(MainWindow, SettingsPanelShowsItsControlsWhole)
{
    WindowFixture f;
    f.startAndShow();
    auto* panel = f.child<QWidget>("Panel1");
    ASSERT_EQ(f.child<QGroupBox>("GroupBox4")->height(), 201);
    struct Place {
        const char* name;
        QRect rect;
    };
    const Place places[] = {
        {"DEPgPath", {9, 72, 420, 21}},   {"FEXlt", {9, 112, 420, 21}},
        {"GroupBox7", {2, 134, 193, 49}}, {"APHeadLabel1", {204, 146, 225, 33}},
        {"SBExec", {204, 146, 225, 33}},  {"SBPlays", {204, 94, 225, 17}},
    };
    for (const auto& p : places) {
        auto* w = f.child<QWidget>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        EXPECT_EQ(w->geometry(), p.rect) << p.name;
        EXPECT_TRUE(panel->rect().contains(w->geometry()))
            << p.name << " is cut off by the panel of height " << panel->height();
    }
    for (const char* label : {"Label1", "Label2"})
        EXPECT_TRUE(panel->rect().contains(f.child<QWidget>(label)->geometry())) << label;
}

// The gradient behind the report button, as the window itself builds it:
// white at the top to silver at the bottom, and a size that no re-size
// trigger may change.
TEST(MainWindow, ReportButtonGradientIsTheWindowsOwnWhiteToSilver)
{
    WindowFixture f;
    f.startAndShow();
    auto* label = f.window->findChild<TAPHeadLabel*>(QStringLiteral("APHeadLabel1"));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->AutoBounds());
    EXPECT_EQ(label->Gradient().StartColor(), clWhite);
    EXPECT_EQ(label->Gradient().EndColor(), clSilver);
    EXPECT_EQ(label->Gradient().Style(), gsTop);

    auto rows = [label] {
        QImage img(label->size(), QImage::Format_RGB32);
        img.fill(qRgb(1, 2, 3));
        label->render(&img);
        return img;
    };
    const QImage img = rows();
    ASSERT_EQ(img.size(), QSize(225, 33));
    for (int x : {0, 112, 224}) {
        EXPECT_EQ(img.pixel(x, 0), qRgb(255, 255, 255)) << x;
        EXPECT_EQ(img.pixel(x, 1), qRgb(253, 253, 253)) << x; // strip 2 paints nothing
        EXPECT_EQ(img.pixel(x, 32), qRgb(192, 192, 192)) << x;
    }
    // Under the see-through button the window shows the same rows.
    const QImage shot = f.window->grab().toImage();
    const QPoint at = label->mapTo(f.window.get(), QPoint(0, 0));
    EXPECT_EQ(shot.pixel(at + QPoint(2, 1)), qRgb(253, 253, 253));
    EXPECT_EQ(shot.pixel(at + QPoint(2, 32)), qRgb(192, 192, 192));

    // Caption changes are re-size triggers of the label; it keeps its place.
    label->SubCaption().SetCaption(QString());
    label->SetCaption(QStringLiteral("x"));
    label->SetCaption(QString());
    QApplication::processEvents();
    EXPECT_EQ(label->geometry(), QRect(204, 146, 225, 33));
    EXPECT_EQ(rows().pixel(10, 32), qRgb(192, 192, 192));
}

TEST(MainWindow, SizeRules)
{
    WindowFixture f;
    f.startAndShow();
    auto* w = f.window.get();
    auto* gb4 = f.child<QGroupBox>("GroupBox4");
    EXPECT_EQ(gb4->height(), 201);

    w->resize(600, 690);
    QApplication::processEvents();
    EXPECT_GT(w->frameGeometry().width(), 600);
    w->resize(700, 500);
    QApplication::processEvents();
    EXPECT_GT(w->frameGeometry().height(), 500);
    w->resize(700, 640);
    QApplication::processEvents();
    EXPECT_EQ(w->size(), QSize(700, 640));

    // Width rule of the outer performer groups.
    const int third = f.child<QGroupBox>("GBArtists")->width() / 3;
    EXPECT_EQ(f.child<QGroupBox>("GB_0")->width(), third);
    EXPECT_EQ(f.child<QGroupBox>("GB_2")->width(), third);

    // Splitter: 200 is refused, 201 taken, client height - 24 refused.
    EXPECT_FALSE(w->trySplitterMove(200));
    EXPECT_EQ(gb4->height(), 201);
    EXPECT_TRUE(w->trySplitterMove(300));
    EXPECT_EQ(gb4->height(), 300);
    EXPECT_EQ(w->splitterTop(), 300);
    EXPECT_FALSE(w->trySplitterMove(w->height() - 24));
    EXPECT_TRUE(w->trySplitterMove(w->height() - 25));
    EXPECT_EQ(gb4->height(), w->height() - 25);
    // The window can now not be made so low that the splitter leaves it.
    w->resize(700, 560);
    QApplication::processEvents();
    EXPECT_LT(w->splitterTop(), w->frameGeometry().height() - 24);
}

// Records the state of the inputs while the output runs inside the report.
class InputsDuringRun final : public excel::IWorkbookSink {
  public:
    QWidget* button = nullptr;
    QWidget* folder = nullptr;
    QWidget* categories = nullptr;
    std::vector<bool> enabled;
    QWidget* focus = nullptr; // the window's focus control
    void show(excel::Workbook&) override
    {
        enabled = {button->isEnabled(), folder->isEnabled(), categories->isEnabled()};
        focus = button->window()->focusWidget();
    }
};

TEST(MainWindow, ReportButtonRunsTheReportWithTheInputsLocked)
{
    WindowFixture f;
    fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                  f.dir / "VELT_Report.xltx");
    f.startAndShow();
    InputsDuringRun sink;
    sink.button = f.child<QWidget>("SBExec");
    sink.folder = f.child<QWidget>("DEPgPath");
    sink.categories = f.child<QWidget>("RXCategory");
    f.window->setWorkbookSink(&sink);
    f.child<QListWidget>("RXCategory")->item(0)->setCheckState(Qt::Checked);

    QTest::mouseClick(f.child<QToolButton>("SBExec"), Qt::LeftButton);
    EXPECT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    EXPECT_EQ(sink.enabled, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(sink.button->isEnabled());
    EXPECT_TRUE(sink.folder->isEnabled());
    EXPECT_TRUE(sink.categories->isEnabled());
    const std::string text = testing::ReadBytes(f.dir / "velt-report.ini");
    EXPECT_NE(text.find("Shape=VELT_Report.xltx"), std::string::npos) << text;
}

// The run disables the folder box and the category list; afterwards the
// focus is back where it was, whatever the run's end, and the template box
// has not been handed the focus with its text selected.
TEST(MainWindow, FocusReturnsAfterARun)
{
    enum class End { Done, Warning, TableError };
    struct Case {
        const char* focus; // the control that has the focus before the click
        End end;
    };
    const Case cases[] = {
        {"RXCategory", End::Done},    {"DEPgPathEdit", End::Done},     {"RXCategory", End::Warning},
        {"LB_1", End::Warning},       {"RXCategory", End::TableError}, {"DEPgPathEdit", End::TableError},
        {"CBMonth", End::TableError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.focus) + ", end " + std::to_string(static_cast<int>(c.end)));
        WindowFixture f;
        fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                      f.dir / "VELT_Report.xltx");
        f.startAndShow();
        f.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
        InputsDuringRun sink;
        sink.button = f.child<QWidget>("SBExec");
        sink.folder = f.child<QWidget>("DEPgPath");
        sink.categories = f.child<QWidget>("RXCategory");
        f.window->setWorkbookSink(&sink);
        if (c.end != End::Warning)
            f.child<QListWidget>("RXCategory")->item(0)->setCheckState(Qt::Checked);
        if (c.end == End::TableError)
            std::ofstream(f.dir / "sched" / "SongHistory.DB", std::ios::binary | std::ios::trunc)
                << "damaged";

        auto* target = f.child<QWidget>(c.focus);
        target->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(target->hasFocus());
        QTest::mouseClick(f.child<QToolButton>("SBExec"), Qt::LeftButton);
        QApplication::processEvents();

        EXPECT_EQ(sink.enabled.size(), c.end == End::Done ? 3u : 0u);
        if (c.end == End::Done) {
            EXPECT_NE(sink.focus, f.child<QWidget>("FEXltEdit")); // not even during the run
        }
        EXPECT_EQ(f.messages.warnings.size(), c.end == End::Warning ? 1u : 0u);
        EXPECT_EQ(f.messages.errors.size(), c.end == End::TableError ? 1u : 0u);
        QWidget* now = QApplication::focusWidget();
        EXPECT_EQ(now, target) << "the focus is on " << (now ? now->objectName().toStdString() : "nothing");
        EXPECT_FALSE(f.child<QLineEdit>("FEXltEdit")->hasSelectedText());
    }
}

// Records, when the workbook is handed over, whether the summary of the run
// was already showing (it must not stand before the workbook).
class SummaryAtHandOver final : public excel::IWorkbookSink {
  public:
    QWidget* summary = nullptr;
    std::vector<bool> summaryShown;
    void show(excel::Workbook&) override { summaryShown.push_back(summary->isVisible()); }
};

// The hand-worked station from the report button: the quarters and the year
// after the months, the few words after the run, and the left-out
// performers in a window of their own that finds them in the lists.
TEST(MainWindow, RunSummaryAndTheLeftOutPerformers)
{
    WindowFixture f;
    fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                  f.dir / "VELT_Report.xltx");
    testing::WriteSchedulerFolder(f.dir / "sched", testing::LeftOutStation());
    CreateAccTable((f.dir / "velt-report.db").string());
    ApplyAccChanges((f.dir / "velt-report.db").string(), {{Utf8ToCp1251("Кино"), 0}, {"Michael Jackson", 1}});
    f.startAndShow();
    auto* month = f.child<QComboBox>("CBMonth");
    ASSERT_EQ(month->count(), 17);
    EXPECT_EQ(month->itemText(11), QStringLiteral("Декабрь"));
    EXPECT_EQ(month->itemText(12), QStringLiteral("I квартал"));
    EXPECT_EQ(month->itemText(15), QStringLiteral("IV квартал"));
    EXPECT_EQ(month->itemText(16), QStringLiteral("Год"));
    EXPECT_EQ(month->currentIndex(), 11); // December, for a start on 15 January

    auto* summary = f.child<QLabel>("LSummary");
    ASSERT_NE(summary, nullptr);
    EXPECT_FALSE(summary->isVisible());
    // It sits in the panel above the folder box's caption, which keeps its place.
    EXPECT_LE(summary->geometry().bottom(), f.child<QWidget>("Label1")->geometry().top());
    EXPECT_EQ(f.child<QWidget>("Label1")->pos(), QPoint(8, 56));

    SummaryAtHandOver sink;
    sink.summary = summary;
    f.window->setWorkbookSink(&sink);
    auto* cats = f.child<QListWidget>("RXCategory"); // Джинглы, Поп, Рок
    cats->item(1)->setCheckState(Qt::Checked);
    cats->item(2)->setCheckState(Qt::Checked);
    month->setCurrentIndex(2);
    f.child<QSpinBox>("RXYear")->setValue(2025);
    QTest::mouseClick(f.child<QToolButton>("SBExec"), Qt::LeftButton);
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    EXPECT_EQ(sink.summaryShown, std::vector<bool>{false});
    EXPECT_TRUE(summary->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(f.messages.infos.empty());
    EXPECT_TRUE(f.messages.warnings.empty());
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral(
        "Учтено исполнений: отечественных 3, зарубежных 2. Пропущено: 11 исполнений 4 неклассифицированных "
        "исполнителей; 6 исполнений песен, которых нет в каталоге.")))
        << summary->text().toStdString();
    EXPECT_TRUE(summary->text().contains(QStringLiteral("<a href=\"skipped\">")))
        << summary->text().toStdString();

    emit summary->linkActivated(QStringLiteral("skipped"));
    SkippedPerformersDialog* dialog = f.window->skippedPerformers();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    QTableWidget* table = dialog->table();
    ASSERT_EQ(table->rowCount(), 4);
    const QStringList names = {"Station", "Garage Band", "Ghost", QStringLiteral("Гость")};
    const QStringList plays = {"5", "2", "2", "2"};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(table->item(r, 0)->text(), names[r]) << r;
        EXPECT_EQ(table->item(r, 1)->text(), plays[r]) << r;
    }
    // Selecting one finds it in the undefined list, alone selected there.
    auto* lb0 = f.child<QListWidget>("LB_0");
    lb0->item(0)->setSelected(true);
    table->selectRow(3);
    ASSERT_EQ(lb0->selectedItems().size(), 1);
    EXPECT_EQ(lb0->selectedItems().front()->text(), QStringLiteral("Гость"));
    EXPECT_EQ(lb0->currentItem()->text(), QStringLiteral("Гость"));
    EXPECT_TRUE(dialog->status()->text().contains(QStringLiteral("выбран")))
        << dialog->status()->text().toStdString();

    // The main window still takes its events: the performer is dragged to
    // the domestic list, and the next run counts it there.
    f.window->listStartDrag(0);
    EXPECT_TRUE(DropOn(f.child<QListWidget>("LB_1")));
    f.window->listEndDrag();
    QTest::mouseClick(f.child<QToolButton>("SBExec"), Qt::LeftButton);
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral(
        "Учтено исполнений: отечественных 5, зарубежных 2. Пропущено: 9 исполнений 3 неклассифицированных")))
        << summary->text().toStdString();
    EXPECT_EQ(table->rowCount(), 3); // the open list follows the run
    table->selectRow(0);
    EXPECT_EQ(lb0->selectedItems().front()->text(), QStringLiteral("Station"));

    // In another scheduler folder the lists no longer hold the performer:
    // the list says so.
    testing::SchedulerData other;
    other.categories = {{1, "Pop"}};
    other.songs = {{1, "S1", "Alpha", 3, 0}};
    testing::WriteSchedulerFolder(f.dir / "other", other);
    f.enterFolder(f.dir / "other");
    ASSERT_EQ(f.texts("LB_0"), QStringList{"Alpha"});
    table->selectRow(1);
    EXPECT_TRUE(dialog->status()->text().contains(QStringLiteral("Garage Band: нет в списках")))
        << dialog->status()->text().toStdString();

    // A run that fails takes the summary away.
    f.enterFolder(f.dir / "sched");
    f.child<QListWidget>("RXCategory")->item(1)->setCheckState(Qt::Checked);
    fs::remove(f.dir / "sched" / "SongHistory.DB");
    QTest::mouseClick(f.child<QToolButton>("SBExec"), Qt::LeftButton);
    EXPECT_EQ(f.messages.errors.size(), 1u);
    EXPECT_FALSE(summary->isVisible());
}

// A sink that takes the workbook and does nothing with it.
class DiscardingSink final : public excel::IWorkbookSink {
  public:
    void show(excel::Workbook&) override {}
};

// The shipped template with its cell formats cut to the first ten, so that
// the cells of its first sheet use formats past the styles' table.
std::string TemplateWithCellFormatsCut()
{
    testing::ZipEntryList entries = testing::TemplateEntries();
    std::string& styles = testing::EntryBytes(entries, "xl/styles.xml");
    const auto open = styles.find("<cellXfs");
    const auto close = styles.find("</cellXfs>");
    std::size_t at = styles.find('>', open) + 1;
    for (int i = 0; i < 10; ++i) {
        const auto next = styles.find("<xf ", at + 1);
        at = next < close ? next : close;
    }
    styles.erase(at, close - at);
    return testing::MakeZip(entries);
}

// One error of each kind a report run can meet, as the window's box shows
// it: a Russian sentence naming the file, then the error's own text, in
// Russian too, naming it again. The play log missing, a save where no file
// can be made (a file stands in place of the folder, which stops root as
// well as anyone), a settings file that is a folder, a template whose cells
// use formats past its styles.
TEST(MainWindow, ARunsErrorsReadInRussianAndNameTheirFile)
{
    enum class Fault { NoPlayLog, NoFolderToSaveIn, SettingsFileIsAFolder, CellFormatsPastTheStyles };
    for (const Fault fault : {Fault::NoPlayLog, Fault::NoFolderToSaveIn, Fault::SettingsFileIsAFolder,
                              Fault::CellFormatsPastTheStyles}) {
        SCOPED_TRACE(static_cast<int>(fault));
        WindowFixture f;
        const fs::path tpl = f.dir / "VELT_Report.xltx";
        fs::copy_file(testing::ReportTemplate(), tpl);
        f.startAndShow();
        DiscardingSink discard;
        testing::FakeMessages sinkMessages;
        TempWorkbookSink save([] { return std::string("Март 2025"); }, sinkMessages);
        save.open = [](const QString&, const TempWorkbookSink::OpenDone& done) { done({}); };
        f.window->setWorkbookSink(&discard);
        f.child<QListWidget>("RXCategory")->item(0)->setCheckState(Qt::Checked);

        std::string shown;               // the whole text expected, or
        std::vector<std::string> pieces; // pieces of it, in order
        switch (fault) {
        case Fault::NoPlayLog: {
            const std::string log = (f.dir / "sched" / "SongHistory.DB").string();
            fs::remove(log);
            shown = "Не удалось прочитать таблицу планировщика " + log + ": файл не найден.\n(" + log +
                    ": журнал эфира не найден)";
            break;
        }
        case Fault::NoFolderToSaveIn: {
            testing::WriteBytes(f.dir / "out", "a file, not a folder");
            save.folder = QString::fromStdString((f.dir / "out").string());
            f.window->setWorkbookSink(&save);
            const std::string file = (f.dir / "out" / "Отчет ВЕЛТ за Март 2025.xlsx").string();
            shown = "Не удалось сохранить отчет в файл " + file +
                    ": файл или его папка недоступны для записи.\n(" + file +
                    ": не удается создать файл (часть пути не является папкой))";
            break;
        }
        case Fault::SettingsFileIsAFolder: {
            const fs::path ini = f.dir / "velt-report.ini";
            fs::remove(ini);
            fs::create_directory(ini);
            shown = "Не удалось сохранить настройки в файл " + ini.string() +
                    ": файл или его папка недоступны для записи.\n(Не удалось записать в файл " +
                    ini.string() + " (на месте файла находится папка))";
            break;
        }
        case Fault::CellFormatsPastTheStyles:
            testing::WriteBytes(tpl, TemplateWithCellFormatsCut());
            pieces = {"Не удалось заполнить отчет по шаблону " + tpl.string() +
                          ": шаблон поврежден или не подходит для отчета.\n(",
                      tpl.string() + ": xl/worksheets/sheet1.xml: ячейка ", " использует формат ячеек ",
                      ", а в стилях их всего 10 (от 0 до 9))"};
            break;
        }

        QTest::mouseClick(f.child<QToolButton>("SBExec"), Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(f.messages.errors.size(), 1u);
        const std::string& text = f.messages.errors.front();
        if (!shown.empty()) {
            EXPECT_EQ(text, shown);
        }
        std::size_t at = 0;
        for (const std::string& piece : pieces) {
            at = text.find(piece, at);
            ASSERT_NE(at, std::string::npos) << "no \"" << piece << "\" in order in:\n" << text;
        }
        // The detail is the Russian text: no English sentence is left in it.
        EXPECT_EQ(text.find(" the "), std::string::npos) << text;
    }
}

// The window's workbook file follows the period chosen, a quarter or the
// year as well as a month.
TEST(MainWindow, SavedFileIsNamedAfterThePeriod)
{
    WindowFixture f;
    fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                  f.dir / "VELT_Report.xltx");
    f.startAndShow();
    testing::FakeMessages messages;
    TempWorkbookSink sink([&f] { return f.window->logic().RunPeriodText(); }, messages);
    sink.folder = QString::fromStdString((f.dir / "out").string());
    fs::create_directories(f.dir / "out");
    sink.open = [](const QString&, const TempWorkbookSink::OpenDone& done) { done({}); };
    f.window->setWorkbookSink(&sink);
    f.child<QListWidget>("RXCategory")->item(0)->setCheckState(Qt::Checked);
    f.child<QSpinBox>("RXYear")->setValue(2026);
    const std::pair<int, const char*> cases[] = {
        {2, "Отчет ВЕЛТ за Март 2026.xlsx"},
        {12, "Отчет ВЕЛТ за I квартал 2026.xlsx"},
        {15, "Отчет ВЕЛТ за IV квартал 2026.xlsx"},
        {16, "Отчет ВЕЛТ за 2026 год.xlsx"},
    };
    for (const auto& [index, name] : cases) {
        SCOPED_TRACE(name);
        f.child<QComboBox>("CBMonth")->setCurrentIndex(index);
        QTest::mouseClick(f.child<QToolButton>("SBExec"), Qt::LeftButton);
        ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
        EXPECT_EQ(fs::path(sink.lastPath.toStdString()).filename().string(), name);
    }
}

TEST(MainWindow, PlaysButtonSavesThePlayListWhereAskedAndOpensIt)
{
    WindowFixture f;
    testing::WriteSchedulerFolder(f.dir / "sched", testing::LeftOutStation());
    CreateAccTable((f.dir / "velt-report.db").string());
    ApplyAccChanges((f.dir / "velt-report.db").string(), {{Utf8ToCp1251("Кино"), 0}, {"Michael Jackson", 1}});
    f.startAndShow();
    auto* cats = f.child<QListWidget>("RXCategory"); // Джинглы, Поп, Рок
    cats->item(1)->setCheckState(Qt::Checked);
    cats->item(2)->setCheckState(Qt::Checked);
    f.child<QComboBox>("CBMonth")->setCurrentIndex(2);
    f.child<QSpinBox>("RXYear")->setValue(2025);
    std::vector<QString> offered, opened;
    QString answer;
    f.window->askPlaysPath = [&](const QString& path) {
        offered.push_back(path);
        return answer;
    };
    f.window->openWorkbook = [&](const QString& path) {
        opened.push_back(path);
        return true;
    };

    // Cancelled: nothing is written.
    QTest::mouseClick(f.child<QToolButton>("SBPlays"), Qt::LeftButton);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_TRUE(offered[0].endsWith(QStringLiteral("/Эфирная справка за Март 2025.xlsx")))
        << offered[0].toStdString();
    EXPECT_TRUE(opened.empty());

    // Saved where asked (".xlsx" added), opened, and offered there next time.
    answer = QString::fromStdString((f.dir / "air").string());
    QTest::mouseClick(f.child<QToolButton>("SBPlays"), Qt::LeftButton);
    ASSERT_TRUE(f.messages.errors.empty()) << f.messages.errors.front();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toStdString(), (f.dir / "air.xlsx").string());
    ASSERT_TRUE(fs::exists(f.dir / "air.xlsx"));
    const auto wb = excel::Workbook::FromTemplate(f.dir / "air.xlsx");
    EXPECT_EQ(wb->sheet(0).name, "Эфирная справка");
    // The title, the folder, the header and March's 22 plays from the ticked
    // categories: the 5 the report counts and the 17 it leaves out.
    EXPECT_EQ(wb->sheet(0).rows.size(), 25u);
    EXPECT_EQ(excel::CellText(wb->sheet(0), wb->strings(), 1, 1),
              "Эфирная справка за период с 01.03.2025 по 31.03.2025");
    // The whole name, which the dialog agreed to replace: replaced.
    answer = QString::fromStdString((f.dir / "air.xlsx").string());
    QTest::mouseClick(f.child<QToolButton>("SBPlays"), Qt::LeftButton);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[2].toStdString(), (f.dir / "Эфирная справка за Март 2025.xlsx").string());
    EXPECT_TRUE(f.messages.errors.empty());
    EXPECT_EQ(opened.size(), 2u);

    // A name whose ".xlsx" came after the dialog was never asked about: the
    // file there stays, and the error names it.
    std::ofstream(f.dir / "air.xlsx", std::ios::binary | std::ios::trunc) << "mine";
    answer = QString::fromStdString((f.dir / "air").string());
    QTest::mouseClick(f.child<QToolButton>("SBPlays"), Qt::LeftButton);
    ASSERT_EQ(f.messages.errors.size(), 1u);
    EXPECT_NE(f.messages.errors[0].find((f.dir / "air.xlsx").string()), std::string::npos)
        << f.messages.errors[0];
    std::ifstream kept(f.dir / "air.xlsx", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(f.messages.warnings.empty());
}

// --- Classifying at a station's scale ---------------------------------------------

// A station of the given performers (Windows-1251), one song each, some of
// them classified before the window starts.
void WriteStation(WindowFixture& f, const std::vector<std::string>& performers,
                  const std::vector<AccChange>& classified = {})
{
    testing::SchedulerData d;
    d.categories = {{2, "Rock"}, {1, "Pop"}};
    std::int32_t id = 1;
    for (const auto& p : performers)
        d.songs.push_back({id++, "Song", p, 3, 0});
    testing::WriteSchedulerFolder(f.dir / "sched", d);
    CreateAccTable((f.dir / "velt-report.db").string());
    ApplyAccChanges((f.dir / "velt-report.db").string(), classified);
}

TEST(MainWindow, TheSearchFiltersAllThreeListsAndEscapeClearsIt)
{
    WindowFixture f;
    WriteStation(f, {"Alpha", "Beta", "Gamma", "Delta", Utf8ToCp1251("Ёлка"), Utf8ToCp1251("Кино")},
                 {{"Beta", 1}, {Utf8ToCp1251("Кино"), 0}});
    f.startAndShow();
    auto* search = f.child<QLineEdit>("EDFilter");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Поиск исполнителя"));
    auto* area = f.child<QGroupBox>("GBArtists");
    EXPECT_TRUE(area->isAncestorOf(search));
    EXPECT_LT(search->mapTo(area, QPoint(0, search->height())).y(),
              f.child<QWidget>("GB_0")->mapTo(area, QPoint(0, 0)).y()); // above the lists
    EXPECT_EQ(f.child<QGroupBox>("GB_1")->title(), QStringLiteral("Отечественное — 1"));

    search->setFocus();
    QTest::keyClicks(search, "A");
    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Alpha", "Delta", "Gamma"}));
    EXPECT_EQ(f.texts("LB_1"), QStringList{});
    EXPECT_EQ(f.texts("LB_2"), QStringList{"Beta"});
    EXPECT_EQ(f.child<QGroupBox>("GB_1")->title(), QStringLiteral("Отечественное — 0 из 1"));
    EXPECT_EQ(f.child<QGroupBox>("GB_2")->title(), QStringLiteral("Зарубежное — 1 из 1"));
    QTest::keyClicks(search, "LP");
    EXPECT_EQ(f.texts("LB_0"), QStringList{"Alpha"});
    EXPECT_EQ(f.texts("LB_2"), QStringList{});

    search->clear();
    search->insert(QStringLiteral("ЁЛ")); // typed by an input method
    EXPECT_EQ(f.texts("LB_0"), QStringList{QStringLiteral("Ёлка")});
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(f.texts("LB_0").size(), 4);
    EXPECT_EQ(f.texts("LB_1"), QStringList{QStringLiteral("Кино")});

    // Ctrl+F from a list goes to the search.
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    f.child<QWidget>("LB_0")->setFocus();
    QTest::keyClick(f.child<QWidget>("LB_0"), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_TRUE(f.messages.errors.empty());
}

// The lists' own refresh under the search: items whose name stays keep
// their selection, rewritten ones lose it, and the view shows the new names.
TEST(MainWindow, TheSearchRefreshKeepsTheSelectionOfUnchangedItems)
{
    WindowFixture f;
    WriteStation(f, {"Alpha", "Delta", "Gamma", "Omega", "Zeta"});
    f.startAndShow();
    auto* lb0 = f.child<PerformerList>("LB_0");
    lb0->selectAll();
    auto* search = f.child<QLineEdit>("EDFilter");
    search->setText("a"); // Alpha, Delta, Gamma, Omega, Zeta: all stay
    EXPECT_EQ(lb0->selectedItems().size(), 5);
    search->setText("ta"); // Delta, Zeta: both rewritten
    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Delta", "Zeta"}));
    EXPECT_TRUE(lb0->selectedItems().isEmpty());
    lb0->item(1)->setSelected(true);
    search->setText("t"); // Delta, Zeta again: nothing rewritten
    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Delta", "Zeta"}));
    ASSERT_EQ(lb0->selectedItems().size(), 1);
    EXPECT_EQ(lb0->selectedItems().front()->text(), "Zeta");
    search->setText("");
    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Alpha", "Delta", "Gamma", "Omega", "Zeta"}));
    ASSERT_EQ(lb0->selectedItems().size(), 0); // Zeta moved from row 1 to row 4
    // The view asks the model again: the rows show what the items hold.
    for (int row = 0; row < lb0->count(); ++row)
        EXPECT_EQ(lb0->model()->index(row, 0).data().toString(), lb0->item(row)->text());
}

TEST(MainWindow, MenuAndShortcutsMoveTheSelectionAndUndoIt)
{
    WindowFixture f;
    f.startAndShow();
    f.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.window.get()));
    auto* lb0 = f.child<PerformerList>("LB_0");
    auto* lb2 = f.child<PerformerList>("LB_2");
    lb0->item(0)->setSelected(true); // Alpha
    lb0->item(3)->setSelected(true); // Gamma

    const std::unique_ptr<QMenu> menu(f.window->makeListMenu(0));
    struct Entry {
        QString text, keys;
        bool enabled;
    };
    const std::vector<Entry> expected = {
        {QStringLiteral("В неопределенные"), "Ctrl+0", false},
        {QStringLiteral("В отечественные"), "Ctrl+1", true},
        {QStringLiteral("В зарубежные"), "Ctrl+2", true},
        {QString(), QString(), true}, // the separator
        {QStringLiteral("Отменить перемещение"), "Ctrl+Z", false},
        {QStringLiteral("Повторить перемещение"), "Ctrl+Shift+Z", false},
    };
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i]->text(), expected[i].text);
        EXPECT_EQ(actions[i]->shortcut().toString(), expected[i].keys);
        EXPECT_EQ(actions[i]->isEnabled(), expected[i].enabled);
    }
    actions[1]->trigger(); // "В отечественные"
    menu->hide();
    EXPECT_EQ(f.texts("LB_1"), (QStringList{"Alpha", "Gamma"}));
    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Beta", "Delta"}));

    // The keys: Ctrl+2 moves the focused list's selection, Ctrl+Z undoes,
    // Ctrl+Shift+Z redoes.
    auto* lb1 = f.child<PerformerList>("LB_1");
    lb1->setFocus();
    lb1->item(1)->setSelected(true); // Gamma
    QTest::keyClick(lb1, Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(f.texts("LB_2"), QStringList{"Gamma"});
    lb0->setFocus();
    lb0->item(0)->setSelected(true);                      // Beta
    QTest::keyClick(lb0, Qt::Key_0, Qt::ControlModifier); // onto its own list: nothing
    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Beta", "Delta"}));
    QTest::keyClick(lb0, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.texts("LB_1"), (QStringList{"Alpha", "Gamma"}));
    EXPECT_EQ(f.texts("LB_2"), QStringList{});
    QTest::keyClick(lb0, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Alpha", "Beta", "Delta", "Gamma"}));
    EXPECT_TRUE(LoadAccTable(f.window->logic().AccBasePath).empty()); // the rows deleted again
    QTest::keyClick(lb0, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.texts("LB_1"), (QStringList{"Alpha", "Gamma"}));

    // In a text box the keys undo its own typing, not a move.
    auto* search = f.child<QLineEdit>("EDFilter");
    search->setFocus();
    QTest::keyClicks(search, "x");
    QTest::keyClick(search, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(f.texts("LB_1"), (QStringList{"Alpha", "Gamma"}));
    ASSERT_NE(lb2, nullptr);
    EXPECT_TRUE(f.messages.errors.empty());
}

// The on-air mode's count runs on a worker thread; the lists follow the
// month, and a damaged play log gives the report's own error and leaves
// them as they were.
TEST(MainWindow, OnAirModeCountsInTheBackground)
{
    WindowFixture f;
    testing::WriteSchedulerFolder(f.dir / "sched", testing::LeftOutStation());
    CreateAccTable((f.dir / "velt-report.db").string());
    ApplyAccChanges((f.dir / "velt-report.db").string(), {{Utf8ToCp1251("Кино"), 0}, {"Michael Jackson", 1}});
    fs::copy_file(fs::path(VELT_SOURCE_DIR) / "output" / "template" / "VELT_Report.xltx",
                  f.dir / "VELT_Report.xltx");
    f.startAndShow();
    auto* cats = f.child<QListWidget>("RXCategory"); // Джинглы, Поп, Рок
    cats->item(1)->setCheckState(Qt::Checked);
    cats->item(2)->setCheckState(Qt::Checked);
    f.child<QComboBox>("CBMonth")->setCurrentIndex(2);
    f.child<QSpinBox>("RXYear")->setValue(2025);
    auto* onAir = f.child<QCheckBox>("CHOnAir");
    ASSERT_NE(onAir, nullptr);
    EXPECT_EQ(onAir->text(), QStringLiteral("Только прозвучавшие в отчетном периоде"));

    onAir->setChecked(true);
    const QStringList march = {"Garage Band (2)", "Ghost (2)", "Station (5)", QStringLiteral("Гость (2)")};
    QTRY_COMPARE(f.texts("LB_0"), march);
    EXPECT_EQ(f.texts("LB_1"), QStringList{QStringLiteral("Кино (3)")});
    EXPECT_EQ(f.texts("LB_2"), QStringList{"Michael Jackson (2)"});
    EXPECT_TRUE(f.child<QGroupBox>("GB_0")->toolTip().contains(QStringLiteral("отчет пропустит")))
        << f.child<QGroupBox>("GB_0")->toolTip().toStdString();
    EXPECT_TRUE(f.child<QGroupBox>("GB_0")->toolTip().contains(QStringLiteral("11 исполнений")));

    f.child<QComboBox>("CBMonth")->setCurrentIndex(3); // April
    QTRY_COMPARE(f.texts("LB_0"), QStringList{"Station (2)"});
    cats->item(2)->setCheckState(Qt::Unchecked); // the ticks too
    QTRY_COMPARE(f.texts("LB_0"), QStringList{"Station (1)"});

    std::ofstream(f.dir / "sched" / "SongHistory.DB", std::ios::binary | std::ios::trunc) << "damaged";
    const QStringList before = f.texts("LB_0");
    f.child<QComboBox>("CBMonth")->setCurrentIndex(2);
    QTRY_COMPARE(f.messages.errors.size(), std::size_t{1});
    EXPECT_EQ(f.texts("LB_0"), before);
    QTest::mouseClick(f.child<QToolButton>("SBExec"), Qt::LeftButton);
    ASSERT_EQ(f.messages.errors.size(), 2u);
    EXPECT_EQ(f.messages.errors[0], f.messages.errors[1]); // the report's own words

    onAir->setChecked(false);
    EXPECT_EQ(f.texts("LB_0"), (QStringList{"Garage Band", "Ghost", "Station", QStringLiteral("Гость")}));
    EXPECT_TRUE(f.child<QGroupBox>("GB_0")->toolTip().isEmpty());
}

TEST(MainWindow, ANameCutShortShowsItsWholeTextInATip)
{
    WindowFixture f;
    const std::string longName = "A performer whose name is far too long for the list to show";
    WriteStation(f, {longName, "Short"});
    f.startAndShow();
    auto* lb0 = f.child<PerformerList>("LB_0");
    ASSERT_EQ(f.texts("LB_0"), (QStringList{QString::fromStdString(longName), "Short"}));
    EXPECT_TRUE(lb0->isCut(0));
    EXPECT_FALSE(lb0->isCut(1));
    EXPECT_EQ(lb0->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff); // cut, not scrolled

    const auto tipAt = [lb0](int row) {
        const QRect r = lb0->visualItemRect(lb0->item(row));
        QHelpEvent help(QEvent::ToolTip, r.center(), lb0->viewport()->mapToGlobal(r.center()));
        QApplication::sendEvent(lb0->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tipAt(0), QString::fromStdString(longName));
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    EXPECT_EQ(tipAt(1), QString());
}

// At the smallest size the window takes, the designed layout holds with
// the search and the on-air box above the lists, and every caption fits.
TEST(MainWindow, TheSmallestWindowKeepsTheDesignedLayout)
{
    WindowFixture f;
    WriteStation(f, {"Alpha", "Beta"});
    f.startAndShow();
    auto* w = f.window.get();
    const QSize frame = w->frameGeometry().size() - w->size();
    w->resize(601 - frame.width(), 501 - frame.height());
    QApplication::processEvents();
    EXPECT_EQ(w->frameGeometry().size(), QSize(601, 501));
    EXPECT_EQ(f.child<QGroupBox>("GroupBox4")->height(), 201);
    auto* area = f.child<QGroupBox>("GBArtists");
    const int third = area->width() / 3;
    EXPECT_EQ(f.child<QGroupBox>("GB_0")->width(), third);
    EXPECT_EQ(f.child<QGroupBox>("GB_2")->width(), third);
    auto* onAir = f.child<QCheckBox>("CHOnAir");
    auto* search = f.child<QLineEdit>("EDFilter");
    EXPECT_GE(onAir->width(), onAir->sizeHint().width()) << "the on-air box's text is cut";
    EXPECT_GE(search->width(), 150);
    EXPECT_TRUE(area->contentsRect().contains(onAir->geometry()));
    for (const char* name : {"GB_0", "GB_1", "GB_2"}) {
        auto* gb = f.child<QGroupBox>(name);
        EXPECT_LE(gb->fontMetrics().horizontalAdvance(gb->title()), gb->width()) << name;
        EXPECT_TRUE(gb->title().contains(QStringLiteral("—"))) << name; // the count is never cut
    }
    for (const char* name : {"LB_0", "LB_1", "LB_2"})
        EXPECT_GT(f.child<QWidget>(name)->height(), 100) << name;
    if (const char* shot = std::getenv("VELT_SCREENSHOT"))
        w->grab().save(QString::fromLocal8Bit(shot));
}

// Typing a path reads the tables only once it has settled: a damaged table
// met on the way raises no error box in the middle of a word, and one at
// the settled path is shown once. The ticks saved with a folder come back
// when the folder is put right in the running window.
TEST(MainWindow, TheFolderIsReadOnceTypingSettles)
{
    WindowFixture f;
    std::ofstream(f.dir / "velt-report.ini")
        << "[Setting]\nBasepath=" << (f.dir / "sched").string() << "\nCategories=2\n";
    f.remake();
    f.startAndShow();
    auto* cats = f.child<QListWidget>("RXCategory");
    ASSERT_EQ(cats->count(), 2);
    EXPECT_EQ(cats->item(1)->checkState(), Qt::Checked); // "Rock", ID 2

    // "s" on the way to "sched" holds a damaged Song.DB.
    fs::create_directories(f.dir / "s");
    std::ofstream(f.dir / "s" / "Song.DB") << "not a table";
    auto* edit = f.child<QLineEdit>("DEPgPathEdit");
    edit->setFocus();
    edit->clear();
    const QString target = QString::fromStdString((f.dir / "sched").string());
    for (QChar c : target) {
        edit->insert(QString(c));
        QTest::qWait(5);
    }
    EXPECT_TRUE(f.messages.errors.empty());
    EXPECT_EQ(cats->count(), 2); // nothing read yet
    QTest::qWait(PathSettler::kSettleMs + 200);
    EXPECT_TRUE(f.messages.errors.empty());
    EXPECT_EQ(f.texts("LB_0").size(), 4);
    EXPECT_EQ(cats->item(1)->checkState(), Qt::Checked);

    // The damaged folder itself: one error box, however the box is left.
    edit->setText(QString::fromStdString((f.dir / "s").string()));
    QTest::qWait(PathSettler::kSettleMs + 200);
    ASSERT_EQ(f.messages.errors.size(), 1u);
    EXPECT_NE(f.messages.errors[0].find("Song.DB"), std::string::npos) << f.messages.errors[0];
    f.child<QListWidget>("LB_0")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.messages.errors.size(), 1u);

    // Put right: the saved ticks are back with the folder.
    f.enterFolder(f.dir / "sched");
    EXPECT_EQ(f.messages.errors.size(), 1u);
    ASSERT_EQ(cats->count(), 2);
    EXPECT_EQ(cats->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(cats->item(1)->checkState(), Qt::Checked);

    // Closed while the box holds an unread folder and the focus: the
    // window is gone before the box's edit ends, and nothing is read.
    edit->setFocus();
    edit->setText(QString::fromStdString((f.dir / "s").string()));
    f.window.reset();
    QApplication::processEvents();
    EXPECT_EQ(f.messages.errors.size(), 1u);
}

// A first start (no settings) greets with what to do; the year box keeps to
// the years the report takes, and the button follows what is typed.
TEST(MainWindow, FirstStartGreetsAndTheYearBoxKeepsToReportYears)
{
    WindowFixture f;
    fs::remove(f.dir / "velt-report.ini");
    fs::create_directories(f.dir / "home");
    f.remake();
    f.window->logic().defaultBasePath = (f.dir / "home").string();
    f.startAndShow();
    auto* note = f.child<QLabel>("LFolderNote");
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), QStringLiteral("Укажите папку с базами планировщика"));
    EXPECT_TRUE(f.messages.errors.empty());
    EXPECT_TRUE(f.messages.warnings.empty());

    f.enterFolder(f.dir / "sched");
    EXPECT_TRUE(note->isHidden());
    auto* year = f.child<QSpinBox>("RXYear");
    auto* exec = f.child<QToolButton>("SBExec");
    EXPECT_EQ(year->minimum(), 1900);
    EXPECT_EQ(year->maximum(), 9999);
    EXPECT_TRUE(exec->isEnabled());
    year->setFocus();
    year->selectAll();
    QTest::keyClicks(year, "18");
    EXPECT_FALSE(exec->isEnabled()); // "18" is no year yet
    QTest::keyClicks(year, "99");    // 1899, or 189 where the box refuses the last key
    EXPECT_FALSE(exec->isEnabled()) << year->text().toStdString();
    year->selectAll();
    QTest::keyClicks(year, "-5");
    EXPECT_FALSE(year->text().startsWith('-'));
    year->selectAll();
    QTest::keyClicks(year, "2025");
    EXPECT_TRUE(exec->isEnabled());
    EXPECT_EQ(year->value(), 2025);
}

// A performer with an empty name shows as "(без имени)" in grey; its
// stored name stays empty.
TEST(MainWindow, AnEmptyNameShowsAsNoName)
{
    WindowFixture f;
    testing::SchedulerData d;
    d.categories = {{1, "Pop"}};
    d.songs = {{1, "S1", "", 3, 0}, {2, "S2", "Beta", 3, 0}};
    testing::WriteSchedulerFolder(f.dir / "blank", d);
    f.startAndShow();
    f.enterFolder(f.dir / "blank");
    auto* lb = f.child<QListWidget>("LB_0");
    ASSERT_EQ(lb->count(), 2);
    EXPECT_EQ(lb->item(0)->text(), QStringLiteral("(без имени)"));
    EXPECT_EQ(lb->item(0)->foreground().color(),
              QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(lb->item(1)->text(), QStringLiteral("Beta"));
    if (const char* shot = std::getenv("VELT_SCREENSHOT_NONAME"))
        f.window->grab().save(QString::fromLocal8Bit(shot));
    // Moved like any other, it is stored under its empty name.
    lb->item(0)->setSelected(true);
    f.window->moveSelected(0, 1);
    const std::vector<TAccEntry> stored = LoadAccTable((f.dir / "velt-report.db").string());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].FName.view().empty());
}

// Qt's own texts are Russian: the translation is carried beside the program.
TEST(MainWindow, QtsOwnTextsAreRussian)
{
    App();
    ASSERT_TRUE(InstallQtTranslation(*qApp, QCoreApplication::applicationDirPath()));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
    EXPECT_NE(QCoreApplication::translate("QLineEdit", "Select All"), QStringLiteral("Select All"));
}

TEST(TempWorkbookSink, SavesNewFilesByPeriodAndTellsThePathWhenNothingOpensThem)
{
    App();
    WindowFixture f;
    testing::FakeMessages messages;
    TempWorkbookSink sink([] { return std::string("Март 2025"); }, messages);
    sink.folder = QString::fromStdString(f.dir.string());
    QStringList opened;
    // The first opens, the second finds no program, the third's program fails.
    const OpenResult results[] = {
        {}, {OpenResult::Outcome::NoProgram, 0}, {OpenResult::Outcome::ProgramFailed, 4}};
    sink.open = [&](const QString& p, const TempWorkbookSink::OpenDone& done) {
        opened << p;
        done(results[opened.size() - 1]);
    };
    QStringList failures;
    sink.openFailed = [&](const QString& text, const QString& path) {
        failures << text;
        EXPECT_EQ(path, opened.back());
    };
    // Another user's link leading nowhere holds the period's first name: it
    // is passed over and left as it is.
    const fs::path link = f.dir / "Отчет ВЕЛТ за Март 2025.xlsx";
    fs::create_symlink(f.dir / "nowhere" / "x.xlsx", link);
    auto wb = excel::Workbook::Blank();
    const mode_t umask = ::umask(0); // the files are the user's alone whatever the umask
    for (int i = 0; i < 3; ++i)
        sink.show(*wb);
    ::umask(umask);
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(fs::path(opened[0].toStdString()).filename().string(), "Отчет ВЕЛТ за Март 2025 (2).xlsx");
    EXPECT_EQ(fs::path(opened[1].toStdString()).filename().string(), "Отчет ВЕЛТ за Март 2025 (3).xlsx");
    EXPECT_EQ(fs::path(opened[2].toStdString()).filename().string(), "Отчет ВЕЛТ за Март 2025 (4).xlsx");
    for (const QString& p : opened) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_NO_THROW(excel::Workbook::FromTemplate(p.toStdString()));
        EXPECT_EQ(fs::status(p.toStdString()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), f.dir / "nowhere" / "x.xlsx");
    ASSERT_EQ(failures.size(), 2);
    // Each says what failed and where the file is.
    EXPECT_TRUE(failures[0].contains(opened[1])) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains(QStringLiteral("нет программы"))) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].contains(opened[2])) << failures[1].toStdString();
    EXPECT_TRUE(failures[1].contains(QStringLiteral("завершилась с ошибкой (код 4)")))
        << failures[1].toStdString();
    EXPECT_TRUE(messages.infos.empty());
}

// The real opener: without xdg-open on the way, it says that no program opens files.
TEST(TempWorkbookSink, WithoutXdgOpenItSaysNoProgramOpensFiles)
{
    App();
    testing::TempFolder t;
    testing::FakeMessages messages;
    TempWorkbookSink sink([] { return std::string("Март 2025"); }, messages);
    sink.folder = QString::fromStdString(t.path().string());
    QStringList failures;
    sink.openFailed = [&](const QString& text, const QString&) { failures << text; };
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", t.path().string().c_str());
    auto wb = excel::Workbook::Blank();
    sink.show(*wb);
    qputenv("PATH", path);
    for (int i = 0; i < 100 && failures.isEmpty(); ++i)
        QTest::qWait(50);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("нет программы"))) << failures[0].toStdString();
    EXPECT_TRUE(failures[0].contains(sink.lastPath));
}

// A report that cannot be saved is reported with the file it was meant for,
// not with the template it was made from.
TEST(TempWorkbookSink, AFailedSaveNamesTheOutputFile)
{
    App();
    WindowFixture f;
    testing::FakeMessages messages;
    TempWorkbookSink sink([] { return std::string("Март 2025"); }, messages);
    std::ofstream(f.dir / "not-a-folder") << "x";
    sink.folder = QString::fromStdString((f.dir / "not-a-folder").string());
    sink.open = [](const QString&, const TempWorkbookSink::OpenDone& done) { done({}); };
    auto wb = excel::Workbook::Blank();
    try {
        sink.show(*wb);
        ADD_FAILURE() << "the save did not fail";
    } catch (const SpreadsheetError& e) {
        EXPECT_EQ(fs::path(e.path()).parent_path(), f.dir / "not-a-folder") << e.path();
        ErrorPlaces places;
        places.templateFile = (f.dir / "VELT_Report.xltx").string();
        const std::string shown = WindowErrorText(std::current_exception(), places);
        EXPECT_EQ(shown.rfind("Не удалось сохранить отчет в файл " + e.path() + ": ", 0), 0u) << shown;
    }
    EXPECT_TRUE(sink.lastPath.isEmpty());
}

} // namespace
} // namespace velt::gui
