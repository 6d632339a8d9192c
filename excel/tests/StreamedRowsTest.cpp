// Rows streamed into a sheet as it is saved: they follow the held rows,
// read back as any cells do, widen the sheet's dimension, are written anew
// at every save, and rows or columns out of order are refused, not written.
#include "excel/StreamedRows.h"
#include "excel/Package.h"
#include "excel/Workbook.h"
#include "support/Error.h"

#include <gtest/gtest.h>

#include <string>

namespace velt::excel {
namespace {

// Builds a blank workbook whose first sheet already holds row 1, with a shared-string text in A1.
// Streamed rows must come after that held row, and the first refusal case relies on it.
std::unique_ptr<Workbook> WithHeldHeader()
{
    auto wb = Workbook::Blank();
    Worksheet& ws = wb->sheet(0);
    Cell& c = ws.cell(1, 1);
    c.kind = CellKind::Shared;
    // The text is interned in the workbook's shared-string table, and the cell keeps the value
    // returned for it, so it reads back through that table.
    c.value = wb->strings().intern("Заголовок");
    return wb;
}

TEST(StreamedRows, FollowTheHeldRowsAndReadBackAsCells)
{
    auto wb = WithHeldHeader();
    Worksheet& ws = wb->sheet(0);
    int calls = 0;
    // The extent spans rows 2 to 1001 and columns 1 to 3, as the callback below writes them.
    // Merged with the held A1, this gives the dimension A1:C1001 checked at the end.
    ws.streamed.extent = {2, 1, 1001, 3};
    // The callback is run again at every save, as the counter shows, so it must give the same rows
    // each time.
    ws.streamed.write = [&calls](RowWriter& out) {
        ++calls;
        for (std::int32_t r = 2; r <= 1001; ++r) {
            out.beginRow(r);
            // Row 2 gives 2 × 0.5 = 1 and row 1001 gives 500.5, the two texts read back below.
            out.number(1, r * 0.5, 0);
            out.text(2, "", 0); // no cell
            // Odd rows get text with edge spaces and even rows get markup characters. Rows 3 and 2
            // check that each comes back unchanged.
            out.text(3, r % 2 ? " с пробелом " : "a<b&c", 0);
        }
    };
    const std::string bytes = wb->saveToBuffer();
    EXPECT_EQ(calls, 1);
    // Made again, the same parts (the archive's own entry times follow the
    // clock, so two saves may differ there).
    const Package first = Package::Read(bytes, "first.xlsx", {});
    // The second save must run the callback once more and yield identical parts. The parts are
    // compared, not the archive bytes.
    const Package again = Package::Read(wb->saveToBuffer(), "again.xlsx", {});
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(again.names(), first.names());
    for (const std::string& name : first.names())
        EXPECT_EQ(again.part(name), first.part(name)) << name;

    const auto back = Workbook::FromBytes(bytes, "streamed.xlsx");
    const Worksheet& read = back->sheet(0);
    // 1001 rows: the held row 1 and the 1000 streamed rows 2 to 1001.
    ASSERT_EQ(read.rows.size(), 1001u);
    EXPECT_EQ(CellText(read, back->strings(), 1, 1), "Заголовок");
    EXPECT_EQ(CellText(read, back->strings(), 2, 1), "1");
    EXPECT_EQ(CellText(read, back->strings(), 1001, 1), "500.5");
    EXPECT_EQ(read.findCell(2, 2), nullptr);
    EXPECT_EQ(CellText(read, back->strings(), 2, 3), "a<b&c");
    EXPECT_EQ(CellText(read, back->strings(), 3, 3), " с пробелом ");
    EXPECT_EQ(read.doc.document_element().child("dimension").attribute("ref").as_string(),
              std::string("A1:C1001"));
}

TEST(StreamedRows, OutOfOrderIsRefusedNamingTheSheet)
{
    // Each case pairs a description with a writer that breaks the required order. The captureless
    // lambdas convert to the function pointer.
    struct Case {
        const char* what;
        void (*write)(RowWriter&);
    } cases[] = {
        {"a row over a held row", [](RowWriter& out) { out.beginRow(1); }},
        {"rows going back",
         [](RowWriter& out) {
             out.beginRow(5);
             out.beginRow(4);
         }},
        {"the same row twice",
         [](RowWriter& out) {
             out.beginRow(5);
             out.endRow();
             out.beginRow(5);
         }},
        {"past the sheet", [](RowWriter& out) { out.beginRow(kMaxRows + 1); }},
        {"columns going back",
         [](RowWriter& out) {
             out.beginRow(2);
             out.number(3, 1, 0);
             out.number(2, 1, 0);
         }},
        {"an empty text going back",
         [](RowWriter& out) {
             out.beginRow(2);
             out.number(3, 1, 0);
             // A text that writes no cell is still refused when its column goes back, since column
             // 3 was already written.
             out.text(3, "", 0);
         }},
        {"a cell outside a row", [](RowWriter& out) { out.number(1, 1, 0); }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh workbook with its held row 1, so beginRow(1) collides with the
        // header.
        auto wb = WithHeldHeader();
        wb->sheet(0).streamed.write = c.write;
        try {
            wb->saveToBuffer();
            // Reaching here means the save accepted the bad rows.
            ADD_FAILURE() << c.what << " was written";
        } catch (const SpreadsheetError& e) {
            // The refusal must name the sheet it came from.
            EXPECT_NE(std::string(e.what()).find(wb->sheet(0).name), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

} // namespace
} // namespace velt::excel
