// The progress window's call rules, on the offscreen platform.
#include "app/gui/widgets/FRMessage.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QWindow>

#include <cstdlib>

namespace velt {
namespace {

QApplication& App()
{
    // argc and argv are static because QApplication keeps references to them for its lifetime.
    static int argc = 1;
    static char name[] = "support_qt_tests";
    static char* argv[] = {name, nullptr};
    // The offscreen platform is chosen only when none is set, and before the application is
    // constructed, so an explicit choice wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// Runs deferred deletions so a closed window is really gone.
void FlushDeletes()
{
    // deleteLater posts DeferredDelete events. With no event loop running, they are dispatched
    // here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

int LiveWindows()
{
    // Flushing first means a window that is closed but still awaiting deletion is not counted.
    FlushDeletes();
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TF_Message*>(w))
            ++n;
    return n;
}

class ProgressTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        App();
        // The closing call ("", -1) before each test ensures no window survives from an earlier
        // test.
        Show_Progress("", -1);
        FlushDeletes();
        ASSERT_FALSE(ProgressOpen());
    }
    void TearDown() override
    {
        Show_Progress("", -1);
        FlushDeletes();
    }
    // These helpers dereference F_Message() and need an open window.
    static std::string Message() { return F_Message()->LabMess->text().toStdString(); }
    static bool BarVisible() { return F_Message()->MsgProcent->isVisible(); }
    static std::string BarText() { return F_Message()->MsgProcent->text().toStdString(); }
};

TEST_F(ProgressTest, CloseCallWithoutWindowDoesNothing)
{
    Show_Progress("", -1);
    EXPECT_FALSE(ProgressOpen());
    EXPECT_EQ(F_Message(), nullptr);
    EXPECT_EQ(LiveWindows(), 0);
    // ("", 0) is also a closing call and does not create a window.
    Show_Progress("", 0);
    EXPECT_EQ(LiveWindows(), 0);
}

TEST_F(ProgressTest, WindowLayoutAndSettings)
{
    Show_Progress("Загрузка базы песен", 0);
    ASSERT_TRUE(ProgressOpen());
    TF_Message* w = F_Message();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle().toStdString(), "Ход процесса");
    // Minimum and maximum equal to the size, so the window cannot be resized.
    EXPECT_EQ(w->size(), QSize(400, 85));
    EXPECT_EQ(w->minimumSize(), QSize(400, 85));
    EXPECT_EQ(w->maximumSize(), QSize(400, 85));
    const Qt::WindowFlags f = w->windowFlags();
    EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->font().pointSize(), 8); // the window's font, 8 pt, as the main window's
    EXPECT_EQ(w->LabMess->font().pointSize(), 8);
    EXPECT_EQ(w->LabMess->geometry(), QRect(8, 8, 380, 16));
    EXPECT_TRUE(w->LabMess->font().bold());
    EXPECT_EQ(w->LabMess->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(w->MsgProcent->geometry(), QRect(8, 28, 380, 21));
    EXPECT_TRUE(w->MsgProcent->font().bold());
    EXPECT_EQ(Message(), "Загрузка базы песен");
    EXPECT_TRUE(BarVisible());
    EXPECT_EQ(BarText(), "0%");
    // The offscreen platform may have no primary screen. The vertical tolerance is larger because
    // the frame includes the title bar.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
        const QPoint centre = w->frameGeometry().center();
        EXPECT_LE(std::abs(centre.x() - s->availableGeometry().center().x()), 2);
        EXPECT_LE(std::abs(centre.y() - s->availableGeometry().center().y()), 40); // title bar
    }
}

TEST_F(ProgressTest, PercentCallsMoveTheBarAndKeepTheMessage)
{
    struct Case {
        double percent;
        const char* bar;
    };
    Show_Progress("Выполнение работы", 0);
    // Bar text truncates, so 37.9 shows 37% and 99.99 shows 99%. Anything above 100 shows 100%.
    // Empty text leaves the message unchanged.
    for (const Case& c : {Case{37.9, "37%"}, Case{150, "100%"}, Case{0.5, "0%"}, Case{99.99, "99%"},
                          Case{2147483647.0, "100%"}, Case{1, "1%"}}) {
        SCOPED_TRACE(c.percent);
        Show_Progress("", c.percent);
        ASSERT_TRUE(ProgressOpen());
        EXPECT_EQ(Message(), "Выполнение работы");
        EXPECT_TRUE(BarVisible());
        EXPECT_EQ(BarText(), c.bar);
    }
    EXPECT_EQ(LiveWindows(), 1);
}

TEST_F(ProgressTest, PercentCallCreatesTheWindowWhenNoneIsOpen)
{
    // A percent call with no window open creates one with an empty message line.
    Show_Progress("", 0.5);
    ASSERT_TRUE(ProgressOpen());
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(BarText(), "0%");
}

