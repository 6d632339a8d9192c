#pragma once
// The command line's JSON: nlohmann values written on one line with ", "
// between items and ": " after each key, the layout the command line has
// always printed (nlohmann's own compact form has no spaces). Keys keep
// their order in an ordered_json; strings and numbers are nlohmann's own
// text, UTF-8 as it is, control characters escaped.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace velt::cli {

// Throws velt::Error when a text is not valid UTF-8: the command line's
// texts are converted from Windows-1251 and always are, so this is a fault
// to report, never a text to mend by replacing what cannot be written.
std::string JsonText(const nlohmann::ordered_json& value);

// Appends a Windows-1251 text as a JSON string: the very bytes JsonText
// writes for the text's UTF-8 form, without building that form or a value.
// For output too large to build as values first (the report's tables).
void AppendJsonString1251(std::string& out, std::string_view cp1251);

} // namespace velt::cli
