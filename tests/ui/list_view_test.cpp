// The report list: notifications, states, search, sorting by callback and exact cell bytes.
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

#include <string>

#include "support/gui_helpers.h"
#include "ui/recording_dialog.h"

namespace {

using ui::ControlKind;
using ui::Event;
using ui::LVIS_FOCUSED;
using ui::LVIS_SELECTED;
using uitest::kListId;
using uitest::RecordingDialog;

// These tests act on a report list in a modal dialog and compare what it reports with what it
// holds. Run builds the dialog, fills the list, empties the log and hands the body both the dialog
// and a ListView wrapper. The body then clicks, presses keys or calls the wrapper, and checks the
// recorded notifications, often reduced by Changes to row and state pairs. Several tests also ask
// the QTableView behind the wrapper, so that the two views of selection and focus are held
// together. The log keeps growing, so bodies call Clear before a step whose events they check
// alone.
constexpr unsigned kBoth = LVIS_FOCUSED | LVIS_SELECTED;

const ui::ControlTemplate kControls[] = {
    {1000, ControlKind::Edit, "", 10, 190, 60, 12, ui::kAutoHScroll},
    {kListId, ControlKind::ListView, "List1", 6, 7, 300, 170,
     ui::kShowSelAlways | ui::kBorder | ui::kNoTabStop},
};
const ui::DialogTemplate kTemplate{
    97,       "List", 320, 210, "MS Sans Serif", 8, ui::kCaption | ui::kSysMenu | ui::kModalFrame,
    kControls};

// An ItemChanged notification cut down to its row and the states before and after. Equality covers
// all three fields, so comparing vectors of these checks the order of notifications as well as
// their content.
struct Change {
    int item;
    unsigned oldState;
    unsigned newState;
    friend bool operator==(const Change&, const Change&) = default;
    // Lets a failed expectation print rows and state bits as readable numbers instead of raw
    // bytes.
    friend std::ostream& operator<<(std::ostream& os, const Change& c) {
        return os << "{row " << c.item << ": " << c.oldState << "->" << c.newState << "}";
    }
};

class ListViewTest : public twtest::GuiTest {
protected:
    // Runs body inside the shown dialog whose list holds `rows` rows "row 0".. in 3 columns.
    void Run(int rows, const std::function<void(RecordingDialog&, ui::ListView&)>& body) {
        RecordingDialog dialog(kTemplate);
        twtest::RunModal(dialog, [&](ui::Dialog& d) {
            ui::ListView list(d.GetDlgItem(kListId).Handle());
            // Adds to the styles already set, since SetExtendedStyle replaces the whole value.
            list.SetExtendedStyle(list.GetExtendedStyle() | ui::LVS_EX_FULLROWSELECT |
                                  ui::LVS_EX_GRIDLINES | ui::LVS_EX_HEADERDRAGDROP);
            list.InsertColumn(0, "FileName", ui::LVCFMT_LEFT, 120);
            list.InsertColumn(1, "Title", ui::LVCFMT_LEFT, 80);
            list.InsertColumn(2, "Genre", ui::LVCFMT_LEFT, 60);
            for (int i = 0; i < rows; ++i) {
                // The row must exist before its other cells can be set. Column 2 is left empty.
                list.InsertItem(i, "row " + std::to_string(i));
                list.SetItemText(i, 1, "title " + std::to_string(i));
            }
            // Drops whatever opening and filling the list recorded, so the body sees only events
            // it causes itself.
            dialog.Clear();
            body(dialog, list);
            // A failed ASSERT inside body returns from body alone, so this line still runs and the
            // modal loop ends.
            d.EndDialog(ui::IDOK);
        });
    }

