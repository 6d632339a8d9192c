#pragma once
// In-memory stand-ins for the controls the logic drives, for tests without a
// display. They record what happened so tests can assert on it.
#include "support/Controls.h"
#include "support/Text.h"

#include <string>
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

// The program's own in-memory check list serves the tests as it is.
using FakeCheckList = InMemoryCheckList;

class FakeMessages final : public IMessages {
  public:
    std::vector<std::string> warnings, errors, infos;
    void warning(const std::string& s) override { warnings.push_back(s); }
    void error(const std::string& s) override { errors.push_back(s); }
    void information(const std::string& s) override { infos.push_back(s); }
};

class RecordingProgress final : public IProgress {
  public:
    std::vector<std::pair<std::string, double>> calls;
    void Show_Progress(const std::string& t, double p) override { calls.emplace_back(t, p); }
};

} // namespace velt::testing
