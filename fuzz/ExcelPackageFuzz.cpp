// libFuzzer target: any bytes as a workbook template. Mutated zip archives
// mostly fail their checksums, so an input that begins with a digit 1-9 is
// instead taken as the bytes of one part of a small valid package: sheet,
// styles, workbook, shared strings, sheet relationships, the sheet's legacy
// comment drawing, its drawing, its comments, the core properties. Reading
// must either succeed or fail with SpreadsheetError; a workbook that was read
// is then driven through the object model (row insertion, which moves the
// drawings and comments, formatting, typed input) and saved, and what was
// saved must read back. The sanitizers catch the rest.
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
    if (size > 0 && data[0] >= '1' && data[0] <= '9') {
        static const char* parts[] = {"xl/worksheets/sheet1.xml",
                                      "xl/styles.xml",
                                      "xl/workbook.xml",
                                      "xl/sharedStrings.xml",
                                      "xl/worksheets/_rels/sheet1.xml.rels",
                                      "xl/drawings/vmlDrawing1.vml",
                                      "xl/drawings/drawing1.xml",
                                      "xl/comments1.xml",
                                      "docProps/core.xml"};
        static const std::string base = [] {
            auto wb = velt::excel::Workbook::Blank();
            wb->sheet(0).cell(1, 1).value = 1;
            wb->strings().intern("x");
            auto pkg = velt::excel::Package::Read(wb->saveToBuffer(), "base", {});
            const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
            pkg.setRelationships("xl/worksheets/sheet1.xml",
                                 {{"rId1", rel + "vmlDrawing", "../drawings/vmlDrawing1.vml", false},
                                  {"rId2", rel + "drawing", "../drawings/drawing1.xml", false},
                                  {"rId3", rel + "comments", "../comments1.xml", false}});
            pkg.set(
                "xl/drawings/vmlDrawing1.vml",
                "<xml xmlns:x=\"urn:schemas-microsoft-com:office:excel\"><x:ClientData><x:Anchor>1, 15, 2, "
                "10, 3, 15, 6, 4</x:Anchor><x:Row>2</x:Row></x:ClientData></xml>");
            pkg.set(
                "xl/drawings/drawing1.xml",
                "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/"
                "spreadsheetDrawing\"><xdr:twoCellAnchor><xdr:from><xdr:row>2</xdr:row></xdr:from><xdr:to>"
                "<xdr:row>6</xdr:row></xdr:to></xdr:twoCellAnchor></xdr:wsDr>");
            pkg.set("xl/comments1.xml",
                    "<comments xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                    "main\"><commentList><comment ref=\"B3\"/></commentList></comments>");
            return pkg.writeZip({});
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
