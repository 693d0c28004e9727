// How a row of the file list gets into the tag fields on the real main window: clicks, selection
// changes and the keyboard, the genre box, Select All, F5 and Empty Fields, and the times when
// the list's notifications are ignored.
#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

#include "commands/list_columns.h"
#include "filelist/observed_dlg.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using twtest::ObservedDlg;
using Strings = std::vector<std::string>;

// The eight members a row fills, in the order of its cells 1 to 8.
Strings Members(const CTagEditorDlg& dlg) {
    return {dlg.m_strTitle,   dlg.m_strArtist, dlg.m_strAlbum, dlg.m_strYear,
            dlg.m_strComment, dlg.m_strTrack,  dlg.m_strGenre, dlg.m_strPath};
}

// The six text fields and the path box as the window shows them.
Strings Shown(const CTagEditorDlg& dlg) {
    return {dlg.m_editTitle.GetWindowText(),   dlg.m_editArtist.GetWindowText(),
            dlg.m_editAlbum.GetWindowText(),   dlg.m_editYear.GetWindowText(),
            dlg.m_editComment.GetWindowText(), dlg.m_editTrack.GetWindowText(),
            dlg.m_editPath.GetWindowText()};
}

std::string GenreShown(const CTagEditorDlg& dlg) {
    return dlg.m_comboGenre.GetLBText(dlg.m_comboGenre.GetCurSel());
}

class SelectionTest : public twtest::GuiTest {
protected:
    // Files g0.wma ... with their own tags and these genres.
    void MakeFiles(const Strings& genres) {
        for (std::size_t i = 0; i < genres.size(); ++i) {
            const std::string n = std::to_string(i);
            const std::string path = tree.Sample("g" + n + ".wma", twtest::kSampleUntagged);
            CMediaTagAccess().SetTitle(path, "Title " + n);
            CMediaTagAccess().SetArtist(path, "Artist " + n);
            CMediaTagAccess().SetAlbum(path, "Album " + n);
            CMediaTagAccess().SetYear(path, "200" + n);
            CMediaTagAccess().SetComment(path, "Comment " + n);
            CMediaTagAccess().SetTrack(path, n);
            CMediaTagAccess().SetGenre(path, genres[i]);
        }
    }
    void Run(const std::function<void(ObservedDlg&)>& body) {
        ObservedDlg dlg(tree.Path());
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            body(dlg);
            dlg.EndDialog(ui::IDCANCEL);
        });
    }
    static Strings Row(const CTagEditorDlg& dlg, int row) {
        Strings cells;
        for (int column = kColTitle; column <= kColFilePath; ++column)
            cells.push_back(dlg.m_listFiles.GetItemText(row, column));
        return cells;
    }
    twtest::ScratchDir tree;
};

TEST_F(SelectionTest, AClickedRowFillsTheFieldsAndSelectsItsGenre) {
    const struct {
        const char* genre;
        const char* shown;
    } cases[] = {{"Rock", "Rock"},
                 {"rock", "Rock"},
                 {"Christian", "Christian Gangsta Rap"},
                 {"Alt. Rock", "Other"},
                 {"", "Other"}};
    Strings genres;
    for (const auto& c : cases)
        genres.push_back(c.genre);
    MakeFiles(genres);
    Run([&](ObservedDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), static_cast<int>(std::size(cases)));
        for (int row = 0; row < static_cast<int>(std::size(cases)); ++row) {
            SCOPED_TRACE(cases[row].genre);
            twtest::ClickRow(dlg, IDC_FILE_LIST, row);
            EXPECT_EQ(dlg.m_nCurrentItem, row);
            const Strings cells = Row(dlg, row);
            EXPECT_EQ(Members(dlg), cells);
            Strings shown = cells;
            shown.erase(shown.begin() + 6); // the genre is shown by the box
            EXPECT_EQ(Shown(dlg), shown);
            EXPECT_EQ(GenreShown(dlg), cases[row].shown);
            EXPECT_EQ(dlg.m_strGenre, cases[row].genre);
        }
    });
}

TEST_F(SelectionTest, KeyboardNavigationShowsTheRowUnderTheCursor) {
    MakeFiles({"Jazz", "Blues", "Funk"});
    Run([&](ObservedDlg& dlg) {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Down);
        EXPECT_EQ(dlg.m_nCurrentItem, 1);
        EXPECT_EQ(Members(dlg), Row(dlg, 1));
        EXPECT_EQ(GenreShown(dlg), "Blues");
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(dlg.m_nCurrentItem, 2);
        EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "Title 2");
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Up);
        EXPECT_EQ(dlg.m_nCurrentItem, 1);
        EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "Title 1");
    });
}

