// The package under odd templates: entry names that are not part names,
// relationships that point outside the package, parts nested too deep to
// handle, and the core properties a new workbook carries.
#include "excel/Package.h"
#include "excel/CoreProperties.h"
#include "excel/Workbook.h"
#include "support/Error.h"
#include "tests/support/SpreadsheetTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace velt::excel {
namespace {

using namespace velt::testing;
using namespace std::chrono;

// True when any pair in the list has that name as its first member; the bytes are not looked at.
bool HasEntry(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& name)
{
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == name; });
}

TEST(PartNames, OnlyValidPartNamesAreParts)
{
    // Each case pairs an entry name with whether IsValidPartName accepts it. Accepted are plain
    // segments, the listed symbols, raw UTF-8, and escapes of bytes beyond ASCII. Refused are
    // empty or absolute names, dot or empty segments, backslashes, and a trailing dot or slash.
    // Also refused are spaces, '#' and '?', escapes of a slash, backslash, letter or control
    // character, malformed escapes, raw control characters, and the content types entry, which the
    // archive holds but which is no part.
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
        {"xl/a%01.xml", false}, // nor control characters
        {"xl/a%7F.xml", false},
        {"xl/a%00.xml", false},
        {std::string("xl/a\0b.xml", 10), false},
        {"[Content_Types].xml", false},
    };
    // The failure message quotes the name, so empty names and trailing characters show plainly.
    // The NUL case is built with an explicit length of 10 so that its bytes after the NUL stay; a
    // plain literal would cut it to "xl/a", a valid name.
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(Package::IsValidPartName(name), valid) << '"' << name << '"';
}

TEST(PartNames, InvalidEntriesOfATemplateAreLeftOutWithOneWarning)
{
    TempFolder dir;
    // The report template's entries as name and bytes pairs; invalid ones are appended before
    // zipping.
    auto entries = TemplateEntries();
    const std::vector<std::string> bad = {"../../x",       "/abs/path",    "xl/../../evil.xml",
                                          "xl//twice.xml", "xl\\back.xml", "xl/./dot.xml",
                                          "xl/..",         "xl/trail.",    "xl/trail/"};
    for (const auto& n : bad)
        entries.emplace_back(n, "<evil/>");
    // It ends in a slash like "xl/trail/" but has no bytes. It must be dropped silently, while
    // "xl/trail/", which holds bytes, is warned about.
    entries.emplace_back("xl/folder/", "");              // a folder entry: no part, no warning
    // A valid but unknown part must be kept as it is.
    entries.emplace_back("customXml/item1.xml", "<a/>"); // an ordinary part the engine does not know
    WriteBytes(dir / "odd.xltx", MakeZip(entries));

    auto wb = Workbook::FromTemplate(dir / "odd.xltx");
    const auto warnings = wb->warnings();
    // All nine invalid names go into a single warning. It carries the template's path, the count
    // and each name in double quotes.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find((dir / "odd.xltx").string()), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("9 entries"), std::string::npos) << warnings[0];
    for (const auto& n : bad)
        EXPECT_NE(warnings[0].find('"' + n + '"'), std::string::npos) << n << " in " << warnings[0];
    // The folder entry appears nowhere in the warning.
    EXPECT_EQ(warnings[0].find("xl/folder/"), std::string::npos) << warnings[0];

    wb->save(dir / "out.xlsx");
    const auto saved = ZipEntries(ReadBytes(dir / "out.xlsx"));
    for (const auto& n : bad)
        EXPECT_FALSE(HasEntry(saved, n)) << n;
    // No saved name holds "evil", so "xl/../../evil.xml" was not kept under a shortened name such
    // as "evil.xml" either.
    for (const auto& [n, d] : saved)
        EXPECT_EQ(n.find("evil"), std::string::npos) << n;
    // The unknown part survives the save, as does every entry of the unaltered template.
    EXPECT_TRUE(HasEntry(saved, "customXml/item1.xml"));
    for (const auto& [n, d] : TemplateEntries())
        EXPECT_TRUE(HasEntry(saved, n)) << n;

    // An optional check that openpyxl opens the saved workbook and lists both sheets in order.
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

// The archive a save writes: every entry deflated with its CRC-32, the
// large parts (compressed side by side) as exact as the small ones, names
// beyond ASCII marked as UTF-8, and as readable by other zip readers as by
// the engine's own.
TEST(Archive, SavedPackageIsAPlainDeflatedZip)
{
    TempFolder dir;
    std::string big1, big2;
    // About 3 MiB (3u << 20 = 3,145,728 bytes) of repeated rows, which deflate shrinks a lot.
    for (int i = 0; big1.size() < (3u << 20); ++i)
        big1 += "<row r=\"" + std::to_string(i) + "\"><c r=\"B" + std::to_string(i) + "\" s=\"24\"/></row>";
    // xorshift32 steps from a nonzero seed (a zero state would stay zero) produce about 2 MiB of
    // bytes that deflate can hardly shrink, so this part is stored near its own size.
    for (std::uint32_t x = 1; big2.size() < (2u << 20);) { // hardly compressible
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        big2 += static_cast<char>(x);
    }
    // A std::map sorts by byte. "[Content_Types].xml" starts with '[' (0x5B) and so precedes every
    // "xl/" name, while "xl/Файл.xml" comes last because its first letter's UTF-8 lead byte is
    // above any ASCII letter. The empty part checks that a zero-length entry round-trips.
    const std::map<std::string, std::string> parts = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
        {"xl/worksheets/sheet1.xml", big1},
        {"xl/media/noise.bin", big2},
        {"xl/Файл.xml", "<a>текст</a>"},
        {"xl/empty.xml", ""},
    };
    // A default Package serves here only as the archive writer.
    const std::string zip = Package().writeZip(parts);
    WriteBytes(dir / "out.zip", zip);

    const ZipEntryList entries = ZipEntries(zip);
    ASSERT_EQ(entries.size(), parts.size());
    EXPECT_EQ(entries[0].first, "[Content_Types].xml"); // first, as a package wants it
    for (const auto& [name, bytes] : entries) {
        ASSERT_TRUE(parts.count(name)) << name;
        // Comparing with == inside EXPECT_TRUE keeps gtest from printing two multi-megabyte
        // strings on a mismatch; the message names the entry instead.
        EXPECT_TRUE(parts.at(name) == bytes) << name;
    }
    // The engine's own reader, with default limits, must read the large part back whole.
    const Package read = Package::Read(zip, "out.zip", PackageLimits{});
    EXPECT_TRUE(read.part("xl/worksheets/sheet1.xml") == big1);

    if (HaveProgram("/usr/bin/python3")) {
        // testzip() prints None when every entry's CRC-32 checks, and [8] says every entry is
        // deflated. flag_bits & 0x800 is bit 11, the UTF-8 flag; the single True comes last
        // because infolist follows archive order, which is the sorted names' order.
        const std::string got = Capture("/usr/bin/python3 -c \"import sys, zipfile\n"
                                        "z = zipfile.ZipFile(sys.argv[1])\n"
                                        "print(z.testzip(), sorted({i.compress_type for i in z.infolist()}),"
                                        " [i.flag_bits & 0x800 != 0 for i in z.infolist()])\" '" +
                                        (dir / "out.zip").string() + "'");
        // No damaged entry; all deflated; only the Cyrillic name flagged.
        EXPECT_EQ(got, "None [8] [False, False, False, False, True]\n");
    }
}

