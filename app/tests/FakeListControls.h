#pragma once
// In-memory stand-ins for the performer lists and the category check list
// (app/core/FormControls.h), for tests and the benchmark without a display.
// They record what happened so tests can assert on it.
#include "app/core/FormControls.h"
#include "support/Text.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velt::testing {

class FakeListBox final : public IListBox {
  public:
    struct Item {
        Item(std::string t = {}, bool s = false) : text(std::move(t)), selected(s) {}
        std::string text;
        bool selected = false;
        std::string detail; // UTF-8
    };
    std::vector<Item> items;
    int writes = 0; // setText/append/remove calls
    int refreshes = 0, openRefreshes = 0;

    int count() const override { return static_cast<int>(items.size()); }
    std::string text(int i) const override { return items.at(i).text; }
    void setText(int i, std::string_view s) override
    {
        items.at(i) = Item(std::string(s));
        ++writes;
    }
    void append(std::string_view s) override
    {
        items.emplace_back(std::string(s));
        ++writes;
    }
    void remove(int i) override
    {
        items.erase(items.begin() + i);
        ++writes;
    }
    bool isSelected(int i) const override { return items.at(i).selected; }
    void setDetail(int i, std::string_view utf8) override { items.at(i).detail = std::string(utf8); }
    // The surplus at once (one write per item, as removing them one by one).
    void removeFrom(int position) override
    {
        if (position >= count())
            return;
        writes += count() - position;
        items.erase(items.begin() + position, items.end());
    }
    void beginRefresh() override { ++openRefreshes; }
    void endRefresh() override
    {
        --openRefreshes;
        ++refreshes;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> r;
        for (const auto& it : items)
            r.push_back(it.text);
        return r;
    }
    void select(const std::string& s)
    {
        for (auto& it : items)
            if (it.text == s)
                it.selected = true;
    }
    // Each item as its list shows it: the name (UTF-8) and its detail.
    std::vector<std::string> shown() const
    {
        std::vector<std::string> r;
        for (const auto& it : items)
            r.push_back(Cp1251ToUtf8(it.text) + it.detail);
        return r;
    }
};

// The category check list: its items and their ticks, in order.
class FakeCheckList final : public ICheckList {
  public:
    std::vector<std::pair<std::string, bool>> items; // text (Windows-1251), ticked
    void clear() override { items.clear(); }
    void add(std::string_view s) override { items.emplace_back(std::string(s), false); }
    void setChecked(int i, bool c) override { items.at(static_cast<std::size_t>(i)).second = c; }
    bool isChecked(int i) const override { return items.at(static_cast<std::size_t>(i)).second; }
    int count() const override { return static_cast<int>(items.size()); }
};

} // namespace velt::testing