TEST_F(ProgressTest, NegativePercentWithTextHidesTheBar)
{
    Show_Progress("Вывод данных", 40);
    // -1 with text keeps the window, hides the bar and resets its progress to 0.
    Show_Progress("Вывод данных", -1);
    ASSERT_TRUE(ProgressOpen());
    EXPECT_EQ(Message(), "Вывод данных");
    EXPECT_FALSE(BarVisible());
    EXPECT_EQ(F_Message()->MsgProcent->progress(), 0);
}

TEST_F(ProgressTest, EmptyTextWithZeroOrMinusOneClosesAndFreesTheWindow)
{
    for (double closing : {0.0, -1.0}) {
        Show_Progress("Сортировка результатов", 0);
        ASSERT_EQ(LiveWindows(), 1);
        // QPointer becomes null only once the deferred deletion has run. That shows the window was
        // freed, not just hidden.
        QPointer<TF_Message> old = F_Message();
        Show_Progress("", closing);
        EXPECT_FALSE(ProgressOpen());
        EXPECT_EQ(F_Message(), nullptr);
        FlushDeletes();
        EXPECT_TRUE(old.isNull());
        EXPECT_EQ(LiveWindows(), 0);
    }
}

TEST_F(ProgressTest, SecondTextReplacesTheFirstAndItsBarRulesWin)
{
    Show_Progress("Загрузка базы песен", -1);
    EXPECT_FALSE(BarVisible());
    Show_Progress("Обработка соответствий", 0);
    EXPECT_EQ(Message(), "Обработка соответствий");
    EXPECT_TRUE(BarVisible());
    EXPECT_EQ(BarText(), "0%");
    EXPECT_EQ(LiveWindows(), 1);
}

TEST_F(ProgressTest, ClosedByTheUserThenRecreatedByTheNextCall)
{
    Show_Progress("Выполнение работы", 0);
    Show_Progress("", 20);
    QPointer<TF_Message> first = F_Message();
    ASSERT_FALSE(first.isNull());

    // The close box: a close request from the window system.
    first->windowHandle()->close();
    EXPECT_FALSE(ProgressOpen());
    EXPECT_EQ(F_Message(), nullptr);
    FlushDeletes();
    EXPECT_TRUE(first.isNull());

    Show_Progress("", 42.7);
    ASSERT_TRUE(ProgressOpen());
    EXPECT_EQ(Message(), ""); // the fresh window's message line is empty
    EXPECT_TRUE(BarVisible());
    EXPECT_EQ(BarText(), "42%");
    EXPECT_EQ(LiveWindows(), 1);

    // A closing call after the user closed it does nothing harmful either.
    F_Message()->close();
    Show_Progress("", -1);
    EXPECT_EQ(LiveWindows(), 0);
}

TEST_F(ProgressTest, PercentBeyondA32BitIntegerIsARangeError)
{
    // 2147483647.0 clamped to 100% earlier, but one more than that is rejected. The range check
    // happens on conversion to a 32-bit int, before clamping.
    EXPECT_THROW(Show_Progress("", 2147483648.0), RangeError);
    EXPECT_THROW(Show_Progress("x", 1e300), RangeError);
}

TEST_F(ProgressTest, IProgressAdapterDrivesTheSameWindow)
{
    // TProgressWindow exposes the same global window through the IProgress interface.
    TProgressWindow progress;
    IProgress& p = progress;
    p.Show_Progress("Вывод данных", 0);
    EXPECT_TRUE(ProgressOpen());
    EXPECT_EQ(Message(), "Вывод данных");
    p.Show_Progress("", -1);
    EXPECT_FALSE(ProgressOpen());
}

TEST(ProgressGauge, FilledWidthAndPaint)
{
    App();
    // The filled width is percent * width / 100 clamped to the bar, e.g. 50 of 378 gives 189.
    // Negative percents give 0 and percents above 100 fill the whole bar.
    EXPECT_EQ(TProgressGauge::FilledWidth(0, 378), 0);
    EXPECT_EQ(TProgressGauge::FilledWidth(50, 378), 189);
    EXPECT_EQ(TProgressGauge::FilledWidth(100, 378), 378);
    EXPECT_EQ(TProgressGauge::FilledWidth(150, 378), 378);
    EXPECT_EQ(TProgressGauge::FilledWidth(-3, 378), 0);

    TProgressGauge gauge;
    gauge.resize(380, 21);
    gauge.setProgress(37);
    const QImage img = gauge.grab().toImage();
    // Filled part navy, the rest white (sampled away from the centred text).
    EXPECT_EQ(img.pixelColor(10, 10), QColor(0, 0, 0x80));
    EXPECT_EQ(img.pixelColor(370, 10), QColor(Qt::white));
    // setProgress clamps to 100, and the text follows the clamped value.
    gauge.setProgress(250);
    EXPECT_EQ(gauge.progress(), 100);
    EXPECT_EQ(gauge.text().toStdString(), "100%");
}

} // namespace
} // namespace velt
