#pragma once
// Legacy binary templates (.xlt, .xls: OLE compound files). The engine reads
// only the open package format; a legacy file is converted with LibreOffice
// (soffice --headless --convert-to xlsx) into a private temporary folder that
// is removed afterwards. The program is started with an argument vector,
// never through a shell, and is stopped when it takes longer than a minute.
#include <filesystem>
#include <optional>
#include <string>

namespace velt::excel {

// True for the signature of an OLE compound file.
bool IsLegacyWorkbook(const std::string& bytes);

// The converted workbook's bytes. SpreadsheetError naming the file when
// LibreOffice is missing (with how to save the template as .xltx) or fails.
std::string ConvertLegacyWorkbook(const std::filesystem::path& legacyFile);

} // namespace velt::excel
