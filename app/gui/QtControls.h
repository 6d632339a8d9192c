#pragma once
// The control interfaces of the main window's logic over Qt widgets. Texts
// set by the logic never fire the widget's change signals: the logic calls
// its handlers itself.
#include "app/core/FormControls.h"
#include "app/core/PathSettler.h"
#include "support/Feedback.h"

#include <QString>
#include <QStringList>
#include <QTimer>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QToolButton;
class QWidget;

namespace velt::gui {

QString FromCp1251(std::string_view cp1251);
QString FromUtf8(const std::string& utf8);
std::string ToUtf8(const QString& s);

// The system's twelve standalone long month names with a capital first
// letter; the Russian names where the system locale is C/POSIX.
QStringList MonthNames();

class LineEditBox final : public ITextBox {
  public:
    explicit LineEditBox(QLineEdit* edit) : edit_(edit) {}
    std::string text() const override;
    void setText(const std::string& utf8) override;

  private:
    QLineEdit* edit_;
};

class ComboBox final : public IComboBox {
  public:
    explicit ComboBox(QComboBox* box) : box_(box) {}
    void clear() override;
    void add(const std::string& utf8) override;
    int count() const override;
    std::string itemText(int i) const override;
    int selectedIndex() const override;
    void setSelectedIndex(int i) override;

  private:
    QComboBox* box_;
};

class SpinBox final : public INumberBox {
  public:
    explicit SpinBox(QSpinBox* box) : box_(box) {}
    double value() const override;
    void setValue(double v) override;

  private:
    QSpinBox* box_;
};

// The report button: enabled as the logic says, and never while a run is on.
class ToolButton final : public IButton {
  public:
    explicit ToolButton(QToolButton* button) : button_(button) {}
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;
    void setRunning(bool running);

  private:
    void apply();
    QToolButton* button_;
    bool enabled_ = true;
    bool running_ = false;
};

// A performer list: items hold their Windows-1251 text for exact compares,
// and show it with its detail after it. During a refresh the view hears of
// the changed items once, at the end, and the items that lose their
// selection are unselected together then: one at a time, each would cost
// the selection model a pass over all selected ranges.
class ListBox final : public IListBox {
  public:
    explicit ListBox(QListWidget* list) : list_(list) {}
    int count() const override;
    std::string text(int i) const override;
    void setText(int i, std::string_view cp1251) override;
    void append(std::string_view cp1251) override;
    void remove(int i) override;
    bool isSelected(int i) const override;
    void setDetail(int i, std::string_view utf8) override;
    void removeFrom(int position) override;
    void beginRefresh() override;
    void endRefresh() override;

  private:
    // Row `row` shows another text: the view is told now, or for all rows
    // changed at once at the end of a refresh.
    void changed(int row);

    QListWidget* list_;
    bool refreshing_ = false;
    std::vector<int> unselect_;                // rows, ascending, to unselect at the end of the refresh
    int changedFirst_ = -1, changedLast_ = -1; // rows whose text changed during the refresh
};

// The group box of a performer list: the caption fitted to its width (the
// designed words cut short before the count is), and the tool tip, which
// the list inside shows as well. The whole caption is in the tool tip when
// it had to be cut.
class ListCaption final : public IListCaption {
  public:
    ListCaption(QGroupBox* box, QWidget* list) : box_(box), list_(list) {}
    void setCaption(const std::string& wordsUtf8, const std::string& countUtf8) override;
    void setToolTip(const std::string& utf8) override;
    // Fits the caption again (after a resize).
    void fit();

  private:
    QGroupBox* box_;
    QWidget* list_;
    std::string words_, count_, toolTip_;
    bool set_ = false;
};

// The category check list.
class CheckList final : public ICheckList {
  public:
    explicit CheckList(QListWidget* list) : list_(list) {}
    void clear() override;
    void add(std::string_view cp1251) override;
    void setChecked(int i, bool checked) override;
    bool isChecked(int i) const override;
    int count() const override;

  private:
    QListWidget* list_;
};

// Modal message boxes over `parent`. While deferring (inside a drag and
// drop), boxes are queued and shown once the event loop is back.
// A label showing one line of text, hidden while the text is empty.
class TextLine final : public ITextLine {
  public:
    explicit TextLine(QLabel* label) : label_(label) {}
    void setText(const std::string& utf8) override;

  private:
    QLabel* label_;
};

// The folder box's settling timer (PathSettler.h) as a single-shot QTimer.
class SettleTimer final : public ISettleTimer {
  public:
    explicit SettleTimer(QTimer* timer) : timer_(timer) { timer_->setSingleShot(true); }
    void start(int ms) override { timer_->start(ms); }
    void stop() override { timer_->stop(); }

  private:
    QTimer* timer_;
};

class MessageBoxes final : public IMessages {
  public:
    explicit MessageBoxes(QWidget* parent) : parent_(parent) {}
    void warning(const std::string& utf8) override;
    void error(const std::string& utf8) override;
    void information(const std::string& utf8) override;
    void setDeferred(bool deferred) { deferred_ = deferred; }

  private:
    enum class Kind { Warning, Error, Information };
    void show(Kind kind, const std::string& utf8);
    QWidget* parent_;
    bool deferred_ = false;
};

} // namespace velt::gui