    // Keeps the order in which the notifications arrived and leaves out clicks, keys and other
    // events, which tests look up separately.
    static std::vector<Change> Changes(const RecordingDialog& d) {
        std::vector<Change> changes;
        for (const ui::Notification& n : d.Events(Event::ItemChanged))
            changes.push_back({n.item, n.oldState, n.newState});
        return changes;
    }
    // Reaches the Qt widget behind the list, for checks of what the user would see and for sending
    // key presses.
    static QTableView* View(const RecordingDialog& d) {
        return twtest::ControlAs<QTableView>(d, kListId);
    }
};

TEST_F(ListViewTest, AClickSendsTheLosingRowFirstThenTheGainingRowThenTheClick) {
    Run(6, [](RecordingDialog& d, ui::ListView& list) {
        twtest::ClickRow(d, kListId, 2);
        // Selection and focus arrive together in one notification, not as two steps.
        EXPECT_EQ(Changes(d), (std::vector<Change>{{2, 0, kBoth}}));
        d.Clear();
        twtest::ClickRow(d, kListId, 4);
        EXPECT_EQ(Changes(d), (std::vector<Change>{{2, kBoth, 0}, {4, 0, kBoth}}));
        ASSERT_FALSE(d.log.empty());
        // The click is logged last, so a handler for it already finds the new selection in place.
        EXPECT_EQ(d.log.back().event, Event::Click);
        EXPECT_EQ(d.log.back().item, 4);
        EXPECT_EQ(list.GetItemState(4, kBoth), kBoth);
        EXPECT_EQ(list.GetSelectedCount(), 1);
    });
}

TEST_F(ListViewTest, ExtendingASelectionNamesTheNewlyFocusedRowLast) {
    Run(6, [](RecordingDialog& d, ui::ListView& list) {
        twtest::ClickRow(d, kListId, 1);
        d.Clear();
        // Shift extends from row 1 to row 3: row 1 gives up only the focus, row 2 becomes
        // selected, and row 3 gets both and is named last.
        twtest::ClickRow(d, kListId, 3, Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_EQ(
            Changes(d),
            (std::vector<Change>{{1, kBoth, LVIS_SELECTED}, {2, 0, LVIS_SELECTED}, {3, 0, kBoth}}));
        EXPECT_EQ(list.GetSelectedCount(), 3);
        d.Clear();
        // Ctrl on a selected row takes it out of the selection but still moves the focus there.
        // Row 3 therefore loses the focus first, and row 2 goes from selected to focused.
        twtest::ClickRow(d, kListId, 2, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_EQ(Changes(d), (std::vector<Change>{{3, kBoth, LVIS_SELECTED},
                                                   {2, LVIS_SELECTED, LVIS_FOCUSED}}));
    });
}

TEST_F(ListViewTest, ClicksOnTheEmptyAreaNameRowMinusOne) {
    Run(3, [](RecordingDialog& d, ui::ListView& list) {
        twtest::ClickRow(d, kListId, 1);
        d.Clear();
        ASSERT_TRUE(twtest::ClickListEmptyArea(d, kListId));
        // The selection goes; the focus stays where it was.
        EXPECT_EQ(Changes(d), (std::vector<Change>{{1, kBoth, LVIS_FOCUSED}}));
        ASSERT_FALSE(d.log.empty());
        EXPECT_EQ(d.log.back().event, Event::Click);
        EXPECT_EQ(d.log.back().item, -1);
        d.Clear();
        ASSERT_TRUE(twtest::ClickListEmptyArea(d, kListId, Qt::RightButton));
        ASSERT_EQ(d.Events(Event::RClick).size(), 1u);
        EXPECT_EQ(d.Events(Event::RClick)[0].item, -1);
        d.Clear();
        ASSERT_TRUE(twtest::DoubleClickListEmptyArea(d, kListId));
        ASSERT_EQ(d.Events(Event::DblClk).size(), 1u);
        EXPECT_EQ(d.Events(Event::DblClk)[0].item, -1);
        // After a left, a right and a double click on the empty area, the focus is still on row 1.
        EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_FOCUSED), 1);
    });
}

TEST_F(ListViewTest, DoubleAndRightClicksNameTheRowUnderTheMouse) {
    Run(5, [](RecordingDialog& d, ui::ListView& list) {
        twtest::DoubleClickRow(d, kListId, 3);
        ASSERT_EQ(d.Events(Event::DblClk).size(), 1u);
        EXPECT_EQ(d.Events(Event::DblClk)[0].item, 3);
        EXPECT_EQ(d.Events(Event::Click).size(), 1u); // the first click of the two
        // A right click on a row of a multiple selection keeps the selection.
        list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        // Row 3 now has selection and focus from the double click, and row 1 is selected only.
        // Clearing here leaves just the changes made by the right click.
        d.Clear();
        twtest::ClickRow(d, kListId, 1, Qt::RightButton);
        // Only the focus moves to the clicked row.
        EXPECT_EQ(Changes(d),
                  (std::vector<Change>{{3, kBoth, LVIS_SELECTED}, {1, LVIS_SELECTED, kBoth}}));
        EXPECT_EQ(list.GetSelectedCount(), 2);
        ASSERT_EQ(d.Events(Event::RClick).size(), 1u);
        EXPECT_EQ(d.Events(Event::RClick)[0].item, 1);
    });
}

TEST_F(ListViewTest, TextChangesSendNoNotification) {
    Run(3, [](RecordingDialog& d, ui::ListView& list) {
        // Gives the row a state first, so that a text or data change would have something to
        // disturb.
        list.SetItemState(1, kBoth, kBoth);
        d.Clear();
        list.SetItemText(1, 0, "renamed.wma");
        list.SetItemText(1, 2, "Rock");
        list.SetItemData(1, 77);
        EXPECT_TRUE(d.log.empty());
        EXPECT_EQ(list.GetItemText(1, 0), "renamed.wma");
        EXPECT_EQ(list.GetItemText(1, 2), "Rock");
        // Reading outside the list is allowed: column 5 and row 9 do not exist and give empty
        // text, and the data of row 9 reads as 0.
        EXPECT_EQ(list.GetItemText(1, 5), "");
        EXPECT_EQ(list.GetItemText(9, 0), "");
        EXPECT_EQ(list.GetItemData(1), 77u);
        EXPECT_EQ(list.GetItemData(9), 0u);
    });
}

TEST_F(ListViewTest, KeysArriveWithTheirCodeAndCtrlAndCtrlASelectsNothingByItself) {
    Run(3, [](RecordingDialog& d, ui::ListView& list) {
        QTableView* view = View(d);
        view->setFocus();
        twtest::PressKey(view, Qt::Key_A, Qt::ControlModifier);
        twtest::PressKey(view, Qt::Key_A);
        twtest::PressKey(view, Qt::Key_F5);
        std::vector<ui::Notification> keys = d.Events(Event::KeyDown);
        // Pressing Ctrl itself is a key of its own.
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys[0].key, 0x11);
        // With the event for Ctrl itself removed, the three remaining entries line up with the
        // three presses above.
        keys.erase(keys.begin());
        ASSERT_EQ(keys.size(), 3u);
        EXPECT_EQ(keys[0].key, 0x41);
        EXPECT_TRUE(keys[0].ctrl);
        EXPECT_EQ(keys[1].key, 0x41);
        EXPECT_FALSE(keys[1].ctrl);
        EXPECT_EQ(keys[2].key, ui::VK_F5);
        EXPECT_EQ(keys[2].id, kListId);
        // A Qt table normally answers Ctrl+A by selecting everything; here the key is only
        // reported, and selecting is left to the dialog.
        EXPECT_EQ(list.GetSelectedCount(), 0);
        // Keyboard navigation changes the selection, reported as state changes.
        list.SetItemState(0, kBoth, kBoth);
        d.Clear();
        twtest::PressKey(view, Qt::Key_Down);
        // The key is logged before the state changes it causes, so a handler for it still sees the
        // old selection.
        EXPECT_EQ(d.log.front().event, Event::KeyDown);
        EXPECT_EQ(d.log.front().key, 0x28);
        EXPECT_EQ(Changes(d), (std::vector<Change>{{0, kBoth, 0}, {1, 0, kBoth}}));
    });
}

