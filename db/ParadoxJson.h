#pragma once
// One record of a Paradox table as a JSON object, in the form of the
// reference dumps: field names as keys in field order; Alpha as UTF-8 text;
// Short/Long/AutoInc as integers; Number/Money as numbers (17 significant
// digits); Logical as true/false; Date {"days","iso"}; Time {"ms","iso"};
// Timestamp {"days","iso","ms"}; BCD as decimal text; Bytes {"hex"}; the
// memo family {"len","sha256","mod"} (Memo adds "text"); NULL as null. A
// value that cannot be decoded (a damaged BCD, a blob whose .MB is missing)
// becomes {"error": message, "hex": raw field bytes}; an I/O error reading
// the .MB (TableReadError) is thrown instead.
#include "db/Paradox.h"

#include <ostream>
#include <string>
#include <string_view>

namespace velt {
class SingleByteCodePage;
}

namespace velt::db {

// `decoder` null: text is the reader's Windows-1251, converted to UTF-8;
// otherwise the raw bytes are decoded from that code page directly.
void WriteRowJson(std::ostream& out, const Table& table, const Row& row, const SingleByteCodePage* decoder);

// Lower-case hex SHA-256 of the bytes.
std::string Sha256Hex(std::string_view data);

} // namespace velt::db
