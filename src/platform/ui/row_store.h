// Compact storage of a report list's rows. A row is one heap block holding only its non-empty
// cells, each as [column byte][length as base-128 varint][bytes], in column order, plus the item
// data and the state bits. 100,000 rows of 22 columns cost little more than their text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ui::detail {

class RowStore {
public:
    static constexpr int kMaxColumns = 255; // a cell's column is one byte

    int Count() const { return static_cast<int>(rows_.size()); }
    void Insert(int index); // an empty row at index (0..Count())
    void Clear();

    std::string_view Cell(int row, int column) const;
    void SetCell(int row, int column, std::string_view text);
    // Cells of columns >= column move one column to the right.
    void ShiftColumns(int column);

    std::uintptr_t Data(int row) const { return rows_[row].data; }
    void SetData(int row, std::uintptr_t data) { rows_[row].data = data; }
    std::uint8_t State(int row) const { return rows_[row].state; }
    void SetState(int row, std::uint8_t state) { rows_[row].state = state; }

    // Reorders the rows: new row i is old row order[i]. order is a permutation of 0..Count()-1.
    void Permute(const std::vector<int>& order);

    // Heap bytes held by the cell blocks (payload and length prefix), for measurements.
    std::size_t BlockBytes() const;

private:
    struct Row {
        std::unique_ptr<unsigned char[]> cells; // [uint32 payload size][entries], or null
        std::uintptr_t data = 0;
        std::uint8_t state = 0;
    };
    std::vector<Row> rows_;
};

} // namespace ui::detail