TEST_F(ListViewTest, HeaderClicksCarryTheColumnAndTheButton) {
    Run(2, [](RecordingDialog& d, ui::ListView&) {
        twtest::ClickHeader(d, kListId, 1);
        twtest::ClickHeader(d, kListId, 2, Qt::RightButton);
        twtest::ClickHeader(d, kListId, 0, Qt::MiddleButton);
        const std::vector<ui::Notification> clicks = d.Events(Event::HeaderItemClick);
        ASSERT_EQ(clicks.size(), 3u);
        // Header notifications carry id 0, unlike key events, which carry the id of the list.
        EXPECT_EQ(clicks[0].id, 0);
        EXPECT_EQ(clicks[0].column, 1);
        EXPECT_EQ(clicks[0].button, ui::kMouseLeft);
        EXPECT_EQ(clicks[1].column, 2);
        EXPECT_EQ(clicks[1].button, ui::kMouseRight);
        EXPECT_EQ(clicks[2].column, 0);
        EXPECT_EQ(clicks[2].button, ui::kMouseMiddle);
        // Clicking a header leaves selection and focus alone.
        EXPECT_TRUE(d.Events(Event::ItemChanged).empty());
    });
}

TEST_F(ListViewTest, StateOnAllRowsAtOnceReachesEveryRowAndTheView) {
    Run(1000, [](RecordingDialog& d, ui::ListView& list) {
        // Row -1 addresses every row. The second argument gives the new bits and the third the
        // mask of bits that may change, so the focus is not touched.
        list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        const std::vector<Change> changes = Changes(d);
        // There is no summary notification: each of the 1000 rows sends its own, in row order.
        ASSERT_EQ(changes.size(), 1000u);
        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ(changes[i], (Change{i, 0, LVIS_SELECTED}));
        EXPECT_EQ(list.GetSelectedCount(), 1000);
        EXPECT_EQ(View(d)->selectionModel()->selectedRows().size(), 1000);
        EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_FOCUSED), -1); // the focus is not shared
        d.Clear();
        // No new bits under the selected mask clears the selection on all rows.
        list.SetItemState(-1, 0, LVIS_SELECTED);
        EXPECT_EQ(Changes(d).size(), 1000u);
        EXPECT_EQ(list.GetSelectedCount(), 0);
        EXPECT_FALSE(View(d)->selectionModel()->hasSelection());
    });
}

