// libFuzzer target: any bytes as a workbook template. Mutated zip archives
// mostly fail their checksums, so an input that begins with a digit 1-5 is
// instead taken as the XML of one part (sheet, styles, workbook, shared
// strings, sheet relationships) of a small valid package. Reading must either
// succeed or fail with SpreadsheetError; a workbook that was read is then
// driven through the object model (row insertion, formatting, typed input)
// and saved, and what was saved must read back. The sanitizers catch the rest.
#include "excel/ObjectModel.h"
#include "excel/Workbook.h"
#include "support/Error.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velt::excel::PackageLimits limits;
    limits.maxEntrySize = 4u << 20;
    limits.maxTotalSize = 16u << 20;
    limits.maxEntries = 200;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[0] >= '1' && data[0] <= '5') {
        static const char* parts[] = {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/workbook.xml",
                                      "xl/sharedStrings.xml", "xl/worksheets/_rels/sheet1.xml.rels"};
        static const std::string base = [] {
            auto wb = velt::excel::Workbook::Blank();
            wb->sheet(0).cell(1, 1).value = 1;
            wb->strings().intern("x");
            return wb->saveToBuffer();
        }();
        auto pkg = velt::excel::Package::Read(base, "base", {});
        std::map<std::string, std::string> replaced{{parts[data[0] - '1'], bytes.substr(1)}};
        bytes = pkg.writeZip(replaced);
    }
    std::unique_ptr<velt::excel::Workbook> wb;
    try {
        wb = velt::excel::Workbook::FromBytes(bytes, "fuzz.xltx", limits);
    } catch (const velt::SpreadsheetError&) {
        return 0;
    }
    try {
        if (wb->sheetCount() > 0 && wb->isWorksheet(0)) {
            wb->insertRows(0, 2, 3);
            velt::excel::StyleChange c;
            c.fontSize = 11;
            c.bold = true;
            velt::excel::Worksheet& ws = wb->sheet(0);
            ws.cell(3, 2).style = wb->styles().derive(ws.cell(3, 2).style, wb->styles().internChange(c));
            for (const auto& dn : wb->names().names)
                (void)velt::excel::DefinedNames::Resolve(dn);
        }
        wb->addSheetAfter(wb->sheetCount() - 1);
    } catch (const velt::SpreadsheetError&) {
    }
    const std::string saved = wb->saveToBuffer();
    // What the engine writes, it must read again.
    (void)velt::excel::Workbook::FromBytes(saved, "fuzz-saved.xlsx", limits);
    return 0;
}
