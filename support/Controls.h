#pragma once
// The control operations the logic needs of a window toolkit, and nothing
// more. The Qt window implements them; tests use plain in-memory stand-ins.
//
// Encodings: list and check-list item texts are Windows-1251 bytes (they are
// scheduler names); message texts are UTF-8.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Modal message boxes with a single OK button.
class IMessages {
  public:
    virtual ~IMessages() = default;
    virtual void warning(const std::string& utf8) = 0;
    virtual void error(const std::string& utf8) = 0;
    // An informational note (used once, after importing an old association table).
    virtual void information(const std::string& utf8) { warning(utf8); }
};

// The progress window's single operation. An empty text keeps the message
// line; a negative percent hides the bar; an empty text with percent <= 0
// closes the window.
class IProgress {
  public:
    virtual ~IProgress() = default;
    virtual void Show_Progress(const std::string& utf8Text, double Percent) = 0;
};

// Headless stand-ins: no window, nothing shown.
class NullProgress final : public IProgress {
  public:
    void Show_Progress(const std::string&, double) override {}
};

// The category check list without a window: its items and their ticks, in
// order. The command line runs the report over it; tests fill and read it.
class InMemoryCheckList final : public ICheckList {
  public:
    std::vector<std::pair<std::string, bool>> items; // text (Windows-1251), ticked
    void clear() override { items.clear(); }
    void add(std::string_view s) override { items.emplace_back(std::string(s), false); }
    void setChecked(int i, bool c) override { items.at(static_cast<std::size_t>(i)).second = c; }
    bool isChecked(int i) const override { return items.at(static_cast<std::size_t>(i)).second; }
    int count() const override { return static_cast<int>(items.size()); }
};

} // namespace velt