TEST_F(ListViewTest, FocusIsOneRowAtATime) {
    Run(4, [](RecordingDialog& d, ui::ListView& list) {
        list.SetItemState(1, LVIS_FOCUSED, LVIS_FOCUSED);
        list.SetItemState(3, kBoth, kBoth);
        // Giving row 3 the focus first takes it from row 1, which adds the middle entry; the outer
        // two are the calls themselves.
        EXPECT_EQ(Changes(d),
                  (std::vector<Change>{{1, 0, LVIS_FOCUSED}, {1, LVIS_FOCUSED, 0}, {3, 0, kBoth}}));
        EXPECT_EQ(View(d)->currentIndex().row(), 3);
        EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_FOCUSED), 3);
        // With 4 rows the last index is 3, so row 4 is refused with false.
        EXPECT_FALSE(list.SetItemState(4, LVIS_SELECTED, LVIS_SELECTED));
    });
}

TEST_F(ListViewTest, GetNextItemWalksTheRowsWithAState) {
    Run(8, [](RecordingDialog&, ui::ListView& list) {
        for (int row : {1, 4, 5})
            list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
        std::vector<int> walked;
        // The search begins after the row passed in, so -1 starts at row 0 and passing each hit
        // moves on to the next. Passing the same row again would never end the loop.
        for (int row = list.GetNextItem(-1, ui::LVNI_SELECTED); row != -1;
             row = list.GetNextItem(row, ui::LVNI_SELECTED))
            walked.push_back(row);
        EXPECT_EQ(walked, (std::vector<int>{1, 4, 5}));
        EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_ALL), 0);
        EXPECT_EQ(list.GetNextItem(6, ui::LVNI_ALL), 7);
        EXPECT_EQ(list.GetNextItem(7, ui::LVNI_ALL), -1);
        EXPECT_EQ(list.GetNextItem(5, ui::LVNI_SELECTED), -1);
    });
}

TEST_F(ListViewTest, FindItemExactMatchesTheWholeLabelIgnoringCaseWithoutWrapping) {
    Run(0, [](RecordingDialog&, ui::ListView& list) {
        // Rows 1 and 3 equal "b.wma" when case is ignored. Row 2 only begins with it and must be
        // passed over.
        for (const char* name : {"a.wma", "B.wma", "b.wma.bak", "b.WMA"})
            list.InsertItem(list.GetItemCount(), name);
        EXPECT_EQ(list.FindItemExact(-1, "b.wma"), 1);
        // The start row itself is skipped, so from 1 the next match is row 3.
        EXPECT_EQ(list.FindItemExact(1, "b.wma"), 3);
        EXPECT_EQ(list.FindItemExact(3, "b.wma"), -1); // no wrap
        EXPECT_EQ(list.FindItemExact(-1, "b"), -1);    // not a prefix search
        EXPECT_EQ(list.FindItemExact(-1, "A.WMA"), 0);
    });
}

// Returns a positive value when a belongs after b: for 2 and 5 it gives 1, so 5 comes first. It
// compares instead of subtracting, because an unsigned difference would wrap around.
int CompareDescending(std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
    return a < b ? 1 : (a > b ? -1 : 0);
}
// Divides both keys by the value handed to SortItems, which must not be zero. With 10, keys 21 and
// 27 both give 2 and count as equal, while 9 gives 0 and sorts before them.
int CompareByTens(std::uintptr_t a, std::uintptr_t b, std::uintptr_t param) {
    return static_cast<int>(a / param) - static_cast<int>(b / param);
}

