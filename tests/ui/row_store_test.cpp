// The compact row storage of the report list: cells by column, exact bytes, column shifts and
// reordering.
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/row_store.h"

namespace {

using ui::detail::RowStore;

TEST(RowStoreTest, CellsSetInAnyOrderReadBackExactly) {
    RowStore store;
    store.Insert(0);
    const std::string longCell(20000, 'x'); // a length of three varint bytes
    const std::string medium(200, 'm');     // two bytes
    const std::string bytes("a\0b\xFF", 4); // any bytes, NUL included
    store.SetCell(0, 21, "last");
    store.SetCell(0, 0, "first");
    store.SetCell(0, 8, longCell);
    store.SetCell(0, 3, medium);
    store.SetCell(0, 5, bytes);
    EXPECT_EQ(store.Cell(0, 0), "first");
    EXPECT_EQ(store.Cell(0, 3), medium);
    EXPECT_EQ(store.Cell(0, 5), bytes);
    EXPECT_EQ(store.Cell(0, 8), longCell);
    EXPECT_EQ(store.Cell(0, 21), "last");
    EXPECT_EQ(store.Cell(0, 1), "");
    EXPECT_EQ(store.Cell(0, 22), "");
    // Overwriting and emptying.
    store.SetCell(0, 8, "short");
    store.SetCell(0, 0, "");
    EXPECT_EQ(store.Cell(0, 8), "short");
    EXPECT_EQ(store.Cell(0, 0), "");
    EXPECT_EQ(store.Cell(0, 21), "last");
    store.SetCell(0, 3, "");
    store.SetCell(0, 5, "");
    store.SetCell(0, 8, "");
    store.SetCell(0, 21, "");
    EXPECT_EQ(store.BlockBytes(), 0u); // an empty row holds no block
}

TEST(RowStoreTest, ShiftingColumnsMovesTheCellsAtAndAfterIt) {
    RowStore store;
    store.Insert(0);
    store.Insert(1);
    store.SetCell(0, 0, "a");
    store.SetCell(0, 1, "b");
    store.SetCell(0, 2, "c");
    store.ShiftColumns(1);
    EXPECT_EQ(store.Cell(0, 0), "a");
    EXPECT_EQ(store.Cell(0, 1), "");
    EXPECT_EQ(store.Cell(0, 2), "b");
    EXPECT_EQ(store.Cell(0, 3), "c");
    EXPECT_EQ(store.Cell(1, 2), "");
}

TEST(RowStoreTest, RowsKeepCellsDataAndStateThroughInsertionAndReordering) {
    RowStore store;
    for (int i = 0; i < 4; ++i) {
        store.Insert(i);
        store.SetCell(i, 0, "row" + std::to_string(i));
        store.SetData(i, 100 + i);
        store.SetState(i, static_cast<std::uint8_t>(i));
    }
    store.Insert(1);
    EXPECT_EQ(store.Count(), 5);
    EXPECT_EQ(store.Cell(1, 0), "");
    EXPECT_EQ(store.Data(1), 0u);
    EXPECT_EQ(store.Cell(2, 0), "row1");
    store.Permute({4, 3, 2, 1, 0});
    EXPECT_EQ(store.Cell(0, 0), "row3");
    EXPECT_EQ(store.Data(0), 103u);
    EXPECT_EQ(store.State(0), 3);
    EXPECT_EQ(store.Cell(4, 0), "row0");
    store.Clear();
    EXPECT_EQ(store.Count(), 0);
}

} // namespace
