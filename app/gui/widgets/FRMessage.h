#pragma once
// The progress window: a small stay-on-top window with a message line and a
// percentage bar, shown while a report run works on the user-interface
// thread. Callers never touch the window: Show_Progress creates it on demand,
// updates it and closes it. The window frees itself whenever it closes,
// whether by Show_Progress or by the user's close box; the next call that has
// something to show creates a fresh one.
#include "support/Feedback.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <string>

namespace velt {

// The bar (the VCL gauge MsgProcent): navy fill on white, range 0 to 100,
// the whole-number percentage and "%" in bold, centred.
class TProgressGauge : public QWidget {
    Q_OBJECT
  public:
    explicit TProgressGauge(QWidget* parent = nullptr);
    // Clamped into 0..100.
    void setProgress(int value);
    int progress() const { return value_; }
    // The text printed on the bar: "37%".
    QString text() const;
    // Width in pixels of the filled part for a bar of `width` pixels.
    static int FilledWidth(int value, int width);

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int value_ = 0;
};

class TF_Message : public QWidget {
    Q_OBJECT
  public:
    // FormCreate: sets ProgressOpen.
    explicit TF_Message(QWidget* parent = nullptr);
    ~TF_Message() override;

    QLabel* LabMess = nullptr;
    TProgressGauge* MsgProcent = nullptr;

  protected:
    // FormClose: clears ProgressOpen; the window is freed after closing.
    void closeEvent(QCloseEvent* event) override;
};

// The one progress window, or null.
TF_Message* F_Message();
// True while the progress window exists (set on creation, cleared on close).
bool ProgressOpen();

// An empty text keeps the message line; a negative Percent hides the bar; an
// empty text with Percent <= 0 closes the window. Every call that shows the
// window lets queued events run and then pauses 10 ms. A Percent that does
// not fit a signed 32-bit integer once truncated is a velt::RangeError.
void Show_Progress(const std::string& utf8Text, double Percent);

// The IProgress the report run is given in the window.
class TProgressWindow final : public IProgress {
  public:
    void Show_Progress(const std::string& utf8Text, double Percent) override;
};

} // namespace velt
