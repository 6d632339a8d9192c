#pragma once
// Escaping of texts written into package parts. Characters that XML 1.0
// cannot carry (control characters other than tab, line feed and carriage
// return) are written in the spreadsheet's own _xHHHH_ form.
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace velt::excel {

void AppendXmlText(std::string& out, std::string_view text);
void AppendXmlAttr(std::string& out, std::string_view text);
// Reverses the _xHHHH_ form when a part is read.
std::string DecodeEscapedControls(std::string_view text);
// True when the text needs xml:space="preserve" (leading/trailing blank or line break).
bool NeedsPreserve(std::string_view text);

constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Rewrites elements in the spreadsheet namespace written with a prefix
// (<x:row>) to the default namespace, so the rest of the engine can address
// them by their plain names. Other namespaces are left alone.
void UnprefixMainNamespace(pugi::xml_node root);

// Elements nested deeper than this are refused when a part is parsed: the
// XML library frees and copies subtrees recursively, so the depth of a
// parsed document must not be left to the file. Real parts stay far below it.
constexpr unsigned kMaxXmlDepth = 1000;

// Parses a part into doc. Empty on success, else what is wrong ("malformed
// XML: ... at offset N", or the nesting limit), for the caller to prefix
// with the file and part names.
std::string LoadXml(pugi::xml_document& doc, std::string_view bytes, unsigned options = pugi::parse_default);

// Serialises a node (or a whole document) without added whitespace.
std::string NodeXml(const pugi::xml_node& node);

} // namespace velt::excel
