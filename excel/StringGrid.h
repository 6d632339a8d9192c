#pragma once
// The hidden work grid SGG: a table of Windows-1251 texts with a row and a
// column count. Cells of rows added by a larger RowCount start empty; cells
// of rows cut off by a smaller one are dropped.
//
// The texts lie one after another in one block (a report's grid holds tens
// of thousands of names: no allocation per cell, none to free); a cell is
// its place in the block. A text written over a shorter or equal one takes
// its place; a longer one goes to the end, and the block is packed again
// when what it holds is mostly such leftovers.
#include <cstddef>
#include <cstdint>
#include <functional>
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
        const std::size_t count = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_);
        for (std::size_t i = count; i < cells_.size(); ++i)
            live_ -= cells_[i].size;
        cells_.resize(count);
    }
    // Cells(col, row), as the grid addresses them: column first. The view
    // holds until the grid is next changed.
    std::string_view cell(int col, int row) const
    {
        const Place& p = cells_.at(index(col, row));
        return {text_.data() + p.offset, p.size};
    }
    void setCell(int col, int row, std::string_view cp1251)
    {
        Place& p = cells_.at(index(col, row));
        if (!cp1251.empty() && std::less_equal<const char*>()(text_.data(), cp1251.data()) &&
            std::less<const char*>()(cp1251.data(), text_.data() + text_.size())) {
            const std::string own(cp1251); // a text of the grid itself, which may move
            setCell(col, row, own);
            return;
        }
        live_ = live_ - p.size + cp1251.size();
        if (cp1251.size() <= p.size) {
            cp1251.copy(text_.data() + p.offset, cp1251.size());
        } else {
            if (text_.size() + cp1251.size() > 2 * live_ + kSlack)
                pack();
            p.offset = text_.size();
            text_.append(cp1251);
        }
        p.size = cp1251.size();
    }

  private:
    struct Place {
        std::size_t offset = 0;
        std::size_t size = 0;
    };
    static constexpr std::size_t kSlack = 4096;

    std::size_t index(int col, int row) const
    {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(col);
    }
    // Moves the cells' texts together, dropping the leftovers.
    void pack()
    {
        std::string packed;
        packed.reserve(live_ + kSlack);
        for (Place& p : cells_) {
            const std::size_t at = packed.size();
            packed.append(text_, p.offset, p.size);
            p.offset = at;
        }
        text_.swap(packed);
    }

    int cols_;
    int rows_ = 0;
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    std::vector<Place> cells_;
    std::string text_;
    std::size_t live_ = 0; // bytes of the cells' texts
};

} // namespace velt