TEST_F(ListViewTest, SortingByCallbackMovesRowsWithTheirSelectionAndFocus) {
    Run(6, [](RecordingDialog& d, ui::ListView& list) {
        // The comparison receives the item data of two rows, not their indexes or texts, so each
        // row needs its key first.
        for (int i = 0; i < 6; ++i)
            list.SetItemData(i, static_cast<std::uintptr_t>(i));
        list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
        // Reversing six rows sends row i to 5 - i, so rows 1 and 4 trade places. Both are selected
        // before and after; the focus, which goes from 4 to 1, shows that state travels with its
        // row.
        list.SetItemState(4, kBoth, kBoth);
        d.Clear();
        ASSERT_TRUE(list.SortItems(&CompareDescending, 0));
        EXPECT_TRUE(d.log.empty()) << "sorting changed no state";
        std::vector<std::string> labels;
        for (int i = 0; i < 6; ++i)
            labels.push_back(list.GetItemText(i, 0));
        EXPECT_EQ(labels,
                  (std::vector<std::string>{"row 5", "row 4", "row 3", "row 2", "row 1", "row 0"}));
        EXPECT_EQ(list.GetItemText(1, 1), "title 4"); // cells travel with their row
        EXPECT_EQ(list.GetItemState(1, kBoth), kBoth);
        EXPECT_EQ(list.GetItemState(4, kBoth), LVIS_SELECTED);
        EXPECT_EQ(list.GetSelectedCount(), 2);
        // Qt keeps its own selection, so it is checked separately for having followed the moved
        // rows.
        QItemSelectionModel* selection = View(d)->selectionModel();
        EXPECT_EQ(selection->selectedRows().size(), 2);
        EXPECT_TRUE(selection->isRowSelected(1, QModelIndex()));
        EXPECT_TRUE(selection->isRowSelected(4, QModelIndex()));
        EXPECT_EQ(View(d)->currentIndex().row(), 1);
        // The user's next click deselects exactly the rows now selected.
        d.Clear();
        twtest::ClickRow(d, kListId, 0);
        EXPECT_EQ(Changes(d),
                  (std::vector<Change>{{1, kBoth, 0}, {4, LVIS_SELECTED, 0}, {0, 0, kBoth}}));
    });
}

TEST_F(ListViewTest, SortingIsStableForEqualKeys) {
    Run(0, [](RecordingDialog&, ui::ListView& list) {
        // The keys fall into two groups when divided by 10, and neither group is in numeric order,
        // so a changed order inside a group would show.
        const std::uintptr_t keys[] = {21, 5, 27, 3, 24, 9};
        for (std::uintptr_t key : keys) {
            const int row = list.InsertItem(list.GetItemCount(), std::to_string(key));
            list.SetItemData(row, key);
        }
        ASSERT_TRUE(list.SortItems(&CompareByTens, 10));
        std::vector<std::string> labels;
        for (int i = 0; i < list.GetItemCount(); ++i)
            labels.push_back(list.GetItemText(i, 0));
        // The group of 0 keeps its inserted order 5, 3, 9 and the group of 2 keeps 21, 27, 24. A
        // full numeric sort would begin with 3.
        EXPECT_EQ(labels, (std::vector<std::string>{"5", "3", "9", "21", "27", "24"}));
    });
}

TEST_F(ListViewTest, CellsKeepTheirExactBytesAndTheViewShowsAConvertedCopy) {
    Run(0, [](RecordingDialog& d, ui::ListView& list) {
        // Neither 0xFF nor 0xFE can occur in valid UTF-8, so the name survives only if the list
        // stores bytes and not converted text.
        const std::string name = "bad \xFF\xFE name.wma";
        list.InsertItem(0, name);
        list.SetItemText(0, 1, "\xC3\x89t\xC3\xA9");
        EXPECT_EQ(list.GetItemText(0, 0), name);
        EXPECT_EQ(list.FindItemExact(-1, name), 0);
        const QString shown = View(d)->model()->index(0, 0).data().toString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("bad ")));
        // The view's copy shows the replacement character for bytes that cannot be decoded, so
        // file names must be read through GetItemText and not from the model.
        EXPECT_TRUE(shown.contains(QChar(0xFFFD)));
        EXPECT_EQ(View(d)->model()->index(0, 1).data().toString(), QStringLiteral("\u00c9t\u00e9"));
    });
}