// Parts made while the archive is written come out as the same parts given
// whole would: the same entries in the same order (new ones by name among
// the given new ones), the same bytes, whatever pieces their text comes in;
// a made part larger than an entry may be is refused, naming it, like a
// given one.
TEST(Archive, MadePartsAreWrittenAsGivenOnes)
{
    std::string big;
    for (int i = 0; big.size() < (3u << 20); ++i)
        big += "<row r=\"" + std::to_string(i) + "\"><c r=\"C" + std::to_string(i) + "\" s=\"7\"/></row>";
    const std::string types = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                              "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    const std::map<std::string, std::string> all = {
        {"[Content_Types].xml", types}, {"xl/a.xml", "<a/>"},       {"xl/b.xml", big},
        {"xl/c.xml", "<c>c</c>"},       {"xl/d.xml", big + "<d/>"}, {"xl/e.xml", ""},
    };
    // given keeps the parts passed whole; the three named below are taken out and made while the
    // archive is written.
    std::map<std::string, std::string> given = all;
    std::map<std::string, Package::MadePart> made;
    // Atomic because the made parts' functions may run on different threads.
    std::atomic<int> calls = 0; // the parts are made side by side
    for (const char* name : {"xl/b.xml", "xl/c.xml", "xl/e.xml"}) {
        given.erase(name);
        // Each made part writes the very text that all holds for it, so both archives should carry
        // the same bytes.
        made[name].write = [&all, &calls, name = std::string(name)](PartCompressor& out) {
            ++calls;
            const std::string& text = all.at(name);
            // The text goes in pieces of 997 bytes, and append clamps the last piece to what
            // remains. For the empty "xl/e.xml" the loop never runs, so that part is made from no
            // text at all.
            for (std::size_t at = 0; at < text.size(); at += 997) { // pieces as a writer's rows come
                out.text().append(text, at, 997);
                out.pass();
            }
        };
    }
    const ZipEntryList whole = ZipEntries(Package().writeZip(all));
    const ZipEntryList mixed = ZipEntries(Package().writeZip(given, made));
    // Each made part's function ran exactly once.
    EXPECT_EQ(calls, 3);
    ASSERT_EQ(mixed.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // The same names in the same order and the same bytes, entry by entry.
        EXPECT_EQ(mixed[i].first, whole[i].first);
        EXPECT_TRUE(mixed[i].second == whole[i].second) << whole[i].first;
    }

    // A made part larger than an entry may be.
    const auto refusal = [&types](const std::map<std::string, Package::MadePart>& parts) {
        // Yields the refusal text, or "written" if writeZip returned; any other exception type
        // escapes and fails the test.
        try {
            // Each part and the whole archive are limited to 1 MiB (1u << 20 = 1,048,576 bytes),
            // with the format's entry count.
            Package().writeZip({{"[Content_Types].xml", types}}, parts, {1u << 20, kZipMaxEntries});
        } catch (const SpreadsheetError& e) {
            return std::string(e.what());
        }
        return std::string("written");
    };
    // The roughly 3 MiB part must be named with its exact uncompressed size.
    const std::string tooLarge = "part xl/big.xml takes " + std::to_string(big.size()) + " bytes, more than";
    // A braced list holding one map: a small made part fed through add() and the big one. Only the
    // big one may be reported.
    for (const auto& parts : {std::map<std::string, Package::MadePart>{
             {"xl/small.xml", {[](PartCompressor& out) { out.add("<s/>"); }}},
             {"xl/big.xml", {[&big](PartCompressor& out) { out.add(big); }}}}}) {
        const std::string said = refusal(parts);
        EXPECT_NE(said.find(tooLarge), std::string::npos) << said;
    }
}

