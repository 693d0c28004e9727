// The genre box of the main window: filled from the table, "Other" selected, the prefix search
// that shows a row's genre, and emptying the fields.
#include <string>

#include "app/tag_editor_dlg.h"
#include "filelist/genre_list.h"
#include "filelist/list_sorter.h"
#include "platform/text/ascii.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/scratch_dir.h"

namespace {

class GenreBoxTest : public twtest::MainWindowTest {
protected:
    static std::string Shown(const CTagEditorDlg& dlg) {
        return dlg.m_comboGenre.GetLBText(dlg.m_comboGenre.GetCurSel());
    }
};

TEST_F(GenreBoxTest, HoldsEveryNameWithItsNumberInSortedOrder) {
    Run([](CTagEditorDlg& dlg) {
        const ui::ComboBox& box = dlg.m_comboGenre;
        ASSERT_EQ(box.GetCount(), kGenreCount);
        std::vector<bool> seen(kGenreCount, false);
        for (int position = 0; position < box.GetCount(); ++position) {
            const std::uintptr_t number = box.GetItemData(position);
            ASSERT_LT(number, static_cast<std::uintptr_t>(kGenreCount));
            EXPECT_EQ(box.GetLBText(position), kGenreTable[number]);
            EXPECT_FALSE(seen[number]) << number;
            seen[number] = true;
            if (position > 0) {
                EXPECT_LT(text::CompareNoCase(box.GetLBText(position - 1), box.GetLBText(position)),
                          0);
            }
        }
        EXPECT_EQ(box.GetCurSel(), 93);
        EXPECT_EQ(Shown(dlg), "Other");
    });
}

TEST_F(GenreBoxTest, FillingStopsWhenItemDataCannotBeStored) {
    Run([](CTagEditorDlg& dlg) {
        // A box that is not there takes no entries and no item data.
        ui::ComboBox none;
        EXPECT_EQ(CGenreList().FillComboBox(none), 0);
        dlg.m_comboGenre.ResetContent();
        EXPECT_EQ(CGenreList().FillComboBox(dlg.m_comboGenre), 1);
        EXPECT_EQ(dlg.m_comboGenre.GetCount(), kGenreCount);
    });
}

TEST_F(GenreBoxTest, SelectsTheFirstNameThatBeginsWithTheRowsGenre) {
    Run([](CTagEditorDlg& dlg) {
        const std::pair<const char*, const char*> cases[] = {
            {"Rock", "Rock"},         {"rock", "Rock"}, {"Christian", "Christian Gangsta Rap"},
            {"Alt. Rock", "Other"},   {"", "Other"},    {"Blues", "Blues"},
            {"Acapella", "Acapella"}, // position 0, found after wrapping around
        };
        for (const auto& [genre, shown] : cases) {
            dlg.m_strGenre = genre;
            dlg.SelectGenreInBox();
            EXPECT_EQ(Shown(dlg), shown) << genre;
            EXPECT_EQ(dlg.m_strGenre, genre);
        }
    });
}

TEST_F(GenreBoxTest, ResetFieldsEmptiesTheTagFieldsAndShowsOther) {
    Run([](CTagEditorDlg& dlg) {
        dlg.m_strTitle = "t";
        dlg.m_strArtist = "a";
        dlg.m_strAlbum = "b";
        dlg.m_strYear = "1999";
        dlg.m_strComment = "c";
        dlg.m_strTrack = "4";
        dlg.m_strPath = "/music/x.wma";
        dlg.m_strGenre = "Jazz";
        dlg.UpdateData(false);
        dlg.SelectGenreInBox();
        ASSERT_EQ(Shown(dlg), "Jazz");

        dlg.ResetFields();
        for (ui::Edit* edit : {&dlg.m_editTitle, &dlg.m_editArtist, &dlg.m_editAlbum,
                               &dlg.m_editYear, &dlg.m_editComment, &dlg.m_editTrack})
            EXPECT_EQ(edit->GetWindowText(), "") << edit->GetDlgCtrlID();
        EXPECT_EQ(dlg.m_strTitle, "");
        EXPECT_EQ(Shown(dlg), "Other");
        EXPECT_EQ(dlg.m_strGenre, "Jazz");
        EXPECT_EQ(dlg.m_editPath.GetWindowText(), "/music/x.wma");
    });
}

TEST_F(GenreBoxTest, CheckAllFieldBoxesTicksTheSevenBoxes) {
    Run([](CTagEditorDlg& dlg) {
        ui::Button* fieldBoxes[] = {&dlg.m_checkTitle, &dlg.m_checkArtist, &dlg.m_checkAlbum,
                                    &dlg.m_checkYear,  &dlg.m_checkGenre,  &dlg.m_checkComment,
                                    &dlg.m_checkTrack};
        for (ui::Button* box : fieldBoxes)
            box->SetCheck(ui::Button::kUnchecked);
        dlg.CheckAllFieldBoxes();
        for (ui::Button* box : fieldBoxes)
            EXPECT_EQ(box->GetCheck(), ui::Button::kChecked) << box->GetDlgCtrlID();
    });
}

} // namespace
