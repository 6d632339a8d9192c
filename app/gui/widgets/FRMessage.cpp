/*
 * Implements the progress window, its percentage bar and the free function Show_Progress that
 * drives them. Two module values hold the state: g_window, a QPointer that Qt sets to null once
 * the window is deleted, and g_progressOpen, which the window's constructor sets and which its
 * closeEvent or destructor clears only when that window is still the current g_window.
 * Show_Progress makes a window when none is open, fills the label and the bar, and shows it. It
 * then lets queued events run so the window repaints while the caller keeps the user-interface
 * thread busy. TProgressWindow hands the IProgress call to that function.
 */
#include "app/gui/widgets/FRMessage.h"

#include "support/Error.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QThread>

#include <cmath>

namespace velt {

namespace {

// Module state: the window and the flag the window itself keeps up to date.
QPointer<TF_Message> g_window;
bool g_progressOpen = false;

const QColor kNavy(0x00, 0x00, 0x80); // clNavy

} // namespace

// ---------------------------------------------------------------- the bar

TProgressGauge::TProgressGauge(QWidget* parent) : QWidget(parent)
{
    QFont f = font();
    f.setBold(true);
    setFont(f);
}

void TProgressGauge::setProgress(int value)
{
    // Out-of-range values are clamped and not rejected, so setProgress(150) stores 100. A repaint
    // is scheduled only when the stored value changes.
    const int v = value < 0 ? 0 : (value > 100 ? 100 : value);
    if (v != value_) {
        value_ = v;
        update();
    }
}

QString TProgressGauge::text() const
{
    return QString::number(value_) + QLatin1Char('%');
}

int TProgressGauge::FilledWidth(int value, int width)
{
    const int v = value < 0 ? 0 : (value > 100 ? 100 : value);
    // The product is formed in 64 bits and truncated, so a 378-pixel bar at 37% fills 378 * 37 /
    // 100 = 139 pixels.
    return width <= 0 ? 0 : static_cast<int>(static_cast<long long>(width) * v / 100);
}

void TProgressGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The inner rectangle leaves room for the one-pixel black frame drawn below.
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    p.fillRect(rect(), Qt::white);
    const QRect filled(inner.left(), inner.top(), FilledWidth(value_, inner.width()), inner.height());
    p.fillRect(filled, kNavy);
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    // The percentage reads in black over the white part and in white over the
    // navy part.
    p.setFont(font());
    // The same text is drawn twice, each time clipped to one part, so each half of the glyphs
    // takes the colour that contrasts with the fill beneath it.
    p.setClipRect(filled);
    p.setPen(Qt::white);
    p.drawText(inner, Qt::AlignCenter, text());
    // At 0% the filled rectangle has width 0, so its right() is left - 1 and this clip starts
    // exactly at the inner left edge.
    p.setClipRect(QRect(filled.right() + 1, inner.top(), inner.width() - filled.width(), inner.height()));
    p.setPen(Qt::black);
    p.drawText(inner, Qt::AlignCenter, text());
}

// ---------------------------------------------------------------- the window

TF_Message::TF_Message(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("F_Message"));
    setWindowTitle(QStringLiteral("Ход процесса"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(400, 85);
    QFont windowFont = font(); // the platform's face at 8 pt, as the main window
    windowFont.setPointSize(8);
    setFont(windowFont);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(0, 0, 400, 85);

    LabMess = new QLabel(panel);
    LabMess->setObjectName(QStringLiteral("LabMess"));
    LabMess->setGeometry(8, 8, 380, 16);
    LabMess->setAlignment(Qt::AlignCenter);
    QFont bold = LabMess->font();
    bold.setBold(true);
    LabMess->setFont(bold);

    MsgProcent = new TProgressGauge(panel);
    MsgProcent->setObjectName(QStringLiteral("MsgProcent"));
    MsgProcent->setGeometry(8, 28, 380, 21);

    // Centred on the primary screen's available area; without a screen the window keeps Qt's
    // default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    // FormCreate
    g_progressOpen = true;
}

TF_Message::~TF_Message()
{
    // A window freed without closing (program end) leaves no stale flag.
    if (g_window == this) {
        g_progressOpen = false;
    }
}

void TF_Message::closeEvent(QCloseEvent* event)
{
    // FormClose: the close action is "free" (WA_DeleteOnClose).
    if (g_window == this)
        g_progressOpen = false;
    event->accept();
}

TF_Message* F_Message()
{
    // Null while the flag is off, even if a deleted-on-close window has not yet been destroyed.
    return g_progressOpen ? g_window.data() : nullptr;
}

bool ProgressOpen()
{
    return g_progressOpen;
}

void Show_Progress(const std::string& utf8Text, double Percent)
{
    // An empty text with Percent 0 closes the window instead of showing 0%. close() runs
    // closeEvent, and WA_DeleteOnClose deletes the window afterwards; the flag is cleared here as
    // well for the case where the window is already gone.
    if (utf8Text.empty() && Percent <= 0) {
        if (g_progressOpen && g_window)
            g_window->close();
        g_progressOpen = false;
        return;
    }
    // Percent is truncated into a signed 32-bit value before the bar clamps it.
    if (std::isnan(Percent) || Percent >= 2147483648.0)
        throw RangeError("Progress percentage out of range: " + std::to_string(Percent));

    // A fresh window is made when the flag is off or the pointer has already gone null.
    if (!g_progressOpen || !g_window)
        g_window = new TF_Message();
    TF_Message* w = g_window.data();

    if (!utf8Text.empty())
        w->LabMess->setText(QString::fromUtf8(utf8Text.data(), static_cast<qsizetype>(utf8Text.size())));
    if (Percent >= 0) {
        w->MsgProcent->setVisible(true);
        // Truncation toward zero, so 37.9 shows 37. Negative values never reach this cast because
        // they take the hidden branch.
        w->MsgProcent->setProgress(static_cast<int>(std::trunc(Percent)));
    } else {
        w->MsgProcent->setVisible(false);
        w->MsgProcent->setProgress(0);
    }
    w->show();
    // Raising is skipped on the offscreen platform.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        w->raise();

    // The caller holds the user-interface thread, so without this call the new text and bar would
    // not be painted until the caller's work ends.
    QCoreApplication::processEvents();
    QThread::msleep(10);
}

void TProgressWindow::Show_Progress(const std::string& utf8Text, double Percent)
{
    velt::Show_Progress(utf8Text, Percent);
}

} // namespace velt