TEST_F(ListViewTest, ColumnsInsertedBeforeOthersShiftTheirCells) {
    Run(2, [](RecordingDialog& d, ui::ListView& list) {
        EXPECT_EQ(list.GetColumnCount(), 3);
        EXPECT_EQ(list.GetColumnWidth(1), 80);
        EXPECT_EQ(list.GetColumnHeading(2), "Genre");
        // Title moves from column 1 to column 2 and takes its cells along, so "title 0" is now
        // read at 2 and the new column starts empty.
        EXPECT_EQ(list.InsertColumn(1, "New", ui::LVCFMT_LEFT, 30), 1);
        EXPECT_EQ(list.GetItemText(0, 2), "title 0");
        EXPECT_EQ(list.GetItemText(0, 1), "");
        // A position past the end is cut back to the end: four columns exist by now, so the new
        // one gets index 4.
        EXPECT_EQ(list.InsertColumn(99, "Last", ui::LVCFMT_LEFT, 30), 4);
        EXPECT_EQ(View(d)->horizontalHeader()->count(), 5);
    });
}

TEST_F(ListViewTest, DeletingAllRowsSendsNoStateChanges) {
    Run(5, [](RecordingDialog& d, ui::ListView& list) {
        list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        list.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
        // The two calls above sent their own notifications; without this the log could not show
        // that deleting sends none.
        d.Clear();
        EXPECT_TRUE(list.DeleteAllItems());
        EXPECT_TRUE(d.log.empty());
        EXPECT_EQ(list.GetItemCount(), 0);
        EXPECT_EQ(list.GetSelectedCount(), 0);
        EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_FOCUSED), -1);
        // Position 3 lies past the end of the emptied list, so the row is appended and its real
        // index, 0, is returned.
        EXPECT_EQ(list.InsertItem(3, "appended"), 0);
        // Row 0 was selected before the deletion, and the new row at that index must not inherit
        // the old state.
        EXPECT_EQ(list.GetItemState(0, kBoth), 0u);
    });
}

TEST_F(ListViewTest, ARowInsertedInsideASelectedBlockIsNotSelected) {
    Run(4, [](RecordingDialog& d, ui::ListView& list) {
        list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
        list.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED);
        d.Clear();
        // Lands between selected rows and pushes old rows 1 to 3 down to 2 to 4.
        EXPECT_EQ(list.InsertItem(1, "new"), 1);
        EXPECT_TRUE(d.log.empty());
        EXPECT_EQ(list.GetItemState(1, kBoth), 0u);
        // Polls instead of checking once, which gives the view time to settle after InsertItem
        // returns. The wrapper's own answer above is expected at once.
        EXPECT_TRUE(twtest::WaitFor(
            [&] { return !View(d)->selectionModel()->isRowSelected(1, QModelIndex()); }));
        // Only the four original rows count as selected, although the list now has five.
        EXPECT_EQ(list.GetSelectedCount(), 4);
        EXPECT_EQ(list.GetNextItem(-1, ui::LVNI_FOCUSED), 3); // the focus moved with its row
        EXPECT_EQ(View(d)->currentIndex().row(), 3);
    });
}

TEST_F(ListViewTest, ExtendedStylesAreKeptAndShown) {
    Run(0, [](RecordingDialog& d, ui::ListView& list) {
        const unsigned all =
            ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_GRIDLINES | ui::LVS_EX_HEADERDRAGDROP;
        EXPECT_EQ(list.GetExtendedStyle(), all);
        EXPECT_TRUE(View(d)->showGrid());
        EXPECT_TRUE(View(d)->horizontalHeader()->sectionsMovable());
        // For this style only the stored value is checked, not a visible effect.
        list.SetExtendedStyle(all | ui::LVS_EX_FLATSB);
        EXPECT_EQ(list.GetExtendedStyle(), all | ui::LVS_EX_FLATSB);
        // Zero removes the styles set by Run, and both the grid and the movable header sections go
        // with them.
        list.SetExtendedStyle(0);
        EXPECT_FALSE(View(d)->showGrid());
        EXPECT_FALSE(View(d)->horizontalHeader()->sectionsMovable());
    });
}

TEST_F(ListViewTest, TheClientAreaIsInsideTheBorder) {
    Run(0, [](RecordingDialog& d, ui::ListView& list) {
        QTableView* view = View(d);
        const ui::Rect client = list.GetClientRect();
        // The frame lies on both sides, so its width is taken off twice: with a frame of 1, a view
        // 300 wide has a client area of 298.
        EXPECT_EQ(client.Width(), view->width() - 2 * view->frameWidth());
        EXPECT_EQ(client.Height(), view->height() - 2 * view->frameWidth());
    });
}

} // namespace
