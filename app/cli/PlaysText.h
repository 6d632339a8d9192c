#pragma once
// The play list as the "plays" command prints it: a readable table, CSV
// (UTF-8, ';' between fields, a header row) or a JSON array of objects.
#include "report/PlayList.h"

#include <functional>
#include <string_view>

namespace velt::cli {

enum class PlaysFormat { Text, Csv, Json };

// Writes the list in pieces through write(), which answers false when the
// output failed: the writing stops there and false is returned.
bool WritePlays(const PlayList& list, PlaysFormat format, const std::function<bool(std::string_view)>& write);

} // namespace velt::cli
