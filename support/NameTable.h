#pragma once
// A table of values by name for the passes that look up every record of a
// large array by a text field (a song's performer): the names are views into
// storage that outlives the table, the values lie in one array in the order
// the names were added, and the look-up is an open-addressed table of small
// slots, so that a pass makes no allocation per name and a name already seen
// costs one slot and one text comparison.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace velt {

template <class Value> class NameTable {
  public:
    // expected: about how many distinct names will come (a hint).
    explicit NameTable(std::size_t expected = 0)
    {
        std::size_t n = 16;
        while (n < 2 * expected)
            n *= 2;
        slots_.assign(n, Slot{});
        entries_.reserve(expected);
    }

    // The value of name, made as Value{} when the name is new (second: true);
    // the pointer holds until the next insert. The name's text must stay
    // where it is as long as the table is used.
    std::pair<Value*, bool> insert(std::string_view name)
    {
        const std::size_t hash = std::hash<std::string_view>{}(name);
        const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
        std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        for (; slots_[i].entry != 0; i = (i + 1) & mask) {
            const Slot slot = slots_[i];
            if (slot.tag == tag && entries_[slot.entry - 1].first == name)
                return {&entries_[slot.entry - 1].second, false};
        }
        entries_.emplace_back(name, Value{});
        if (2 * entries_.size() > slots_.size()) {
            grow();
            mask = slots_.size() - 1;
            for (i = hash & mask; slots_[i].entry != 0; i = (i + 1) & mask) {
            }
        }
        slots_[i] = {static_cast<std::uint32_t>(entries_.size()), tag};
        return {&entries_.back().second, true};
    }

    // The value of name, or null when the table does not hold it.
    const Value* find(std::string_view name) const
    {
        const std::size_t hash = std::hash<std::string_view>{}(name);
        const auto tag = static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask; slots_[i].entry != 0; i = (i + 1) & mask) {
            const Slot slot = slots_[i];
            if (slot.tag == tag && entries_[slot.entry - 1].first == name)
                return &entries_[slot.entry - 1].second;
        }
        return nullptr;
    }

    std::size_t size() const noexcept { return entries_.size(); }
    // The names and their values, in the order the names were added.
    const std::vector<std::pair<std::string_view, Value>>& entries() const noexcept { return entries_; }

  private:
    struct Slot {
        std::uint32_t entry = 0; // entry number plus one; 0 is a free slot
        std::uint32_t tag = 0;   // the high half of the name's hash
    };

    void grow()
    {
        slots_.assign(slots_.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        // The entry just added has no slot yet: the caller places it.
        for (std::size_t e = 0; e + 1 < entries_.size(); ++e) {
            const std::size_t hash = std::hash<std::string_view>{}(entries_[e].first);
            std::size_t i = hash & mask;
            while (slots_[i].entry != 0)
                i = (i + 1) & mask;
            slots_[i] = {static_cast<std::uint32_t>(e + 1),
                         static_cast<std::uint32_t>(static_cast<std::uint64_t>(hash) >> 32)};
        }
    }

    std::vector<Slot> slots_;
    std::vector<std::pair<std::string_view, Value>> entries_;
};

} // namespace velt
