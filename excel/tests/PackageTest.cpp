// The package under odd templates: entry names that are not part names,
// relationships that point outside the package, parts nested too deep to
// handle, and the core properties a new workbook carries.
#include "excel/Package.h"
#include "excel/Workbook.h"
#include "support/Error.h"

#include "TestTools.h"

#include <algorithm>
#include <chrono>

namespace velt::excel {
namespace {

using namespace velt::excel::testing;
using namespace std::chrono;

TEST(XmlDepth, DeeplyNestedPartsAreRefusedByName)
{
    const std::string deep = [] {
        std::string s;
        for (int i = 0; i < 1'000'000; ++i)
            s += "<x>";
        for (int i = 0; i < 1'000'000; ++i)
            s += "</x>";
        return s;
    }();
    const std::string mainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    struct Case {
        std::string part, bytes;
    };
    const std::vector<Case> cases = {
        {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + mainNs + "\"><sheetData><row r=\"1\">" + deep +
                                         "</row></sheetData></worksheet>"},
        {"xl/worksheets/sheet1.xml",
         "<s:worksheet xmlns:s=\"" + mainNs + "\"><s:sheetData/>" + deep + "</s:worksheet>"},
        {"xl/styles.xml", "<styleSheet xmlns=\"" + mainNs + "\"><fonts>" + deep + "</fonts></styleSheet>"},
        {"xl/sharedStrings.xml", "<sst xmlns=\"" + mainNs + "\"><si>" + deep + "</si></sst>"},
        {"xl/workbook.xml", "<workbook xmlns=\"" + mainNs + "\">" + deep + "</workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships>" + deep + "</Relationships>"},
        {"[Content_Types].xml", "<Types>" + deep + "</Types>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        auto entries = TemplateEntries();
        EntryBytes(entries, c.part) = c.bytes;
        if (c.part == "xl/sharedStrings.xml")
            AddRelationships(entries, "xl/_rels/workbook.xml.rels",
                             "<Relationship Id=\"rIdSst\" Type=\"" + kRelBase +
                                 "sharedStrings\" Target=\"sharedStrings.xml\"/>");
        try {
            Workbook::FromBytes(MakeZip(entries), "deep.xltx");
            ADD_FAILURE() << "no error";
        } catch (const SpreadsheetError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("deep.xltx: " + c.part + ": elements are nested deeper than"),
                      std::string::npos)
                << msg;
        }
    }

    // Nesting as deep as real parts go is read, kept and written back.
    std::string ext = "<extLst>";
    for (int i = 0; i < 500; ++i)
        ext += "<x:e xmlns:x=\"urn:x\">";
    for (int i = 0; i < 500; ++i)
        ext += "</x:e>";
    ext += "</extLst>";
    auto entries = TemplateEntries();
    std::string& sheet = EntryBytes(entries, "xl/worksheets/sheet1.xml");
    sheet.insert(sheet.rfind("</worksheet>"), ext);
    auto wb = Workbook::FromBytes(MakeZip(entries), "deep-enough.xltx");
    wb->insertRows(0, 9, 2);
    const auto back = Workbook::FromBytes(wb->saveToBuffer(), "back.xlsx");
    EXPECT_NE(back->package().part("xl/worksheets/sheet1.xml").find("<x:e xmlns:x=\"urn:x\"><x:e"),
              std::string::npos);
}

} // namespace
} // namespace velt::excel
