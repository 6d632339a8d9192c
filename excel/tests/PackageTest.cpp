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

bool HasEntry(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& name)
{
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; });
}

TEST(PartNames, OnlyValidPartNamesAreParts)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"xl/workbook.xml", true},
        {"_rels/.rels", true},
        {"xl/worksheets/_rels/sheet1.xml.rels", true},
        {"xl/media/image1.png", true},
        {"xl/a-b_c~d!$&'()*+,;=:@.xml", true},
        {"xl/%D0%A4.xml", true},
        {"xl/Файл.xml", true},
        {"", false},
        {"../../x", false},
        {"/abs/path", false},
        {"xl/../../evil.xml", false},
        {"xl//twice.xml", false},
        {"xl\\back.xml", false},
        {"xl/./dot.xml", false},
        {"./a.xml", false},
        {"xl/..", false},
        {"xl/trail.", false},
        {"xl/trail/", false},
        {"xl/a b.xml", false},
        {"xl/a#b.xml", false},
        {"xl/a?b.xml", false},
        {"xl/a%2Fb.xml", false}, // an escaped slash or backslash would read as a folder
        {"xl/a%5cb.xml", false},
        {"xl/a%41.xml", false}, // letters are never escaped
        {"xl/a%4", false},
        {"xl/a%zz.xml", false},
        {"xl/a\x01.xml", false},
        {std::string("xl/a\0b.xml", 10), false},
        {"[Content_Types].xml", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(Package::IsValidPartName(name), valid) << '"' << name << '"';
}

TEST(PartNames, InvalidEntriesOfATemplateAreLeftOutWithOneWarning)
{
    TempDir dir;
    auto entries = TemplateEntries();
    const std::vector<std::string> bad = {"../../x",       "/abs/path",    "xl/../../evil.xml",
                                          "xl//twice.xml", "xl\\back.xml", "xl/./dot.xml",
                                          "xl/..",         "xl/trail.",    "xl/trail/"};
    for (const auto& n : bad)
        entries.emplace_back(n, "<evil/>");
    entries.emplace_back("xl/folder/", "");              // a folder entry: no part, no warning
    entries.emplace_back("customXml/item1.xml", "<a/>"); // an ordinary part the engine does not know
    WriteBytes(dir / "odd.xltx", MakeZip(entries));

    auto wb = Workbook::FromTemplate(dir / "odd.xltx");
    const auto warnings = wb->warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find((dir / "odd.xltx").string()), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("9 entries"), std::string::npos) << warnings[0];
    for (const auto& n : bad)
        EXPECT_NE(warnings[0].find('"' + n + '"'), std::string::npos) << n << " in " << warnings[0];
    EXPECT_EQ(warnings[0].find("xl/folder/"), std::string::npos) << warnings[0];

    wb->save(dir / "out.xlsx");
    const auto saved = ZipEntries(ReadBytes(dir / "out.xlsx"));
    for (const auto& n : bad)
        EXPECT_FALSE(HasEntry(saved, n)) << n;
    for (const auto& [n, d] : saved)
        EXPECT_EQ(n.find("evil"), std::string::npos) << n;
    EXPECT_TRUE(HasEntry(saved, "customXml/item1.xml"));
    for (const auto& [n, d] : TemplateEntries())
        EXPECT_TRUE(HasEntry(saved, n)) << n;

    if (HaveOpenpyxl()) {
        int status = 0;
        const std::string got = Openpyxl(dir.path(), R"(
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames)
)",
                                         dir / "out.xlsx", &status);
        EXPECT_EQ(status, 0) << got;
        EXPECT_NE(got.find("['Отечественный репертуар', 'Зарубежный репертуар']"), std::string::npos) << got;
    }

    // A template without such entries has nothing to tell.
    EXPECT_TRUE(Workbook::FromTemplate(ReportTemplate())->warnings().empty());
}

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
