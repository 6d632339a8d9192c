#pragma once
// JSON string literals, the one writer of the command line's JSON (the
// report's tables, the table dump): quotes and backslashes escaped, control
// characters in the short forms where JSON has them (\b \t \n \f \r) and
// \u00xx otherwise; every other byte as it is. The texts are not checked:
// the callers' texts are UTF-8 converted from single-byte code pages, which
// always is.
#include <string>
#include <string_view>

namespace velt {

// A UTF-8 text as a JSON string.
void AppendJsonString(std::string& out, std::string_view utf8);

// A Windows-1251 text as a JSON string: the very bytes AppendJsonString
// writes for the text's UTF-8 form, without building that form (for output
// too large to build first, the report's tables).
void AppendJsonString1251(std::string& out, std::string_view cp1251);

} // namespace velt
