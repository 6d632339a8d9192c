#pragma once
// The hidden work grid SGG: a table of Windows-1251 texts with a row and a
// column count. Cells of rows added by a larger RowCount start empty; cells
// of rows cut off by a smaller one are dropped.
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class StringGrid {
  public:
    StringGrid(int colCount = 9, int rowCount = 1) : cols_(colCount) { setRowCount(rowCount); }

    int RowCount() const { return rows_; }
    int ColCount() const { return cols_; }
    int FixedRows() const { return fixedRows_; }
    int FixedCols() const { return fixedCols_; }
    void setFixed(int rows, int cols) { fixedRows_ = rows, fixedCols_ = cols; }

    void setRowCount(int n)
    {
        rows_ = n < 0 ? 0 : n;
        cells_.resize(static_cast<std::size_t>(rows_) * cols_);
    }
    // Cells(col, row), as the grid addresses them: column first.
    const std::string& cell(int col, int row) const { return cells_.at(index(col, row)); }
    // The cell keeps its own storage where the text fits in it.
    void setCell(int col, int row, std::string_view cp1251) { cells_.at(index(col, row)).assign(cp1251); }

  private:
    std::size_t index(int col, int row) const
    {
        return static_cast<std::size_t>(row) * cols_ + static_cast<std::size_t>(col);
    }
    int cols_;
    int rows_ = 0;
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    std::vector<std::string> cells_;
};

} // namespace velt