// The archive has no 64-bit extension: what its 16-bit entry count and
// 32-bit sizes cannot hold is refused, naming what does not fit, instead of
// being written broken. The format's limits are the defaults; lower ones
// show the size checks without gigabytes of test data.
TEST(Archive, WhatAnArchiveWithoutItsExtensionCannotHoldIsRefused)
{
    // The same pattern for parts given whole, with limits passed explicitly.
    const auto refusal = [](const std::map<std::string, std::string>& parts, const ZipWriteLimits& limits) {
        try {
            Package().writeZip(parts, limits);
        } catch (const SpreadsheetError& e) {
            return std::string(e.what());
        }
        return std::string("written");
    };
    const std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    // 3000 bytes from the same xorshift steps, seeded with 7, so each copy stays near 3000 bytes
    // after deflate.
    std::string noise; // hardly compressible
    for (std::uint32_t x = 7; noise.size() < 3000;) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        noise += static_cast<char>(x);
    }

    // The loop stops at 65535 entries: the content types part plus 65534 others. That is one more
    // than kZipMaxEntries (0xFFFE = 65534), so the default limits refuse it.
    std::map<std::string, std::string> many = {{"[Content_Types].xml", types}};
    for (int i = 1; many.size() < 65535; ++i)
        many["xl/p" + std::to_string(i) + ".xml"] = "<a/>";
    EXPECT_NE(refusal(many, {}).find("the workbook has 65535 parts, more than an archive without the zip "
                                     "format's 64-bit extension holds (65534)"),
              std::string::npos);

    struct Case {
        const char* what;
        std::map<std::string, std::string> parts;
        ZipWriteLimits limits;
        std::string says; // "written", or a piece of the refusal
    };
    // For counts, three entries fit a limit of three and four do not. For sizes, noise + noise is
    // 6000 bytes, over a 4096 part limit. Two 3000-byte noise parts each fit 4096, but their
    // compressed bytes plus headers pass 4096 for the archive; 8192 holds them and the directory.
    const std::vector<Case> cases = {
        {"three entries where three fit",
         {{"[Content_Types].xml", types}, {"a.xml", "<a/>"}, {"b.xml", "<b/>"}},
         {kZipMaxBytes, 3},
         "written"},
        {"four entries where three fit",
         {{"[Content_Types].xml", types}, {"a.xml", "<a/>"}, {"b.xml", "<b/>"}, {"c.xml", "<c/>"}},
         {kZipMaxBytes, 3},
         "the workbook has 4 parts, more than"},
        {"a part larger than an entry may be",
         {{"[Content_Types].xml", types}, {"xl/big.bin", noise + noise}},
         {4096, kZipMaxEntries},
         "part xl/big.bin takes 6000 bytes, more than"},
        {"parts that fit, an archive that does not",
         {{"[Content_Types].xml", types}, {"xl/a.bin", noise}, {"xl/b.bin", noise}},
         {4096, kZipMaxEntries},
         "the workbook's archive would take"},
        {"the same parts where the archive fits",
         {{"[Content_Types].xml", types}, {"xl/a.bin", noise}, {"xl/b.bin", noise}},
         {8192, kZipMaxEntries},
         "written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // refusal runs a second time only to print its text on a mismatch.
        EXPECT_NE(refusal(c.parts, c.limits).find(c.says), std::string::npos) << refusal(c.parts, c.limits);
    }
}

