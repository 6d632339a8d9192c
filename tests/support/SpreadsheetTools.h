#pragma once
// Helpers of the spreadsheet tests (the engine's and the report output's):
// the fixture files, the two independent readers the output is checked with
// (LibreOffice headless and openpyxl under Debian's Python), and zip
// archives built and taken apart for odd variants of a template.
#include "tests/support/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velt::testing {

// The engine's test workbooks (excel/tests/data).
std::filesystem::path DataDir();
// The shipped report template.
std::filesystem::path ReportTemplate();

bool HaveProgram(const char* path);
bool HaveSoffice();
bool HaveOpenpyxl();

// Runs a command (paths in it come from the tests' own temporary folders) and
// returns its stdout; the exit status goes to *status when given.
std::string Capture(const std::string& cmd, int* status = nullptr);

std::vector<std::string> SplitCsvLine(const std::string& line);

using CsvTable = std::vector<std::vector<std::string>>;

// Every sheet of a workbook as LibreOffice exports it, through "soffice
// --headless --convert-to csv". Keyed by sheet name. By default numbers and
// times are written in LibreOffice's plain form (a time as "03:25:00 AM");
// with asShown each cell is the text its number format displays.
std::map<std::string, CsvTable> LibreOfficeSheets(const std::filesystem::path& workbook,
                                                  const std::filesystem::path& work,
                                                  std::string* log = nullptr, bool asShown = false);

// Cell of a CSV table by 1-based row and column; empty when outside.
std::string At(const CsvTable& t, int row, int col);

// Runs a Python snippet under /usr/bin/python3 with the workbook path as argv[1]; returns stdout.
std::string Openpyxl(const std::filesystem::path& work, const std::string& script,
                     const std::filesystem::path& workbook, int* status = nullptr);

using ZipEntryList = std::vector<std::pair<std::string, std::string>>;

// A zip archive built from (name, bytes) pairs, names stored as given.
std::string MakeZip(const ZipEntryList& entries);

// The entries of a zip archive, in archive order. Throws std::runtime_error
// when the bytes are not a zip archive.
ZipEntryList ZipEntries(const std::string& bytes);

inline const std::string kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The shipped template's zip entries, for building odd variants of it.
ZipEntryList TemplateEntries();

// The bytes of an entry, made empty when it is missing.
std::string& EntryBytes(ZipEntryList& entries, const std::string& name);

// Adds relationship elements to a relationship part (made when missing).
void AddRelationships(ZipEntryList& entries, const std::string& relsPart, const std::string& xml);

// The bytes a raw deflate stream stands for, when it is one stream of
// exactly `size` bytes whose CRC-32 is `crc`; "not the part's bytes" else.
std::string Inflate(const std::string& deflated, std::uint64_t size, std::uint32_t crc);

} // namespace velt::testing
