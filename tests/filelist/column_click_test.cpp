// Header clicks on the real main window: which columns sort as numbers, the direction, the
// mouse buttons that sort, and the current row kept in the fields across the sort.
#include <QHeaderView>
#include <QTableView>

#include <functional>
#include <string>
#include <vector>

#include "commands/list_columns.h"
#include "filelist/observed_dlg.h" // Column
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Column;
using Strings = std::vector<std::string>;

class ColumnClickTest : public twtest::MainWindowTest {
protected:
    // Replaces the rows: names in column 0, paths "/m/<name>" in column 8, cells in `column`.
    static void Fill(CTagEditorDlg& dlg, const Strings& names, int column = kColFileName,
                     const Strings& cells = {}) {
        ui::ListView& list = dlg.m_listFiles;
        list.DeleteAllItems();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int row = list.InsertItem(list.GetItemCount(), names[i]);
            list.SetItemText(row, kColTitle, "Title of " + names[i]);
            list.SetItemText(row, kColFilePath, "/m/" + names[i]);
            if (!cells.empty())
                list.SetItemText(row, column, cells[i]);
        }
    }
    // A click on a header section, scrolled into view first.
    static void ClickColumn(const CTagEditorDlg& dlg, int column,
                            Qt::MouseButton button = Qt::LeftButton) {
        auto* view = twtest::ControlAs<QTableView>(dlg, IDC_FILE_LIST);
        ASSERT_NE(view, nullptr);
        if (view->model()->rowCount() > 0)
            view->scrollTo(view->model()->index(0, column));
        twtest::ClickHeader(dlg, IDC_FILE_LIST, column, button);
    }
};

// Ascending after one click, reversed after the second.
TEST_F(ColumnClickTest, YearAndTrackSortAsNumbersEveryOtherColumnAsText) {
    const struct {
        int column;
        Strings cells;
        Strings ascending;
    } cases[] = {
        {kColYear, {"98", "101", "", "9x"}, {"", "9x", "98", "101"}},
        {kColTrack, {"10", "9", "2/12"}, {"2/12", "9", "10"}},
        {kColComment, {"10", "9", "2/12"}, {"10", "2/12", "9"}},
        {kColFileName, {"ab.wma", "a_b.wma"}, {"a_b.wma", "ab.wma"}},
        {kColFileName, {"Beta.wma", "alpha.wma"}, {"alpha.wma", "Beta.wma"}},
        {kColBitrate, {"64000", "128000"}, {"128000", "64000"}},
        {kColLength, {"9", "10"}, {"10", "9"}},
        {kColGenre, {"rock", "Pop", "\xC3\x89lectro", "Z"}, {"Pop", "rock", "Z", "\xC3\x89lectro"}},
    };
    Run([&](CTagEditorDlg& dlg) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "column " << c.column << " " << c.cells[0]);
            Strings names;
            for (std::size_t i = 0; i < c.cells.size(); ++i)
                names.push_back(c.column == kColFileName ? c.cells[i] : "n" + std::to_string(i));
            Fill(dlg, names, c.column, c.cells);
            dlg.m_nSortColumn = -1;
            ClickColumn(dlg, c.column);
            EXPECT_EQ(Column(dlg.m_listFiles, c.column), c.ascending);
            ClickColumn(dlg, c.column);
            EXPECT_EQ(Column(dlg.m_listFiles, c.column),
                      Strings(c.ascending.rbegin(), c.ascending.rend()));
            EXPECT_EQ(dlg.m_nSortColumn, c.column);
        }
    });
}

TEST_F(ColumnClickTest, TheSameHeaderReversesAnotherStartsAscending) {
    tree.Write("b.wma");
    tree.Write("a.wma");
    tree.Write("c.wma");
    Run([&](CTagEditorDlg& dlg) {
        ui::ListView& list = dlg.m_listFiles;
        list.SetItemText(0, kColTitle, "3");
        list.SetItemText(1, kColTitle, "1");
        list.SetItemText(2, kColTitle, "2");
        // After start-up the last sorted column is none: FileName sorts ascending again.
        ClickColumn(dlg, kColFileName);
        EXPECT_EQ(Column(list, 0), (Strings{"a.wma", "b.wma", "c.wma"}));
        ClickColumn(dlg, kColFileName);
        EXPECT_EQ(Column(list, 0), (Strings{"c.wma", "b.wma", "a.wma"}));
        ClickColumn(dlg, kColTitle);
        EXPECT_EQ(Column(list, kColTitle), (Strings{"1", "2", "3"}));
        ClickColumn(dlg, kColFileName);
        EXPECT_EQ(Column(list, 0), (Strings{"a.wma", "b.wma", "c.wma"}));
        // A rescan sorts by name ascending and keeps the last column: its next click descends.
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_EQ(dlg.m_nSortColumn, kColFileName);
        ClickColumn(dlg, kColFileName);
        EXPECT_EQ(Column(list, 0), (Strings{"c.wma", "b.wma", "a.wma"}));
    });
}

