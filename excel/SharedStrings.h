#pragma once
// The shared strings part (xl/sharedStrings.xml): the table of cell texts.
// Plain entries are kept as text and looked up by hash when a cell is
// written; rich-text entries of the template are kept as their XML.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velt::excel {

class PartCompressor;

class SharedStrings {
  public:
    // Parses the part; SpreadsheetError (naming partName in file) when malformed.
    void load(const std::string& xml, const std::string& file, const std::string& partName);
    // Index of the plain text, appended when new.
    std::uint32_t intern(std::string_view utf8);
    std::size_t size() const { return entries_.size(); }
    // Plain text of an entry (rich text flattened); empty when out of range.
    std::string text(std::uint32_t index) const;
    // The part; refCount is the number of cells that use the table.
    std::string serialize(std::uint64_t refCount) const;
    // The same part written into a compressor as it is made.
    void write(PartCompressor& out, std::uint64_t refCount) const;

  private:
    // The entries' texts lie one after another in texts_ (tens of thousands
    // of names: no allocation for each); the few rich entries keep their XML.
    struct Entry {
        std::size_t offset = 0,
                    size = 0;        // of the plain text, or the flattened text of a rich entry, in texts_
        std::uint32_t rich = kPlain; // in rich_, the inner XML of a rich <si>
    };
    static constexpr std::uint32_t kPlain = 0xFFFFFFFFu;
    std::string_view textOf(const Entry& e) const { return {texts_.data() + e.offset, e.size}; }
    // The part's text into o, afterEntry() called after each entry.
    template <class AfterEntry>
    void writeText(std::string& o, std::uint64_t refCount, AfterEntry afterEntry) const;
    void add(std::string_view text, std::uint32_t rich);
    // The plain entries by their text: an open-addressed table of entry
    // numbers (plus one; 0 is a free slot), so that each text is held once,
    // in its entry, and a lookup makes no string. Each slot carries its
    // text's hash: a lookup reads the entry's text only when that matches,
    // so a new text is mostly found new without it.
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t entry = 0; // entry number plus one, 0 free
    };
    std::uint32_t find(std::string_view utf8, std::size_t hash) const;
    void index(std::uint32_t entry, std::size_t hash);
    void grow();
    std::vector<Entry> entries_;
    std::string texts_;
    std::vector<std::string> rich_;
    std::vector<Slot> slots_;
    std::size_t indexed_ = 0;
};

} // namespace velt::excel
