// The share window of the real main window under the offscreen platform:
// opened from the settings panel without blocking the main window, counted
// in the background for the main window's period and ticks, its windows
// and target kept in the settings file, the table and chart saved.
#include "app/gui/AirShareWindow.h"
#include "app/core/FormRules.h"
#include "app/core/ReportForm.h"
#include "app/gui/ShareChartView.h"
#include "app/gui/TForm_VELT_Report.h"
#include "classify/AssociationStore.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/LeftOutStation.h"
#include "tests/support/SchedulerFolder.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest/QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velt::gui {
namespace {

namespace fs = std::filesystem;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(AirShareWindow, OpensBesideTheMainWindowCountsItsPeriodAndKeepsItsChoice)
{
    App();
    testing::TempFolder folder;
    const fs::path dir = folder.path();
    testing::WriteSchedulerFolder(dir / "sched", testing::LeftOutStation());
    CreateAccTable((dir / "velt-report.db").string());
    ApplyAccChanges((dir / "velt-report.db").string(), {{Utf8ToCp1251("Кино"), 0}, {"Michael Jackson", 1}});
    std::ofstream(dir / "velt-report.ini") << "[Setting]\nBasepath=" << (dir / "sched").string() << "\n";
    testing::FakeMessages messages;
    TForm_VELT_Report window(QString::fromStdString((dir / "velt-report").string()), &messages);
    window.logic().today = [] { return DateSerial(2025, 4, 15); };
    window.logic().monthNames = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                 "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    ASSERT_TRUE(window.FormCreate());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto child = [&window](const char* name) {
        return window.findChild<QWidget*>(QString::fromLatin1(name));
    };

