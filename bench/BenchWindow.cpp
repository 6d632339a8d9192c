// The performer lists of the real window (offscreen) on the large scheduler
// folder: what a keystroke in the search box costs from the key to the
// lists shown again, with nothing selected and with every undefined
// performer selected, and while an on-air count runs beside it; and how
// long the on-air mode takes from the tick to the lists it shows.
#include "app/gui/TForm_VELT_Report.h"
#include "bench/Bench.h"
#include "support/Text.h"
#include "tests/support/FakeFeedback.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <time.h>
#include <vector>

namespace {

using namespace velt;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "velt-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of this thread, the window's: on a shared machine it
// leaves out the waits for a processor that wall time includes.
double ThreadCpu()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Keystrokes {
    std::vector<double> wall, cpu;
};

// Each keystroke's time, from setting the search text to the lists painted.
Keystrokes TypeAndTime(QLineEdit* search, QWidget* window, const QStringList& typed)
{
    Keystrokes k;
    for (const QString& text : typed) {
        const double t0 = Now(), c0 = ThreadCpu();
        search->setText(text);
        window->repaint();
        QApplication::processEvents();
        k.wall.push_back(Now() - t0);
        k.cpu.push_back(ThreadCpu() - c0);
    }
    return k;
}

// The median keystroke and the slowest one, in wall time and in the
// window thread's processor time.
void Print(std::ostream& out, const char* what, Keystrokes k)
{
    if (k.wall.empty())
        return;
    std::sort(k.wall.begin(), k.wall.end());
    std::sort(k.cpu.begin(), k.cpu.end());
    char buf[240];
    std::snprintf(buf, sizeof buf,
                  "  %-44s %6.2f ms median, %6.2f ms slowest (processor: %5.2f / %5.2f ms)\n", what,
                  k.wall[k.wall.size() / 2] * 1000.0, k.wall.back() * 1000.0,
                  k.cpu[k.cpu.size() / 2] * 1000.0, k.cpu.back() * 1000.0);
    out << buf;
}

} // namespace

VELT_BENCH_SECTION(performer_window)
{
    App();
    testing::TempFolder dir;
    std::ofstream(dir / "velt-report.ini") << "[Setting]\nBasepath=" << ctx.largeFolder().string() << "\n";
    testing::FakeMessages messages;
    gui::TForm_VELT_Report window(QString::fromStdString((dir / "velt-report").string()), &messages);
    if (!window.FormCreate())
        throw std::runtime_error("the window did not start");
    window.show();
    QApplication::processEvents();
    auto* search = window.findChild<QLineEdit*>("EDFilter");
    auto* lb0 = window.findChild<QListWidget*>("LB_0");
    auto* onAir = window.findChild<QCheckBox*>("CHOnAir");
    QStringList typed;
    for (const QString& word : {QStringLiteral("ИСПОЛНИТЕЛЬ 19"), QStringLiteral("former 7")}) {
        for (int n = 1; n <= word.size(); ++n)
            typed << word.left(n);
        for (int n = word.size() - 1; n >= 0; --n) // and rubbed out again
            typed << word.left(n);
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "  %d performers in the lists, %lld keystrokes typed and rubbed out\n",
                  lb0->count() + window.findChild<QListWidget*>("LB_1")->count() +
                      window.findChild<QListWidget*>("LB_2")->count(),
                  static_cast<long long>(typed.size()));
    ctx.out << buf;

    Print(ctx.out, "the search, nothing selected", TypeAndTime(search, &window, typed));
    lb0->selectAll();
    Print(ctx.out, "the search, the undefined list all selected", TypeAndTime(search, &window, typed));
    lb0->clearSelection();

    // The on-air mode for June 2025 with half the categories ticked: from
    // the tick to the lists showing the period's performers.
    auto* cats = window.findChild<QListWidget*>("RXCategory");
    for (int i = 0; i < cats->count(); i += 2)
        cats->item(i)->setCheckState(Qt::Checked);
    window.findChild<QComboBox*>("CBMonth")->setCurrentIndex(5);
    window.findChild<QSpinBox*>("RXYear")->setValue(2025);
    const int before = lb0->count();
    const double t0 = Now();
    onAir->setChecked(true);
    while (lb0->count() == before && Now() - t0 < 30)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::snprintf(buf, sizeof buf, "  %-44s %6.2f ms (%d undefined performers on air)\n",
                  "on-air mode, from the tick to the lists", (Now() - t0) * 1000.0, lb0->count());
    ctx.out << buf;

    // Typing while the count for another month runs on its worker.
    window.findChild<QComboBox*>("CBMonth")->setCurrentIndex(6);
    Print(ctx.out, "the search while a count runs", TypeAndTime(search, &window, typed));
    onAir->setChecked(false);
    if (!messages.errors.empty())
        throw std::runtime_error(messages.errors.front());
    ctx.out << "  goal: a keystroke well under 50 ms\n";
}
