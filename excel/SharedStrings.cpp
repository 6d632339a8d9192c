#include "excel/SharedStrings.h"

#include "excel/XmlText.h"
#include "support/Error.h"

#include <pugixml.hpp>

#include <sstream>

namespace velt::excel {

namespace {

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

} // namespace

void SharedStrings::load(const std::string& xml, const std::string& file, const std::string& partName)
{
    pugi::xml_document doc;
    if (const std::string err = LoadXml(doc, xml, pugi::parse_default | pugi::parse_ws_pcdata_single);
        !err.empty())
        throw SpreadsheetError(file + ": " + partName + ": " + err);
    for (auto si : doc.document_element().children()) {
        if (std::string_view(si.name()).ends_with("si") == false)
            continue;
        Entry e;
        auto children = si.children();
        auto t = si.first_child();
        const bool plain = t && std::string_view(t.name()).ends_with("t") && !t.next_sibling();
        if (plain) {
            e.text = DecodeEscapedControls(t.text().get());
        } else {
            for (auto n : si.select_nodes(".//*[local-name()='t']"))
                if (!std::string_view(n.node().parent().name()).ends_with("rPh"))
                    e.text += n.node().text().get();
            e.text = DecodeEscapedControls(e.text);
            StringWriter w;
            for (auto c : children)
                c.print(w, "", pugi::format_raw);
            e.rich = w.out;
            if (e.rich.empty())
                e.rich = "<t/>";
        }
        if (e.rich.empty())
            index_.emplace(e.text, static_cast<std::uint32_t>(entries_.size()));
        entries_.push_back(std::move(e));
    }
}

std::uint32_t SharedStrings::intern(std::string_view utf8)
{
    auto it = index_.find(utf8);
    if (it != index_.end())
        return it->second;
    const auto idx = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({std::string(utf8), {}});
    index_.emplace(std::string(utf8), idx);
    return idx;
}

std::string SharedStrings::text(std::uint32_t index) const
{
    return index < entries_.size() ? entries_[index].text : std::string();
}

std::string SharedStrings::serialize(std::uint64_t refCount) const
{
    std::string o;
    o.reserve(entries_.size() * 32 + 256);
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"";
    o += std::to_string(refCount);
    o += "\" uniqueCount=\"";
    o += std::to_string(entries_.size());
    o += "\">";
    for (const auto& e : entries_) {
        o += "<si>";
        if (!e.rich.empty()) {
            o += e.rich;
        } else {
            o += NeedsPreserve(e.text) ? "<t xml:space=\"preserve\">" : "<t>";
            AppendXmlText(o, e.text);
            o += "</t>";
        }
        o += "</si>";
    }
    o += "</sst>";
    return o;
}

} // namespace velt::excel