// The header's arrow follows the sort: on the clicked column, up for ascending; none before the
// first click, and a right or middle click leaves it as it was.
TEST_F(ColumnClickTest, TheHeaderShowsTheSortColumnAndDirection) {
    Run([&](CTagEditorDlg& dlg) {
        Fill(dlg, {"b.wma", "a.wma"});
        const ui::ListView& list = dlg.m_listFiles;
        auto* header = twtest::ControlAs<QTableView>(dlg, IDC_FILE_LIST)->horizontalHeader();
        EXPECT_EQ(list.GetSortIndicatorColumn(), -1);
        EXPECT_FALSE(header->isSortIndicatorShown());
        const struct {
            int column;
            Qt::MouseButton button;
            int shownColumn;
            bool ascending;
        } clicks[] = {
            {kColFileName, Qt::LeftButton, kColFileName, true},
            {kColFileName, Qt::LeftButton, kColFileName, false},
            {kColTitle, Qt::RightButton, kColFileName, false},
            {kColTitle, Qt::LeftButton, kColTitle, true},
            {kColTitle, Qt::MiddleButton, kColTitle, true},
            {kColTitle, Qt::LeftButton, kColTitle, false},
        };
        for (const auto& click : clicks) {
            ClickColumn(dlg, click.column, click.button);
            EXPECT_EQ(list.GetSortIndicatorColumn(), click.shownColumn) << click.column;
            EXPECT_EQ(list.IsSortIndicatorAscending(), click.ascending) << click.column;
            EXPECT_EQ(dlg.m_nSortColumn, click.shownColumn);
            EXPECT_EQ(dlg.m_bSortAscending != 0, click.ascending);
            EXPECT_TRUE(header->isSortIndicatorShown());
            EXPECT_EQ(header->sortIndicatorSection(), click.shownColumn);
            EXPECT_EQ(header->sortIndicatorOrder(),
                      click.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
    });
}

TEST_F(ColumnClickTest, RightAndMiddleClicksDoNotSort) {
    Run([&](CTagEditorDlg& dlg) {
        Fill(dlg, {"b.wma", "a.wma"});
        for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            ClickColumn(dlg, kColFileName, button);
            EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"b.wma", "a.wma"}));
            EXPECT_EQ(dlg.m_nSortColumn, -1);
            EXPECT_EQ(dlg.m_bListReady, 1);
        }
    });
}

// The current row is found again by name and path (two folders may hold the same name) and
// shown in the fields, replacing what was typed; afterwards clicks are honoured again.
TEST_F(ColumnClickTest, TheCurrentRowStaysInTheFields) {
    tree.Write("one/x.wma");
    tree.Write("two/x.wma");
    tree.Write("two/a.wma");
    Run([&](CTagEditorDlg& dlg) {
        ui::ListView& list = dlg.m_listFiles;
        dlg.m_bRecurse = 1;
        twtest::Click(dlg, IDC_REFRESH_LIST);
        ASSERT_EQ(list.GetItemCount(), 3);
        const int row = list.GetItemText(1, kColFilePath) == tree.PathOf("two/x.wma") ? 1 : 2;
        list.SetItemText(row, kColAlbum, "The album");
        list.SetItemText(row, kColGenre, "Rock");
        twtest::ClickRow(dlg, IDC_FILE_LIST, row);
        dlg.m_editAlbum.SetWindowText("typed, not written");
        dlg.m_comboGenre.SelectString(0, "Jazz");
        dlg.m_strGenre = "Jazz";
        ClickColumn(dlg, kColFileName);
        ClickColumn(dlg, kColFileName); // descending: x, x, a
        const int now = dlg.m_nCurrentItem;
        ASSERT_GE(now, 0);
        EXPECT_EQ(list.GetItemText(now, kColFilePath), tree.PathOf("two/x.wma"));
        EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "The album");
        EXPECT_EQ(dlg.m_editPath.GetWindowText(), tree.PathOf("two/x.wma"));
        // The genre to write is the row's again; the box is not re-selected.
        EXPECT_EQ(dlg.m_strGenre, "Rock");
        EXPECT_EQ(dlg.m_comboGenre.GetLBText(dlg.m_comboGenre.GetCurSel()), "Jazz");
        twtest::ClickRow(dlg, IDC_FILE_LIST, 2);
        EXPECT_EQ(dlg.m_nCurrentItem, 2);
        EXPECT_EQ(dlg.m_editPath.GetWindowText(), tree.PathOf("two/a.wma"));
    });
}

TEST_F(ColumnClickTest, WithoutACurrentRowTheFieldsAreEmptied) {
    Run([&](CTagEditorDlg& dlg) {
        for (const bool empty : {true, false}) {
            SCOPED_TRACE(empty ? "empty list" : "rows");
            Fill(dlg, empty ? Strings{} : Strings{"b.wma", "a.wma"});
            dlg.m_nCurrentItem = -1;
            dlg.m_editTitle.SetWindowText("typed");
            ClickColumn(dlg, kColFileName);
            EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "");
            EXPECT_EQ(dlg.m_nCurrentItem, -1);
            EXPECT_TRUE(boxes.records.empty());
        }
    });
}

// Rows of the current row's name are compared by path at most 100,000 times: a row found on the
// 100,001st comparison is not taken, and the fields and current row then stay as they were.
TEST_F(ColumnClickTest, TheSearchForTheCurrentRowGivesUpAfterItsTryLimit) {
    Run([&](CTagEditorDlg& dlg) {
        ui::ListView& list = dlg.m_listFiles;
        constexpr int kRows = 100001;
        for (int i = 0; i < kRows; ++i) {
            const int row = list.InsertItem(i, "same.wma");
            list.SetItemText(row, kColFilePath, "/m/" + std::to_string(i));
            list.SetItemText(row, kColTitle, std::to_string(i));
        }
        // Equal names keep their order: row i is met on the (i + 1)th comparison.
        for (const int current : {kRows - 2, kRows - 1}) {
            SCOPED_TRACE(current);
            dlg.m_nCurrentItem = current;
            dlg.m_editTitle.SetWindowText("typed");
            ClickColumn(dlg, kColFileName);
            const bool found = current < 100000;
            EXPECT_EQ(dlg.m_nCurrentItem, current);
            EXPECT_EQ(dlg.m_editTitle.GetWindowText(), found ? std::to_string(current) : "typed");
            EXPECT_EQ(list.GetItemText(current, kColFilePath), "/m/" + std::to_string(current));
        }
    });
}

} // namespace
