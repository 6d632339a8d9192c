/*
 * Keeps the shared-strings table as entries whose texts sit end to end in one string, with rich
 * entries' XML held apart, plus a linear-probing hash table over the plain entries. load turns a
 * template's part into entries. intern finds or appends plain texts while cells are written.
 * serialize and write produce the part again in entry order, so an entry's number stays its index
 * in the part. find, index and grow share slots_, whose size is zero or a power of two and which
 * index keeps at most half full.
 */
#include "excel/SharedStrings.h"

#include "excel/PartCompressor.h"
#include "excel/XmlText.h"
#include "support/Error.h"

#include <pugixml.hpp>

#include <algorithm>

namespace velt::excel {

namespace {

// Returned by find when no indexed plain entry has the text.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

} // namespace

void SharedStrings::load(const std::string& xml, const std::string& file, const std::string& partName)
{
    pugi::xml_document doc;
    // parse_ws_pcdata_single keeps a whitespace-only text that is an element's only child, so a t
    // holding only spaces keeps them.
    if (const std::string err = LoadXml(doc, xml, pugi::parse_default | pugi::parse_ws_pcdata_single);
        !err.empty())
        throw SpreadsheetError(file + ": " + partName + ": " + err);
    for (auto si : doc.document_element().children()) {
        // Names are matched by their ending, so a prefixed si is taken too; other children of the
        // root are skipped.
        if (std::string_view(si.name()).ends_with("si") == false)
            continue;
        std::string text, rich;
        auto children = si.children();
        auto t = si.first_child();
        // A plain entry is an si whose one child is a t; any other shape, such as several runs or
        // added elements, is kept as rich XML.
        const bool plain = t && std::string_view(t.name()).ends_with("t") && !t.next_sibling();
        if (plain) {
            text = DecodeEscapedControls(t.text().get());
        } else {
            // The flattened text joins every t below the si except those under an rPh element; it
            // is what text() returns for a rich entry.
            for (auto n : si.select_nodes(".//*[local-name()='t']"))
                if (!std::string_view(n.node().parent().name()).ends_with("rPh"))
                    text += n.node().text().get();
            text = DecodeEscapedControls(text);
            for (auto c : children)
                rich += NodeXml(c);
            // An si with no children at all ends up here and is written back as an empty t.
            if (rich.empty())
                rich = "<t/>";
        }
        // The number is taken before add appends the entry, so it is the index cells refer to.
        const auto entry = static_cast<std::uint32_t>(entries_.size());
        const std::size_t hash = std::hash<std::string_view>{}(text);
        // The first of equal plain texts is the one found.
        const bool indexed = rich.empty() && find(text, hash) == kNone;
        if (rich.empty()) {
            add(text, kPlain);
        } else {
            rich_.push_back(std::move(rich));
            add(text, static_cast<std::uint32_t>(rich_.size() - 1));
        }
        // A repeated plain text still becomes an entry of its own, since cells of the template
        // name it by number, but only the first copy enters the hash table.
        if (indexed)
            index(entry, hash);
    }
}

// rich is kPlain or an index into rich_; the hash table is left to the caller.
void SharedStrings::add(std::string_view text, std::uint32_t rich)
{
    Entry e;
    e.offset = texts_.size();
    e.size = text.size();
    e.rich = rich;
    texts_.append(text);
    entries_.push_back(e);
}

// Probing starts at hash & mask and moves one slot at a time; it ends at a free slot, which exists
// because index keeps the table at most half full. With 64 slots and hash 130, probing starts at
// slot 2. The stored hash is compared first, so most mismatches read no text.
std::uint32_t SharedStrings::find(std::string_view utf8, std::size_t hash) const
{
    if (slots_.empty())
        return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.entry == 0)
            return kNone;
        if (slot.hash == hash && textOf(entries_[slot.entry - 1]) == utf8)
            return slot.entry - 1;
    }
}

void SharedStrings::index(std::uint32_t entry, std::size_t hash)
{
    // With 64 slots and 32 texts indexed, the 33rd makes 2 * 33 = 66 > 64 and doubles the table to
    // 128; an empty table grows to 64 on the first text.
    if (2 * (indexed_ + 1) > slots_.size())
        grow();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].entry != 0)
        i = (i + 1) & mask;
    // Entry numbers are stored plus one so that 0 can mark a free slot.
    slots_[i] = {hash, entry + 1};
    ++indexed_;
}

void SharedStrings::grow()
{
    // Every used slot is placed again by its kept hash in a table twice the size, at least 64; no
    // text is read.
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].entry != 0)
            i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

// Rich entries are not indexed, so a plain text equal to a rich entry's flattened text gets a new
// plain entry.
std::uint32_t SharedStrings::intern(std::string_view utf8)
{
    const std::size_t hash = std::hash<std::string_view>{}(utf8);
    if (const std::uint32_t found = find(utf8, hash); found != kNone)
        return found;
    const auto entry = static_cast<std::uint32_t>(entries_.size());
    add(utf8, kPlain);
    index(entry, hash);
    return entry;
}

std::string SharedStrings::text(std::uint32_t index) const
{
    return index < entries_.size() ? std::string(textOf(entries_[index])) : std::string();
}

template <class AfterEntry>
void SharedStrings::writeText(std::string& o, std::uint64_t refCount, AfterEntry afterEntry) const
{
    // count is the caller's count of referring cells and uniqueCount the number of entries.
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
    o += std::to_string(refCount);
    o += "\" uniqueCount=\"";
    o += std::to_string(entries_.size());
    o += "\">";
    for (const auto& e : entries_) {
        o += "<si>";
        if (e.rich != kPlain) {
            o += rich_[e.rich];
        } else {
            const std::string_view text = textOf(e);
            // Plain texts are escaped by AppendXmlText and get xml:space="preserve" where
            // NeedsPreserve asks for it.
            o += NeedsPreserve(text) ? "<t xml:space=\"preserve\">" : "<t>";
            AppendXmlText(o, text);
            o += "</t>";
        }
        o += "</si>";
        afterEntry();
    }
    o += "</sst>";
}

std::string SharedStrings::serialize(std::uint64_t refCount) const
{
    std::string o;
    // Room for about 32 bytes per entry plus the header, to spare regrowth.
    o.reserve(entries_.size() * 32 + 256);
    writeText(o, refCount, [] {});
    return o;
}

void SharedStrings::write(PartCompressor& out, std::uint64_t refCount) const
{
    // The part is written straight into the compressor's text, which may take whole chunks after
    // each entry, so a large table is never held whole; the last pass follows the closing tag.
    writeText(out.text(), refCount, [&out] { out.pass(); });
    out.pass();
}

} // namespace velt::excel
