// CListSorter on the main window's real list: rows sorted by one column's text or number, their
// own item data back afterwards, selection travelling with the rows.
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "filelist/list_sorter.h"
#include "filelist/observed_dlg.h" // Column
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"

namespace {

using Strings = std::vector<std::string>;
using twtest::Column;

class ListSorterTest : public twtest::GuiTest {
protected:
    // Runs body on the window's empty list.
    void Run(const std::function<void(ui::ListView&)>& body) {
        CTagEditorDlg dlg(tree.Path());
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            body(dlg.m_listFiles);
            dlg.EndDialog(ui::IDCANCEL);
        });
    }
    // Appends rows with these names in column 0 and these texts in `column`.
    static void Fill(ui::ListView& list, const Strings& names, int column = 0,
                     const Strings& cells = {}) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int row = list.InsertItem(list.GetItemCount(), names[i]);
            if (!cells.empty())
                list.SetItemText(row, column, cells[i]);
        }
    }
    twtest::ScratchDir tree;
};

TEST_F(ListSorterTest, SortsByTextIgnoringCaseAndRestoresTheItemData) {
    Run([](ui::ListView& list) {
        Fill(list,
             {"beta.wma", "Alpha.wma", "a_b.wma", "10.wma", "9.wma", "\xC3\xA9t\xC3\xA9.wma"});
        for (int row = 0; row < list.GetItemCount(); ++row)
            list.SetItemData(row, 100 + row);
        {
            CListSorter sorter(list, 0, false);
            EXPECT_NE(list.GetItemData(0), 100u); // a record stands in for the row's own data
            sorter.Sort(true);
        }
        EXPECT_EQ(Column(list, 0), (Strings{"10.wma", "9.wma", "a_b.wma", "Alpha.wma", "beta.wma",
                                            "\xC3\xA9t\xC3\xA9.wma"}));
        const std::vector<std::uintptr_t> own = {103, 104, 102, 101, 100, 105};
        for (int row = 0; row < list.GetItemCount(); ++row)
            EXPECT_EQ(list.GetItemData(row), own[row]) << row;

        CListSorter(list, 0, false).Sort(false);
        EXPECT_EQ(Column(list, 0), (Strings{"\xC3\xA9t\xC3\xA9.wma", "beta.wma", "Alpha.wma",
                                            "a_b.wma", "9.wma", "10.wma"}));
        EXPECT_EQ(list.GetItemData(0), 105u);
    });
}

TEST_F(ListSorterTest, SortsNumberColumnsByTheirLeadingNumber) {
    Run([](ui::ListView& list) {
        Fill(list, {"a", "b", "c", "d"}, 4, {"98", "101", "", "9x"});
        CListSorter(list, 4, true).Sort(true);
        EXPECT_EQ(Column(list, 4), (Strings{"", "9x", "98", "101"}));
        EXPECT_EQ(Column(list, 0), (Strings{"c", "d", "a", "b"}));
        CListSorter(list, 4, true).Sort(false);
        EXPECT_EQ(Column(list, 4), (Strings{"101", "98", "9x", ""}));
        CListSorter(list, 4, false).Sort(true);
        EXPECT_EQ(Column(list, 4), (Strings{"", "101", "98", "9x"}));
        for (int row = 0; row < list.GetItemCount(); ++row)
            EXPECT_EQ(list.GetItemData(row), 0u);
    });
}

TEST_F(ListSorterTest, SelectionAndFocusTravelWithTheirRows) {
    Run([](ui::ListView& list) {
        Fill(list, {"c", "a", "b"});
        list.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                          ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
        CListSorter(list, 0, false).Sort(true);
        EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_SELECTED), 2);
        EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_FOCUSED), 2);
        EXPECT_EQ(list.GetSelectedCount(), 1);
    });
}

TEST_F(ListSorterTest, AnEmptyListSortsToNothing) {
    Run([](ui::ListView& list) {
        CListSorter(list, 0, false).Sort(true);
        CListSorter(list, 6, true).Sort(false);
        EXPECT_EQ(list.GetItemCount(), 0);
    });
}

} // namespace