    // The button sits in the panel's free place: it covers no designed control.
    auto* button = qobject_cast<QToolButton*>(child("SBShares"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Доля отечественной музыки…"));
    EXPECT_TRUE(child("Panel1")->rect().contains(button->geometry()));
    for (const char* name : {"DEPgPath", "FEXlt", "GroupBox7", "SBExec", "APHeadLabel1"})
        EXPECT_FALSE(button->geometry().intersects(child(name)->geometry())) << name;
    auto* label1 = qobject_cast<QLabel*>(child("Label1"));
    EXPECT_LT(label1->x() + label1->fontMetrics().horizontalAdvance(label1->text()), button->x());
    EXPECT_GE(button->width(), button->sizeHint().width()) << "the button's text is cut";

    auto* cats = qobject_cast<QListWidget*>(child("RXCategory")); // Джинглы, Поп, Рок
    cats->item(1)->setCheckState(Qt::Checked);
    cats->item(2)->setCheckState(Qt::Checked);
    qobject_cast<QComboBox*>(child("CBMonth"))->setCurrentIndex(2);
    qobject_cast<QSpinBox*>(child("RXYear"))->setValue(2025);

    QTest::mouseClick(button, Qt::LeftButton);
    AirShareWindow* shares = window.airShareWindow();
    ASSERT_NE(shares, nullptr);
    EXPECT_TRUE(shares->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the main window stays usable
    EXPECT_TRUE(window.isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shares->counting(); }, 20000));
    ASSERT_TRUE(shares->shares().has_value()) << shares->status()->text().toStdString();
    EXPECT_EQ(shares->shares()->days.size(), 31u);
    EXPECT_EQ(shares->shares()->total.domesticPlays, 3);
    EXPECT_EQ(shares->shares()->total.undefinedPlays, 11);
    EXPECT_EQ(shares->table()->rowCount(), 31);
    EXPECT_EQ(shares->chart()->days().size(), 31u);
    EXPECT_TRUE(shares->status()->text().contains(QStringLiteral("доля 60.0 %")))
        << shares->status()->text().toStdString();

    // Windows and a target, kept in the settings file.
    shares->windowsEdit()->setText(QStringLiteral("07:00-22:00"));
    QMetaObject::invokeMethod(shares->windowsEdit(), "editingFinished");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shares->counting(); }, 20000));
    ASSERT_TRUE(shares->shares().has_value());
    ASSERT_EQ(shares->shares()->windows.size(), 1u);
    EXPECT_EQ(shares->table()->columnCount(), 8);
    shares->targetCheck()->setChecked(true);
    shares->targetBox()->setValue(50);
    shares->perBox()->setCurrentIndex(1); // each day
    EXPECT_TRUE(shares->status()->text().contains(QStringLiteral("ниже цели 13 из 16")))
        << shares->status()->text().toStdString();
    const std::string ini = ReadAll(dir / "velt-report.ini");
    EXPECT_NE(ini.find("ShareWindows=07:00-22:00"), std::string::npos) << ini;
    EXPECT_NE(ini.find("ShareTarget=50"), std::string::npos) << ini;
    EXPECT_NE(ini.find("SharePer=day"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Basepath="), std::string::npos) << ini;
    // A window refused keeps the last good ones.
    shares->windowsEdit()->setText(QStringLiteral("22:00-02:00"));
    QMetaObject::invokeMethod(shares->windowsEdit(), "editingFinished");
    EXPECT_TRUE(shares->status()->text().contains(QStringLiteral("22:00-24:00")))
        << shares->status()->text().toStdString();
    EXPECT_EQ(shares->choice().windows.size(), 1u);

    // Saved: the table as CSV, the chart as PNG.
    EXPECT_EQ(shares->saveTo(QString::fromStdString((dir / "shares.csv").string())), "");
    EXPECT_EQ(ReadAll(dir / "shares.csv")
                  .rfind("\xEF\xBB\xBF"
                         "Дата;Окно;",
                         0),
              0u);
    EXPECT_EQ(shares->saveTo(QString::fromStdString((dir / "chart.png").string())), "");
    EXPECT_FALSE(QImage(QString::fromStdString((dir / "chart.png").string())).isNull());
    EXPECT_NE(shares->saveTo(QString::fromStdString((dir / "no-such" / "shares.csv").string())), "");
    // Saved again over the table: replaced whole, keeping its permissions;
    // a folder at the name is refused and kept; no temporary file is left.
    const fs::perms own = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(dir / "shares.csv", own);
    const std::string table = ReadAll(dir / "shares.csv");
    EXPECT_EQ(shares->saveTo(QString::fromStdString((dir / "shares.csv").string())), "");
    EXPECT_EQ(ReadAll(dir / "shares.csv"), table);
    EXPECT_EQ(fs::status(dir / "shares.csv").permissions() & fs::perms::all, own);
    // Not to be replaced (a name never asked about): refused, the file kept.
    std::ofstream(dir / "mine.png", std::ios::binary) << "mine";
    EXPECT_NE(shares->saveTo(QString::fromStdString((dir / "mine.png").string()), false), "");
    EXPECT_EQ(ReadAll(dir / "mine.png"), "mine");
    fs::create_directory(dir / "folder.png");
    const std::string refused = shares->saveTo(QString::fromStdString((dir / "folder.png").string()));
    EXPECT_NE(refused.find(": это папка, а не обычный файл"), std::string::npos) << refused; // in Russian
    EXPECT_TRUE(fs::is_empty(dir / "folder.png"));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();

    // It follows the main window's period: April's plays all lie at
    // midnight, so its windows are refused, with the log named.
    qobject_cast<QComboBox*>(child("CBMonth"))->setCurrentIndex(3); // April
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shares->counting(); }, 20000));
    EXPECT_FALSE(shares->shares().has_value());
    EXPECT_TRUE(shares->status()->text().contains(
        QStringLiteral("SongHistory.DB: SongDatePlayed carries no time of day")))
        << shares->status()->text().toStdString();
    EXPECT_NE(shares->saveTo(QString::fromStdString((dir / "none.csv").string())), "");

    // A new window reads the choice back.
    AirShareWindow again(
        nullptr, [] { return AirShareWindow::Inputs{}; }, (dir / "velt-report.ini").string());
    EXPECT_EQ(again.choice(), shares->choice());
    EXPECT_EQ(again.windowsEdit()->text(), QStringLiteral("07:00-22:00"));
    EXPECT_TRUE(again.targetCheck()->isChecked());

    // For a look at it: VELT_SHARE_SCREENSHOT=prefix saves the window for
    // the month and for the year.
    if (const char* shot = std::getenv("VELT_SHARE_SCREENSHOT")) {
        qobject_cast<QComboBox*>(child("CBMonth"))->setCurrentIndex(2);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !shares->counting() && shares->shares() && shares->shares()->days.size() == 31u; },
            20000));
        shares->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-month.png"));
        qobject_cast<QComboBox*>(child("CBMonth"))->setCurrentIndex(16); // the year
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !shares->counting() && shares->shares() && shares->shares()->days.size() == 365u; },
            20000));
        shares->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-year.png"));
    }
}

} // namespace
} // namespace velt::gui