TEST_F(SelectionTest, AClickBelowTheRowsEmptiesTheFields) {
    MakeFiles({"Jazz"});
    Run([&](ObservedDlg& dlg) {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        ASSERT_TRUE(twtest::ClickListEmptyArea(dlg, IDC_FILE_LIST));
        EXPECT_EQ(dlg.m_nCurrentItem, -1);
        EXPECT_EQ(Members(dlg), Strings(8));
        EXPECT_EQ(GenreShown(dlg), "Other");
    });
}

TEST_F(SelectionTest, PickingAGenreInTheBoxMakesItTheGenreToWrite) {
    MakeFiles({"Jazz"});
    Run([&](ObservedDlg& dlg) {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        auto* box = twtest::ControlAs<QComboBox>(dlg, IDC_GENRE);
        ASSERT_NE(box, nullptr);
        box->setFocus();
        twtest::PressKey(box, Qt::Key_Down); // the entry after "Jazz" in the sorted box
        EXPECT_EQ(dlg.m_strGenre, "Jazz+Funk");
        EXPECT_EQ(GenreShown(dlg), "Jazz+Funk");
    });
}

// Ctrl+A and the menu's Select All select every row and leave the fields as they are; A alone
// is not handled.
TEST_F(SelectionTest, SelectAllLeavesTheFields) {
    MakeFiles({"Jazz", "Blues", "Funk"});
    Run([&](ObservedDlg& dlg) {
        for (const bool menu : {false, true}) {
            SCOPED_TRACE(menu ? "menu" : "Ctrl+A");
            twtest::ClickRow(dlg, IDC_FILE_LIST, 1);
            dlg.m_editAlbum.SetWindowText("typed");
            twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A);
            EXPECT_EQ(dlg.m_listFiles.GetSelectedCount(), 1);
            if (menu) {
                dlg.PostCommand(ID_FILE_SELECT_ALL);
                ASSERT_TRUE(
                    twtest::WaitFor([&] { return dlg.m_listFiles.GetSelectedCount() == 3; }));
            } else {
                twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
            }
            EXPECT_EQ(dlg.m_listFiles.GetSelectedCount(), 3);
            EXPECT_EQ(dlg.m_nCurrentItem, 1);
            EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "typed");
            EXPECT_EQ(dlg.m_strAlbum, "Album 1");
            EXPECT_EQ(dlg.m_bListReady, 1);
        }
    });
}

TEST_F(SelectionTest, F5RefreshesTheListLikeRefreshList) {
    MakeFiles({"Jazz"});
    Run([&](ObservedDlg& dlg) {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        tree.Sample("h.wma", twtest::kSampleMorningLight);
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_F5);
        EXPECT_EQ(twtest::Column(dlg.m_listFiles, 0), (Strings{"g0.wma", "h.wma"}));
        EXPECT_EQ(Shown(dlg), Strings(7));
        EXPECT_EQ(GenreShown(dlg), "Other");
        EXPECT_EQ(dlg.m_bListReady, 1);
    });
}

TEST_F(SelectionTest, EmptyFieldsKeepsThePathAndTheGenreToWrite) {
    MakeFiles({"Rock"});
    Run([&](ObservedDlg& dlg) {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        const std::string path = dlg.m_editPath.GetWindowText();
        ASSERT_EQ(GenreShown(dlg), "Rock");
        twtest::Click(dlg, IDC_EMPTY_FIELDS);
        EXPECT_EQ(Shown(dlg), (Strings{"", "", "", "", "", "", path}));
        EXPECT_EQ(GenreShown(dlg), "Other");
        EXPECT_EQ(dlg.m_strGenre, "Rock");
        EXPECT_EQ(dlg.m_strPath, path);
        EXPECT_EQ(dlg.m_nCurrentItem, 0);
    });
}

// While a scan fills the list, clicks and selection changes reach the window (it lets events
// through between files) and are ignored.
TEST_F(SelectionTest, ClicksWhileTheListIsFilledLeaveTheFields) {
    MakeFiles({"Jazz", "Blues", "Funk"});
    Run([&](ObservedDlg& dlg) {
        twtest::ClickRow(dlg, IDC_FILE_LIST, 2);
        int clicks = 0;
        dlg.onPump = [&](ObservedDlg& d) {
            if (d.m_listFiles.GetItemCount() == 0)
                return;
            twtest::ClickRow(d, IDC_FILE_LIST, 0);
            d.m_listFiles.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                                       ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
            ++clicks;
        };
        dlg.m_strGenre = "Kept";
        twtest::Click(dlg, IDC_REFRESH_LIST);
        dlg.onPump = nullptr;
        EXPECT_GT(clicks, 0);
        EXPECT_EQ(dlg.m_nCurrentItem, 2);
        EXPECT_EQ(Members(dlg), (Strings{"", "", "", "", "", "", "Kept", ""}));
        // Afterwards a click is honoured again.
        twtest::ClickRow(dlg, IDC_FILE_LIST, 1);
        EXPECT_EQ(dlg.m_nCurrentItem, 1);
        EXPECT_EQ(dlg.m_strGenre, "Blues");
    });
}

} // namespace