TEST(Relationships, TargetsOutsideThePackageResolveToNoPart)
{
    struct Case {
        const char* source;
        const char* target;
        const char* part;
    };
    // Relative targets resolve from the source's folder, a leading slash and an empty source from
    // the package root, and ".." climbs no higher than the root. Targets with a scheme, a drive
    // letter, a double slash, backslashes or a fragment, and a bare "..", resolve to "", meaning
    // no part.
    const std::vector<Case> cases = {
        {"xl/workbook.xml", "styles.xml", "xl/styles.xml"},
        {"xl/workbook.xml", "/xl/styles.xml", "xl/styles.xml"},
        {"xl/worksheets/sheet1.xml", "../drawings/drawing1.xml", "xl/drawings/drawing1.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "../../../evil.xml", "evil.xml"}, // dot segments stop at the root
        {"xl/workbook.xml", "file:/etc/passwd", ""},
        {"xl/workbook.xml", "file:///etc/passwd", ""},
        {"xl/workbook.xml", "http://example.org/styles.xml", ""},
        {"xl/workbook.xml", "C:/Windows/win.ini", ""},
        {"xl/workbook.xml", "//server/share/styles.xml", ""},
        {"xl/workbook.xml", "..\\..\\evil.xml", ""},
        {"xl/workbook.xml", "styles.xml#x", ""},
        {"xl/workbook.xml", "..", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Package::ResolveTarget(c.source, c.target), c.part) << c.source << " -> " << c.target;
}

TEST(Relationships, ExternalTargetsNeverBecomeParts)
{
    TempFolder dir;
    auto entries = TemplateEntries();
    // External targets where the engine looks for styles, shared strings, the
    // core properties and every part that moves with inserted rows; one
    // internal target that is a URI, not a part.
    AddRelationships(entries, "xl/_rels/workbook.xml.rels",
                     "<Relationship Id=\"rIdX1\" Type=\"" + kRelBase +
                         "styles\" Target=\"file:/etc/passwd\" TargetMode=\"External\"/>"
                         "<Relationship Id=\"rIdX2\" Type=\"" +
                         kRelBase +
                         "sharedStrings\" Target=\"file:///etc/group\" TargetMode=\"External\"/>"
                         "<Relationship Id=\"rIdX3\" Type=\"" +
                         kRelBase + "styles\" Target=\"file:/etc/hostname\"/>");
    AddRelationships(entries, "_rels/.rels",
                     "<Relationship Id=\"rIdX4\" Type=\"http://schemas.openxmlformats.org/package/2006/"
                     "relationships/metadata/core-properties\" Target=\"file:/etc/passwd\" "
                     "TargetMode=\"External\"/>");
    std::string sheetRels;
    int k = 0;
    // Four sheet relationship kinds, rIdS1 to rIdS4, all external; with the hyperlink below, the
    // sheet has five.
    for (const char* kind : {"drawing", "vmlDrawing", "comments", "table"})
        sheetRels += "<Relationship Id=\"rIdS" + std::to_string(++k) + "\" Type=\"" + kRelBase + kind +
                     "\" Target=\"file:/etc/passwd\" TargetMode=\"External\"/>";
    sheetRels += "<Relationship Id=\"rIdH\" Type=\"" + kRelBase +
                 "hyperlink\" Target=\"https://example.org/\" TargetMode=\"External\"/>";
    AddRelationships(entries, "xl/worksheets/_rels/sheet1.xml.rels", sheetRels);
    WriteBytes(dir / "external.xltx", MakeZip(entries));

    auto wb = Workbook::FromTemplate(dir / "external.xltx");
    // Rows are inserted so the sheet's related parts are visited as for a fill.
    wb->insertRows(0, 9, 3);
    wb->save(dir / "out.xlsx");
    const auto saved = ZipEntries(ReadBytes(dir / "out.xlsx"));
    std::vector<std::string> names;
    for (const auto& [n, d] : saved) {
        names.push_back(n);
        // No saved name holds "etc" or a colon, so no target path or URI became an entry.
        EXPECT_EQ(n.find("etc"), std::string::npos) << n;
        EXPECT_EQ(n.find(':'), std::string::npos) << n;
    }
    std::vector<std::string> expected;
    for (const auto& [n, d] : entries)
        expected.push_back(n);
    // The only new entry; the other expected names are exactly the template's own.
    expected.push_back("xl/sharedStrings.xml"); // the template's texts are inline; the engine shares them
    // Both lists are sorted, so the comparison ignores entry order.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // The template's own styles were read and written back in their place,
    // and no relationship for styles or strings points outside the package.
    const auto pkg = Package::Read(ReadBytes(dir / "out.xlsx"), "out.xlsx", {});
    // "Arial" in the styles shows that the template's own styles part was used.
    EXPECT_NE(pkg.part("xl/styles.xml").find("Arial"), std::string::npos);
    int styleRels = 0;
    for (const auto& r : pkg.relationships("xl/workbook.xml")) {
        // Style and string relationships must be internal. With exactly one styles relationship
        // left, the two external ones (rIdX1 and rIdX3) are gone.
        if (r.type.ends_with("/styles") || r.type.ends_with("/sharedStrings")) {
            EXPECT_FALSE(r.external) << r.target;
            EXPECT_EQ(r.target.find("etc"), std::string::npos) << r.target;
        }
        styleRels += r.type.ends_with("/styles");
    }
    EXPECT_EQ(styleRels, 1);
    // The sheet's relationships stay as written, all five external.
    const auto linkRels = pkg.relationships("xl/worksheets/sheet1.xml");
    EXPECT_EQ(linkRels.size(), 5u); // kept as they were, the link included
    EXPECT_TRUE(std::all_of(linkRels.begin(), linkRels.end(), [](const auto& r) { return r.external; }));

    // openpyxl follows a drawing relationship whatever its mode, so the
    // template itself is beyond it; LibreOffice reads both.
    if (HaveSoffice()) {
        std::string log;
        // LibreOffice must open both sheets and show the header text at row 7 and the signature at
        // row 14.
        auto sheets = LibreOfficeSheets(dir / "out.xlsx", dir.path(), &log);
        ASSERT_EQ(sheets.size(), 2u) << log;
        EXPECT_EQ(At(sheets["Отечественный репертуар"], 7, 2), "№ п/п");
        EXPECT_EQ(At(sheets["Отечественный репертуар"], 14, 2).rfind("Руководитель", 0), 0u);
    }
}

TEST(XmlDepth, DeeplyNestedPartsAreRefusedByName)
{
    // One million nested <x> elements, far past kMaxXmlDepth (1000), built once for every case.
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
    // The deep text goes into each part the engine parses. Two worksheet cases cover it inside a
    // row and beside a root that carries the spreadsheet namespace under a prefix.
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
        // The template's texts are inline and it has no shared strings relationship, so one is
        // added for the deep part to be read.
        if (c.part == "xl/sharedStrings.xml")
            AddRelationships(entries, "xl/_rels/workbook.xml.rels",
                             "<Relationship Id=\"rIdSst\" Type=\"" + kRelBase +
                                 "sharedStrings\" Target=\"sharedStrings.xml\"/>");
        try {
            Workbook::FromBytes(MakeZip(entries), "deep.xltx");
            ADD_FAILURE() << "no error";
        } catch (const SpreadsheetError& e) {
            const std::string msg = e.what();
            // The file and part names lead the message, prefixed by LoadXml's caller.
            EXPECT_NE(msg.find("deep.xltx: " + c.part + ": elements are nested deeper than"),
                      std::string::npos)
                << msg;
        }
    }

    // Nesting as deep as real parts go is read, kept and written back.
    std::string ext = "<extLst>";
    // 500 levels of a foreign namespace inside extLst, about half the limit even with the
    // worksheet and extLst levels on top.
    for (int i = 0; i < 500; ++i)
        ext += "<x:e xmlns:x=\"urn:x\">";
    for (int i = 0; i < 500; ++i)
        ext += "</x:e>";
    ext += "</extLst>";
    auto entries = TemplateEntries();
    std::string& sheet = EntryBytes(entries, "xl/worksheets/sheet1.xml");
    // Inserted before the closing worksheet tag, found from the end.
    sheet.insert(sheet.rfind("</worksheet>"), ext);
    auto wb = Workbook::FromBytes(MakeZip(entries), "deep-enough.xltx");
    // Rows are inserted, then the workbook is saved to memory and read back; the nested elements
    // must keep their prefix and declaration.
    wb->insertRows(0, 9, 2);
    const auto back = Workbook::FromBytes(wb->saveToBuffer(), "back.xlsx");
    EXPECT_NE(back->package().part("xl/worksheets/sheet1.xml").find("<x:e xmlns:x=\"urn:x\"><x:e"),
              std::string::npos);
}

// A template whose parts refer to what is not there is refused before
// anything is filled, with an error naming the file, the part and the
// number or name at fault: cell formats past the styles' table, a cell
// format's font, fill, border, style or number format past theirs, a part
// name holding a control character, two sheets on one part.
TEST(DamagedTemplates, WhatPointsPastItsTableIsRefusedByName)
{
    const auto replace = [](std::string& s, const std::string& from, const std::string& to) {
        const auto at = s.find(from);
        // ASSERT_NE inside a lambda returns only from the lambda, so a missing text records a
        // failure and leaves s unchanged. Only the first occurrence is replaced.
        ASSERT_NE(at, std::string::npos) << from;
        s.replace(at, from.size(), to);
    };
    // The template's cellXfs cut to its first n entries.
    const auto cutXfs = [](std::string& styles, int n) {
        // Keeps the first n entries of cellXfs. From just past the opening tag, each step moves to
        // the next "<xf " after the current position. With the first entry right after the tag, n
        // steps stop at entry n + 1 (or at the closing tag when fewer remain), and everything from
        // there to the closing tag is erased.
        const auto open = styles.find("<cellXfs");
        const auto close = styles.find("</cellXfs>");
        std::size_t at = styles.find('>', open) + 1;
        for (int i = 0; i < n; ++i) {
            const auto next = styles.find("<xf ", at + 1);
            at = next < close ? next : close;
        }
        styles.erase(at, close - at);
    };
    struct Case {
        const char* what;
        std::function<void(ZipEntryList&)> damage;
        std::string says;
        std::string russian; // what the window shows
    };
    const std::string styles = "xl/styles.xml", rels = "xl/_rels/workbook.xml.rels";
    // The first text of this form in styles.xml, which the messages report as cell format 1.
    const std::string firstXf = "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\"";
    // The counts follow the template: 9 fonts (0 to 8), 3 fills and 2 borders. fontId 9 is one
    // past the end. borderId 4000000000 is above the signed 32-bit range and is still reported as
    // written. "-1" is refused as no number, and 200 as a number format neither built in nor in
    // numFmts.
    const std::vector<Case> cases = {
        {"cells past the cell formats", [&](ZipEntryList& e) { cutXfs(EntryBytes(e, styles), 10); },
         "damaged.xltx: xl/worksheets/sheet1.xml: cell ", "damaged.xltx: xl/worksheets/sheet1.xml: ячейка "},
        {"a font past the fonts",
         [&](ZipEntryList& e) {
             replace(EntryBytes(e, styles), firstXf,
                     "<xf numFmtId=\"0\" fontId=\"9\" fillId=\"0\" borderId=\"0\"");
         },
         "damaged.xltx: xl/styles.xml: cell format 1 (cellXfs) uses font 9, but there are 9 (0 to 8)",
         "damaged.xltx: xl/styles.xml: формат ячеек 1 (cellXfs) ссылается на шрифт 9, а в таблице стилей "
         "всего 9 "
         "(от 0 до 8)"},
        {"a fill past the fills",
         [&](ZipEntryList& e) {
             replace(EntryBytes(e, styles), firstXf,
                     "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"3\" borderId=\"0\"");
         },
         "damaged.xltx: xl/styles.xml: cell format 1 (cellXfs) uses fill 3, but there are 3 (0 to 2)",
         "damaged.xltx: xl/styles.xml: формат ячеек 1 (cellXfs) ссылается на заливку 3, а в таблице стилей "
         "всего "
         "3 (от 0 до 2)"},
        {"a border past the borders",
         [&](ZipEntryList& e) {
             replace(EntryBytes(e, styles), firstXf,
                     "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"4000000000\"");
         },
         "damaged.xltx: xl/styles.xml: cell format 1 (cellXfs) uses border 4000000000, but there are 2 (0 to "
         "1)",
         "damaged.xltx: xl/styles.xml: формат ячеек 1 (cellXfs) ссылается на границу 4000000000, а в таблице "
         "стилей всего 2 (от 0 до 1)"},
        {"a font number that is no number",
         [&](ZipEntryList& e) {
             replace(EntryBytes(e, styles), firstXf,
                     "<xf numFmtId=\"0\" fontId=\"-1\" fillId=\"0\" borderId=\"0\"");
         },
         "damaged.xltx: xl/styles.xml: cell format 1 (cellXfs) gives \"-1\" as its font number, which is not "
         "a "
         "number",
         "damaged.xltx: xl/styles.xml: формат ячеек 1 (cellXfs) указывает \"-1\" как номер шрифта, но это не "
         "число"},
        {"a number format neither built in nor defined",
         [&](ZipEntryList& e) {
             replace(EntryBytes(e, styles), firstXf,
                     "<xf numFmtId=\"200\" fontId=\"1\" fillId=\"0\" borderId=\"0\"");
         },
         "damaged.xltx: xl/styles.xml: cell format 1 (cellXfs) uses number format 200, which is neither "
         "built in "
         "nor defined in numFmts",
         "damaged.xltx: xl/styles.xml: формат ячеек 1 (cellXfs) использует числовой формат 200, который не "
         "встроен и не определен в numFmts"},
        {"a cell style format past the cell style formats",
         [&](ZipEntryList& e) {
             // Changes the first cellStyleXfs entry, reported as cell style format 0.
             replace(EntryBytes(e, styles), "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\"",
                     "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"12\"");
         },
         "damaged.xltx: xl/styles.xml: cell style format 0 (cellStyleXfs) uses font 12, but there are 9 (0 "
         "to 8)",
         "damaged.xltx: xl/styles.xml: формат стиля ячеек 0 (cellStyleXfs) ссылается на шрифт 12, а в "
         "таблице "
         "стилей всего 9 (от 0 до 8)"},
        {"a NUL in a relationship's target",
         [&](ZipEntryList& e) {
             // &#0; is a character reference to NUL, so the decoded target holds a control
             // character though the raw text does not.
             replace(EntryBytes(e, rels), "Target=\"styles.xml\"", "Target=\"style&#0;s.xml\"");
         },
         "damaged.xltx: xl/_rels/workbook.xml.rels: the target of relationship \"rId3\" names a part holding "
         "a "
         "control character",
         "damaged.xltx: xl/_rels/workbook.xml.rels: цель связи \"rId3\" указывает на часть с управляющим "
         "символом в имени"},
        {"an escaped control character in a relationship's target",
         [&](ZipEntryList& e) {
             // The same refusal, reached through a percent escape.
             replace(EntryBytes(e, rels), "Target=\"/xl/worksheets/sheet2.xml\"",
                     "Target=\"/xl/worksheets/sheet2%01.xml\"");
         },
         "damaged.xltx: xl/_rels/workbook.xml.rels: the target of relationship \"rId2\" names a part holding "
         "a "
         "control character",
         "damaged.xltx: xl/_rels/workbook.xml.rels: цель связи \"rId2\" указывает на часть с управляющим "
         "символом в имени"},
        {"two sheets on one part",
         [&](ZipEntryList& e) {
             // Both sheets' relationships now target sheet1.xml.
             replace(EntryBytes(e, rels), "Target=\"/xl/worksheets/sheet2.xml\"",
                     "Target=\"/xl/worksheets/sheet1.xml\"");
         },
         "damaged.xltx: sheets \"Отечественный репертуар\" and \"Зарубежный репертуар\" both name the part "
         "xl/worksheets/sheet1.xml",
         "damaged.xltx: листы \"Отечественный репертуар\" и \"Зарубежный репертуар\" ссылаются на одну и ту "
         "же "
         "часть xl/worksheets/sheet1.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto entries = TemplateEntries();
        c.damage(entries);
        try {
            Workbook::FromBytes(MakeZip(entries), "damaged.xltx");
            ADD_FAILURE() << "not refused";
        } catch (const SpreadsheetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // Each refusal carries an English text and a Russian one; both must contain the case's
            // piece.
            EXPECT_NE(e.russian().find(c.russian), std::string::npos) << e.russian();
        }
    }

    // Cut to the formats its cells use, the template is read.
    auto entries = TemplateEntries();
    // Cut to 10 the template is refused and cut to 15 it is read, so its cells use formats up to
    // somewhere between 10 and 14.
    cutXfs(EntryBytes(entries, styles), 15);
    EXPECT_NO_THROW(Workbook::FromBytes(MakeZip(entries), "whole.xltx"));
}

TEST(CoreProperties, DatesAreWrittenInTheW3cForm)
{
    // The zero time point gives the earliest output, with Z for UTC.
    EXPECT_EQ(W3cdtf(system_clock::time_point{}), "1970-01-01T00:00:00Z");
    const auto t = sys_days{year{2026} / 11 / 5} + hours{9} + minutes{41} + seconds{7} + milliseconds{900};
    // The 900 milliseconds are dropped, not rounded into the next second.
    EXPECT_EQ(W3cdtf(t), "2026-11-05T09:41:07Z");
    EXPECT_EQ(W3cdtf(sys_days{year{2000} / 2 / 29} + hours{23} + minutes{59} + seconds{59}),
              "2000-02-29T23:59:59Z");
}

TEST(CoreProperties, CreatedAndModifiedBecomeTheTimeTheWorkbookIsMade)
{
    const auto t = sys_days{year{2026} / 11 / 5} + hours{9} + minutes{41} + seconds{7};
    const std::string ns =
        "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";
    const std::string created =
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2026-11-05T09:41:07Z</dcterms:created>";
    const std::string modified =
        "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2026-11-05T09:41:07Z</dcterms:modified>";
    struct Case {
        const char* what;
        std::string in;
        std::vector<std::string> expected;
    };
    // In the first case the template's dates are replaced and other elements kept. In the second,
    // missing dates are added and their namespaces declared. In the third, "dcterms" is bound
    // elsewhere, so the prefixes bound to the right namespaces (t, i) are used and created follows
    // modified. In the fourth, declarations on the element stay and are added to the root as well.
    // An empty part yields a whole new one, and text that does not parse still holds its opening
    // tag.
    const std::vector<Case> cases = {
        {"the template's dates",
         "<cp:coreProperties " + ns +
             " xmlns:dcterms=\"http://purl.org/dc/terms/\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>velt-report</dc:creator>"
             "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-01-01T00:00:00Z</dcterms:created>"
             "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-01-01T00:00:00Z</dcterms:modified>"
             "</cp:coreProperties>",
         {"<dc:creator>velt-report</dc:creator>" + created + modified}},
        {"no dates and no namespaces for them",
         "<cp:coreProperties " + ns + "><dc:title>Отчет</dc:title></cp:coreProperties>",
         {"xmlns:dcterms=\"http://purl.org/dc/terms/\"",
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
          "<dc:title>Отчет</dc:title>" + created + modified}},
        {"other prefixes, one date, a prefix taken",
         "<cp:coreProperties " + ns +
             " xmlns:dcterms=\"urn:other\" xmlns:t=\"http://purl.org/dc/terms/\" "
             "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\"><t:modified i:type=\"t:W3CDTF\">"
             "2020-05-05T00:00:00Z</t:modified></cp:coreProperties>",
         {"<t:modified i:type=\"t:W3CDTF\">2026-11-05T09:41:07Z</t:modified>"
          "<t:created i:type=\"t:W3CDTF\">2026-11-05T09:41:07Z</t:created>"}},
        {"declarations on the elements, as openpyxl writes them",
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\">"
         "<dcterms:created xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"dcterms:W3CDTF\">"
         "2024-01-01T00:00:00Z</dcterms:created></cp:coreProperties>",
         {"<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/"
          "core-properties\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dcterms:created "
          "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
          "xsi:type=\"dcterms:W3CDTF\">2026-11-05T09:41:07Z</dcterms:created>" +
          modified}},
        {"no part", "", {"<cp:coreProperties ", created + modified}},
        {"not XML", "<cp:coreProperties", {"<cp:coreProperties"}},
    };
    for (const auto& c : cases) {
        const std::string out = StampCoreProperties(c.in, t);
        for (const auto& e : c.expected)
            EXPECT_NE(out.find(e), std::string::npos) << c.what << ": " << out;
        // In no case may an old date survive.
        EXPECT_EQ(out.find("2024-01-01"), std::string::npos) << c.what;
        EXPECT_EQ(out.find("2020-05-05"), std::string::npos) << c.what;
    }
}

TEST(CoreProperties, SavedWorkbooksCarryTheirOwnDates)
{
    TempFolder dir;
    const auto t = sys_days{year{2026} / 11 / 5} + hours{9} + minutes{41} + seconds{7};
    auto wb = Workbook::FromTemplate(ReportTemplate());
    // Fixes the clock, so the saved dates are known.
    wb->setMadeAt(t);
    wb->save(dir / "made.xlsx");

    // Without the part and its relationship, both are made.
    auto entries = TemplateEntries();
    // The template without its core properties part; its relationship is cut out next.
    std::erase_if(entries, [](const auto& e) { return e.first == "docProps/core.xml"; });
    std::string& rels = EntryBytes(entries, "_rels/.rels");
    // Looks for the "<Relationship " opening within 120 characters before the core-properties
    // type, then erases through its "/>".
    const auto at = rels.find("<Relationship ", rels.find("metadata/core-properties") - 120);
    rels.erase(at, rels.find("/>", at) + 2 - at);
    ASSERT_EQ(rels.find("core-properties"), std::string::npos) << rels;
    auto bare = Workbook::FromBytes(MakeZip(entries), "bare.xltx");
    bare->setMadeAt(t);
    bare->save(dir / "bare.xlsx");

    // The default clock is the time the workbook was read.
    const auto before = floor<seconds>(system_clock::now());
    auto now = Workbook::FromTemplate(ReportTemplate());
    const auto after = system_clock::now();
    // Without setMadeAt, madeAt is the time the template was read.
    EXPECT_GE(now->madeAt(), before);
    EXPECT_LE(now->madeAt(), after);
    now->save(dir / "now.xlsx");

    if (!HaveOpenpyxl())
        GTEST_SKIP() << "openpyxl is not installed";
    for (const char* file : {"made.xlsx", "bare.xlsx"}) {
        int status = 0;
        const std::string got = Openpyxl(dir.path(), R"(
p = openpyxl.load_workbook(sys.argv[1]).properties
print(p.created, p.modified, p.creator)
)",
                                         dir / file, &status);
        EXPECT_EQ(status, 0) << got;
        // Whether the part was kept or made anew, both created and modified carry the fixed time.
        EXPECT_NE(got.find("2026-11-05 09:41:07 2026-11-05 09:41:07"), std::string::npos)
            << file << ": " << got;
    }
    int status = 0;
    const std::string got = Openpyxl(dir.path(), R"(
import datetime
p = openpyxl.load_workbook(sys.argv[1]).properties
print(p.created == p.modified, p.created.year >= 2025)
)",
                                     dir / "now.xlsx", &status);
    EXPECT_EQ(status, 0) << got;
    // The default clock gives equal created and modified dates.
    EXPECT_NE(got.find("True True"), std::string::npos) << got;
}

} // namespace
} // namespace velt::excel
