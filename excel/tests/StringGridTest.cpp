#include "excel/StringGrid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace velt {
namespace {

// The grid against a plain table of strings through many random changes:
// longer and shorter texts over each other, rows cut off and added, texts
// taken from the grid itself, enough leftovers for the texts to be packed.
TEST(StringGrid, HoldsWhatATableOfStringsHolds)
{
    const int cols = 4;
    StringGrid grid(cols, 3);
    std::vector<std::string> model(3 * cols);
    std::mt19937 random(7);
    const auto text = [&random](std::size_t n) {
        std::string t;
        for (std::size_t i = 0; i < n; ++i)
            t += static_cast<char>(random() % 256); // any byte, zero included
        return t;
    };
    const auto check = [&] {
        ASSERT_EQ(grid.RowCount() * cols, static_cast<int>(model.size()));
        for (int r = 0; r < grid.RowCount(); ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(grid.cell(c, r), model[static_cast<std::size_t>(r * cols + c)]) << r << ", " << c;
    };
    for (int step = 0; step < 20000; ++step) {
        const int rows = grid.RowCount();
        const unsigned what = random() % 100;
        if (what < 3) {
            const int n = static_cast<int>(random() % 40);
            grid.setRowCount(n);
            model.resize(static_cast<std::size_t>(n * cols));
        } else if (rows > 0) {
            const int r = static_cast<int>(random() % static_cast<unsigned>(rows));
            const int c = static_cast<int>(random() % cols);
            std::string t;
            if (what < 13) { // a text of the grid, or a part of it
                const int r2 = static_cast<int>(random() % static_cast<unsigned>(rows));
                const std::string_view from = grid.cell(static_cast<int>(random() % cols), r2);
                const std::string_view part = from.substr(0, random() % (from.size() + 1));
                t = std::string(part);
                grid.setCell(c, r, part);
            } else {
                t = text(random() % 70);
                grid.setCell(c, r, t);
            }
            model[static_cast<std::size_t>(r * cols + c)] = t;
        }
        if (step % 97 == 0)
            check();
    }
    check();
}

TEST(StringGrid, NewRowsAreEmptyAndCellsOutsideAreRefused)
{
    StringGrid grid(2, 1);
    grid.setCell(1, 0, "кept");
    grid.setRowCount(3);
    EXPECT_EQ(grid.cell(1, 0), "кept");
    EXPECT_EQ(grid.cell(0, 2), "");
    grid.setRowCount(0);
    grid.setRowCount(1);
    EXPECT_EQ(grid.cell(1, 0), ""); // dropped with its row
    EXPECT_THROW(grid.cell(2, 0), std::out_of_range);
    EXPECT_THROW(grid.setCell(0, 1, "x"), std::out_of_range);
}

} // namespace
} // namespace velt
