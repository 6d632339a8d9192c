#pragma once
// The control operations the main window's logic needs of a window toolkit,
// and nothing more; the message boxes and the progress window are those of
// support/Feedback.h. The Qt window implements them; tests use plain
// in-memory stand-ins.
//
// Encodings: list and check-list item texts are Windows-1251 bytes (they are
// scheduler names); the other texts are UTF-8 (paths, month names).
//
// Setting a text from the logic does not fire the control's change event:
// the logic calls the handler itself where the window would have fired it.
#include "support/Feedback.h"

#include <array>
#include <string>
#include <string_view>

namespace velt {

// A list box of performer names (LB_0, LB_1, LB_2), multi-selection.
class IListBox {
  public:
    virtual ~IListBox() = default;
    virtual int count() const = 0;
    virtual std::string text(int i) const = 0;
    // Replacing an item's text leaves it unselected.
    virtual void setText(int i, std::string_view cp1251) = 0;
    virtual void append(std::string_view cp1251) = 0;
    virtual void remove(int i) = 0;
    virtual bool isSelected(int i) const = 0;

    // What is shown after item i's name (UTF-8, e.g. " (37)"); empty for
    // nothing. Not part of the item's text, and its selection stays.
    virtual void setDetail(int i, std::string_view utf8) {}
    // Removes the items from `position` to the end.
    virtual void removeFrom(int position)
    {
        while (count() > position)
            remove(position);
    }
    // A refresh of the whole list runs between these two calls; a list may
    // gather its changes and show them at the end.
    virtual void beginRefresh() {}
    virtual void endRefresh() {}
};

// The category check list RXCategory.
class ICheckList {
  public:
    virtual ~ICheckList() = default;
    virtual void clear() = 0;
    virtual void add(std::string_view cp1251) = 0;
    virtual void setChecked(int i, bool checked) = 0;
    virtual bool isChecked(int i) const = 0;
    virtual int count() const = 0;
};

// A text box: the folder box DEPgPath, the file box FEXlt.
class ITextBox {
  public:
    virtual ~ITextBox() = default;
    virtual std::string text() const = 0;
    virtual void setText(const std::string& utf8) = 0;
};

// The period box CBMonth (the months, then the quarters and the year): a
// drop-down list with a selected item.
class IComboBox {
  public:
    virtual ~IComboBox() = default;
    virtual void clear() = 0;
    virtual void add(const std::string& utf8) = 0;
    virtual int count() const = 0;
    virtual std::string itemText(int i) const = 0;
    // -1 when no item is selected (e.g. a text typed that names no item).
    virtual int selectedIndex() const = 0;
    virtual void setSelectedIndex(int i) = 0;
};

// The year box RXYear.
class INumberBox {
  public:
    virtual ~INumberBox() = default;
    virtual double value() const = 0;
    virtual void setValue(double v) = 0;
};

// The report button SBExec.
class IButton {
  public:
    virtual ~IButton() = default;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// The group box of a performer list (GB_0, GB_1, GB_2): its caption, made
// of the designed words and the list's count, which the window fits to the
// box's width (FitListCaption), and its tool tip (empty for none).
class IListCaption {
  public:
    virtual ~IListCaption() = default;
    virtual void setCaption(const std::string& wordsUtf8, const std::string& countUtf8) = 0;
    virtual void setToolTip(const std::string& utf8) = 0;
};

// A line of text in the window, such as the note on the scheduler folder;
// an empty text hides it.
class ITextLine {
  public:
    virtual ~ITextLine() = default;
    virtual void setText(const std::string& utf8) = 0;
};

// The application object.
class IApplication {
  public:
    virtual ~IApplication() = default;
    // Asks the program to end once the event loop runs.
    virtual void requestEnd() = 0;
};

// Every control the main window's logic drives. All pointers must be set
// before FormCreate except `progress` (none: nothing is shown), `GB`
// (none: no counts are shown) and `folderNote`.
struct FormControls {
    ITextBox* DEPgPath = nullptr;
    ITextBox* FEXlt = nullptr;
    IComboBox* CBMonth = nullptr;
    INumberBox* RXYear = nullptr;
    IButton* SBExec = nullptr;
    ICheckList* RXCategory = nullptr;
    std::array<IListBox*, 3> LB{};     // LB_0, LB_1, LB_2
    std::array<IListCaption*, 3> GB{}; // GB_0, GB_1, GB_2 (optional)
    IMessages* messages = nullptr;
    IProgress* progress = nullptr;
    IApplication* application = nullptr;
    ITextLine* folderNote = nullptr; // what the scheduler folder lacks (optional)
};

} // namespace velt
