#pragma once
// The in-process spreadsheet engine's workbook: a package read from a
// template (.xltx, .xlsx, .xlsm, recognised by content, not by extension;
// a legacy .xlt through LibreOffice when it is installed), its sheets,
// styles, shared strings and defined names, and its saving as an ordinary
// workbook. Parts the engine does not understand are written back as read.
//
// Errors (unreadable, damaged or foreign files, refused operations) are
// velt::SpreadsheetError with a message naming the file and the fault.
#include "excel/DefinedNames.h"
#include "excel/Package.h"
#include "excel/SharedStrings.h"
#include "excel/Styles.h"
#include "excel/Worksheet.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velt::excel {

class Workbook {
  public:
    ~Workbook();
    // A workbook made from a template file. The template is not changed.
    static std::unique_ptr<Workbook> FromTemplate(const std::filesystem::path& path,
                                                  const PackageLimits& limits = {});
    // The same from bytes in memory (fuzzing, tests); displayName names it in messages.
    static std::unique_ptr<Workbook> FromBytes(const std::string& bytes, const std::string& displayName,
                                               const PackageLimits& limits = {});
    // A new workbook with one empty sheet.
    static std::unique_ptr<Workbook> Blank();

    const std::string& displayName() const { return pkg_.displayName(); }

    int sheetCount() const { return static_cast<int>(sheets_.size()); }
    // 0-based; throws SpreadsheetError when out of range.
    Worksheet& sheet(int index);
    const Worksheet& sheet(int index) const;
    int indexOf(const Worksheet& ws) const;
    // Cells cannot be addressed on chart sheets and dialog sheets.
    bool isWorksheet(int index) const { return sheet(index).doc.document_element() != nullptr; }
    // Adds an empty worksheet after sheet `after` (0-based); returns its index.
    int addSheetAfter(int after);
    // Renames a sheet under the spreadsheet's rules (1..31 characters, none of
    // []:*?/\, no leading/trailing apostrophe, unique); formulas and names follow.
    void renameSheet(int index, const std::string& utf8Name);

    int activeSheet() const { return active_; }
    void setActiveSheet(int index);

    // Inserts count empty rows before row `at` of sheet `index`, moving
    // everything below as the spreadsheet does: cells, row formats, merged
    // cells, names, conditional formats, validations, hyperlinks, print areas
    // and titles, drawings, tables, comments, and every formula reference on
    // every sheet that points at moved cells.
    void insertRows(int index, std::int32_t at, std::int32_t count);

    Styles& styles() { return styles_; }
    const Styles& styles() const { return styles_; }
    SharedStrings& strings() { return sst_; }
    const SharedStrings& strings() const { return sst_; }
    DefinedNames& names() { return names_; }
    const DefinedNames& names() const { return names_; }
    const Package& package() const { return pkg_; }

    // What was repaired while the file was read, one message each, naming the
    // file (entries left out for names that are not part names). The front
    // ends show them as warnings.
    std::vector<std::string> warnings() const;

    // When the workbook was made (the clock at reading or creation); saving
    // writes it as the created and modified dates of the core properties.
    std::chrono::system_clock::time_point madeAt() const { return madeAt_; }
    void setMadeAt(std::chrono::system_clock::time_point t) { madeAt_ = t; }

    bool hasMacros() const;
    // The package bytes. Without keepMacros a VBA project is left out and the
    // workbook is written as a plain .xlsx workbook.
    std::string saveToBuffer(bool keepMacros = false) const;
    // The same bytes written to out as they are made: no part, neither its
    // text nor its compressed bytes, is held whole.
    void writeTo(ZipOutput& out, bool keepMacros = false) const;
    // Saves to path (macros are kept only for a .xlsm name) safely
    // (support/SafeSave.h), the bytes going into the file as they are made:
    // without overwrite anything already at path is refused and kept; with
    // it only a regular file, or the regular file a symbolic link leads to,
    // is replaced. A failure leaves no partial file, and the old file as it
    // was; SpreadsheetError names the file and the cause, with the file as
    // its path().
    void save(const std::filesystem::path& path, bool overwrite = false) const;

  private:
    Workbook() = default;
    void load();
    void internInlineStrings(Worksheet& ws);
    void rewriteEverywhere(const std::function<bool(FormulaRef&)>& fnForSheet, const Worksheet* home);
    void moveDependentParts(const Worksheet& ws, std::int32_t at, std::int32_t count);
    std::string workbookXml() const;
    void stampCoreProperties(std::map<std::string, std::string>& parts);

    Package pkg_;
    std::string workbookPart_;
    std::string stylesPart_, stringsPart_;
    pugi::xml_document wbDoc_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    std::vector<Relationship> wbRels_;
    Styles styles_;
    SharedStrings sst_;
    DefinedNames names_;
    int active_ = 0;
    std::chrono::system_clock::time_point madeAt_ = std::chrono::system_clock::now();
};

} // namespace velt::excel
