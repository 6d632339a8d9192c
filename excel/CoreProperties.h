#pragma once
// The package's core properties part (docProps/core.xml): the dates of a
// workbook. A workbook made from a template is a new document, so it carries
// the time it was made, not the template's dates.
#include <chrono>
#include <string>
#include <string_view>

namespace velt::excel {

constexpr const char* kCorePropertiesType = "application/vnd.openxmlformats-package.core-properties+xml";
constexpr const char* kCorePropertiesRel =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

// A UTC time in the W3C date-time form of the part, to whole seconds:
// "2026-11-05T09:41:07Z".
std::string W3cdtf(std::chrono::system_clock::time_point t);

// The part with dcterms:created and dcterms:modified set to madeAt (typed
// dcterms:W3CDTF); missing elements, and the namespace declarations they
// need, are added. An empty text gives a new part holding the two dates.
// A part that is not well-formed XML is returned unchanged: it is kept as
// the template had it, like any part the engine cannot read.
std::string StampCoreProperties(std::string_view coreXml, std::chrono::system_clock::time_point madeAt);

} // namespace velt::excel
