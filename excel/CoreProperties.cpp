/*
 * Rewrites the core properties XML so that its created and modified dates carry one given time.
 * The text is parsed with pugixml; for empty input a fresh root with the usual namespace
 * declarations is made instead. SetDate then finds or adds each dcterms element, matching by local
 * name and resolved namespace rather than by prefix. The namespace helpers resolve, find or
 * declare prefixes by walking xmlns attributes up through the ancestors, and the result is
 * serialised with an XML declaration in front.
 */
#include "excel/CoreProperties.h"

#include "excel/XmlText.h"
#include "support/Clock.h"

#include <ctime>

namespace velt::excel {

namespace {

constexpr const char* kCoreNs = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
constexpr const char* kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr const char* kDcTermsNs = "http://purl.org/dc/terms/";
constexpr const char* kDcmiTypeNs = "http://purl.org/dc/dcmitype/";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

std::string_view PrefixOf(std::string_view qname)
{
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view LocalName(std::string_view qname)
{
    const auto colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// The namespace a prefix stands for at node n ("" for the default namespace).
std::string_view NamespaceAt(pugi::xml_node n, std::string_view prefix)
{
    // The default namespace is looked up as a plain "xmlns" attribute; an undeclared prefix gives
    // an empty view.
    const std::string decl = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (; n; n = n.parent())
        if (auto a = n.attribute(decl.c_str()))
            return a.value();
    return {};
}

// A prefix bound to uri at node n, or "" when none is.
std::string BoundPrefix(pugi::xml_node n, std::string_view uri)
{
    for (auto p = n; p; p = p.parent())
        for (auto a : p.attributes()) {
            const std::string_view name = a.name();
            if (name.starts_with("xmlns:") && a.value() == uri) {
                const std::string prefix(name.substr(6));
                // A prefix found on an ancestor counts only while n still resolves it to uri, that
                // is, when no nearer element redeclares it.
                if (NamespaceAt(n, prefix) == uri) // not rebound further down
                    return prefix;
            }
        }
    return {};
}

// A prefix for uri usable anywhere below root: the one bound there, else
// `preferred` (or a numbered variant of it, when that one is taken) declared on root.
std::string EnsurePrefix(pugi::xml_node root, std::string_view uri, const std::string& preferred)
{
    if (std::string p = BoundPrefix(root, uri); !p.empty())
        return p;
    std::string p = preferred;
    // The preferred prefix is used unless root already resolves it to another namespace; a prefix
    // bound to uri was returned above. Otherwise "dcterms1", "dcterms2" and so on are tried until
    // one is free.
    for (int k = 1; !NamespaceAt(root, p).empty(); ++k)
        p = preferred + std::to_string(k);
    root.append_attribute(("xmlns:" + p).c_str()) = std::string(uri).c_str();
    return p;
}

void SetDate(pugi::xml_node root, const char* local, const std::string& when)
{
    pugi::xml_node element;
    // Only direct children of root are searched, and the first match wins, whatever prefix it is
    // written with.
    for (auto c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local &&
            NamespaceAt(c, PrefixOf(c.name())) == kDcTermsNs) {
            element = c;
            break;
        }
    if (!element)
        element = root.append_child((EnsurePrefix(root, kDcTermsNs, "dcterms") + ":" + local).c_str());
    // xsi:type names the W3CDTF type by the prefix the dcterms namespace has here.
    std::string xsi = BoundPrefix(element, kXsiNs);
    // An xsi prefix already in scope at the element is reused; otherwise one is declared on root.
    if (xsi.empty())
        xsi = EnsurePrefix(root, kXsiNs, "xsi");
    const std::string terms = BoundPrefix(element, kDcTermsNs);
    // Any existing xsi:type, under whatever prefix, is removed first so that the element ends with
    // exactly one. next is read before the removal because removal ends a's validity.
    for (auto a = element.first_attribute(); a;) {
        auto next = a.next_attribute();
        if (LocalName(a.name()) == "type" && NamespaceAt(element, PrefixOf(a.name())) == kXsiNs)
            element.remove_attribute(a);
        a = next;
    }
    element.append_attribute((xsi + ":type").c_str()) = (terms + ":W3CDTF").c_str();
    // Old content, child elements included, is dropped so that the element holds only the date
    // text.
    while (element.first_child())
        element.remove_child(element.first_child());
    element.text().set(when.c_str());
}

} // namespace

std::string W3cdtf(std::chrono::system_clock::time_point t)
{
    // Flooring drops fractions of a second, so 09:41:07.9 prints as 09:41:07.
    const std::time_t secs =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm tm{};
    UtcCalendar(secs, tm);
    char buf[32];
    // The fixed form is 20 characters for a four-digit year, well inside buf.
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string StampCoreProperties(std::string_view coreXml, std::chrono::system_clock::time_point madeAt)
{
    pugi::xml_document doc;
    // Empty input starts a new part with the cp, dc, dcterms, dcmitype and xsi prefixes declared,
    // so SetDate finds the dcterms and xsi prefixes already bound.
    if (coreXml.empty()) {
        auto root = doc.append_child("cp:coreProperties");
        root.append_attribute("xmlns:cp") = kCoreNs;
        root.append_attribute("xmlns:dc") = kDcNs;
        root.append_attribute("xmlns:dcterms") = kDcTermsNs;
        root.append_attribute("xmlns:dcmitype") = kDcmiTypeNs;
        root.append_attribute("xmlns:xsi") = kXsiNs;
    } else if (!LoadXml(doc, coreXml).empty() || !doc.document_element()) {
        return std::string(coreXml);
    }
    auto root = doc.document_element();
    const std::string when = W3cdtf(madeAt);
    // Both dates get the same string, so created equals modified in the output.
    SetDate(root, "created", when);
    SetDate(root, "modified", when);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + NodeXml(root);
}

} // namespace velt::excel
