/*
 * Writes text and attribute values as escaped XML, turns "_xHHHH_" escapes below 0x80 back into
 * single bytes, and loads, unprefixes and prints pugixml trees. Escaping consults the kLook table
 * byte by byte and appends untouched runs in one piece. LoadXml parses, then walks every element
 * with the stackless NextElement and rejects the tree when any element lies deeper than
 * kMaxXmlDepth. UnprefixMainNamespace uses the same walk to strip the root's prefix from every
 * element bound to kMainNs.
 */
#include "excel/XmlText.h"

#include <array>
#include <cstdio>

namespace velt::excel {

namespace {

// The bytes that may need more than themselves: & < > " (in attributes),
// control characters, and '_' (which may begin "_xHHHH_"); all others,
// most of any text, are copied as they are.
constexpr std::array<bool, 256> kLook = [] {
    std::array<bool, 256> look{};
    for (int c = 0; c < 0x20; ++c)
        look[static_cast<std::size_t>(c)] = true;
    for (const char c : {'&', '<', '>', '"', '_'})
        look[static_cast<unsigned char>(c)] = true;
    return look;
}();

void AppendEscaped(std::string& out, std::string_view s, bool attr)
{
    // run is where the pending unchanged bytes begin; they are appended only when a replacement is
    // due, or at the end.
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (!kLook[c])
            continue;
        const char* rep = nullptr;
        char buf[16];
        if (c == '&')
            rep = "&amp;";
        else if (c == '<')
            rep = "&lt;";
        else if (c == '>')
            rep = "&gt;";
        else if (attr && c == '"')
            rep = "&quot;";
        else if (attr && (c == '\n' || c == '\r' || c == '\t')) {
            // In attributes, tab, newline and carriage return become character references such as
            // "&#10;", which a reader's attribute normalisation would otherwise turn into spaces.
            std::snprintf(buf, sizeof buf, "&#%d;", c);
            rep = buf;
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            // Other control bytes use the spreadsheet escape, e.g. 0x01 becomes "_x0001_"; in
            // element text, tab, newline and carriage return are kept as they are.
            std::snprintf(buf, sizeof buf, "_x%04X_", c);
            rep = buf;
        } else if (c == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            rep = "_x005F_"; // a literal "_xHHHH_" must not read back as an escape
        }
        if (rep) {
            out.append(s.data() + run, i - run);
            out.append(rep);
            run = i + 1;
        }
    }
    // When nothing was replaced, this appends the whole input at once.
    out.append(s.data() + run, s.size() - run);
}

int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void AppendXmlText(std::string& out, std::string_view text)
{
    AppendEscaped(out, text, false);
}
void AppendXmlAttr(std::string& out, std::string_view text)
{
    AppendEscaped(out, text, true);
}

std::string DecodeEscapedControls(std::string_view s)
{
    if (s.find("_x") == std::string_view::npos)
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
            int v = 0;
            bool ok = true;
            for (int k = 2; k < 6; ++k) {
                const int h = Hex(s[i + k]);
                ok = ok && h >= 0;
                v = v * 16 + (h < 0 ? 0 : h);
            }
            // Bad hex digits or a value of 0x80 or above leave the underscore as it is, and the
            // copy goes on from the next character; "_x000A_" becomes '\n', skipping the six
            // characters after the underscore.
            if (ok && v < 0x80) {
                out += static_cast<char>(v);
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool NeedsPreserve(std::string_view t)
{
    if (t.empty())
        return false;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // For example " a", "a " and "a\nb" need xml:space="preserve", while "a b" does not.
    return blank(t.front()) || blank(t.back()) || t.find('\n') != std::string_view::npos;
}

namespace {

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

// The next element after n in document order below root, or null: a walk
// that keeps no stack, so any depth costs the same.
pugi::xml_node NextElement(pugi::xml_node n, pugi::xml_node root, unsigned* depth = nullptr)
{
    // depth rises by one when the walk descends into a first child and falls by one for each
    // parent it climbs back through.
    for (auto c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            if (depth)
                ++*depth;
            return c;
        }
    while (n && n != root) {
        for (auto s = n.next_sibling(); s; s = s.next_sibling())
            if (s.type() == pugi::node_element)
                return s;
        n = n.parent();
        if (depth)
            --*depth;
    }
    return {};
}

} // namespace

std::string LoadXml(pugi::xml_document& doc, std::string_view bytes, unsigned options)
{
    const auto res = doc.load_buffer(bytes.data(), bytes.size(), options);
    if (!res)
        return std::string("malformed XML: ") + res.description() + " at offset " +
               std::to_string(res.offset);
    // The first element below the document counts as depth 1.
    unsigned depth = 0;
    for (auto n = NextElement(doc, doc, &depth); n; n = NextElement(n, doc, &depth))
        if (depth > kMaxXmlDepth) {
            // The tree is cleared so no partly accepted document stays loaded.
            doc.reset();
            return "elements are nested deeper than " + std::to_string(kMaxXmlDepth) + " levels";
        }
    return {};
}

void UnprefixMainNamespace(pugi::xml_node root)
{
    std::string_view nm = root.name();
    const auto colon = nm.find(':');
    if (colon == std::string_view::npos)
        return;
    // For "x:worksheet" the prefix is "x:" and the declaration looked up is "xmlns:x".
    const std::string prefix(nm.substr(0, colon + 1));
    const std::string decl = "xmlns:" + prefix.substr(0, prefix.size() - 1);
    if (std::string_view(root.attribute(decl.c_str()).value()) != kMainNs)
        return;
    root.set_name(std::string(nm.substr(colon + 1)).c_str());
    for (auto c = NextElement(root, root); c; c = NextElement(c, root)) {
        const std::string_view cn = c.name();
        // Elements with any other prefix, or with no prefix, keep their names.
        if (cn.size() > prefix.size() && cn.substr(0, prefix.size()) == prefix)
            c.set_name(std::string(cn.substr(prefix.size())).c_str());
    }
    // The default declaration keeps the now unprefixed names in the main namespace; the prefixed
    // declaration stays on the root.
    if (!root.attribute("xmlns"))
        root.prepend_attribute("xmlns") = kMainNs;
}

std::string NodeXml(const pugi::xml_node& node)
{
    StringWriter w;
    // format_raw adds no indentation or line breaks.
    node.print(w, "", pugi::format_raw);
    return w.out;
}

} // namespace velt::excel
