// The real main window on a folder of MP4 files (AAC and ALAC, moov before and after the audio,
// another program's file): the rows show their tags, the Audio info group names the codec,
// and Write Tags, Remove Tags and Undo reach the files (mutagen reads the result).
#include <map>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/mp4_field_items.h"
#include "support/mutagen_mp4.h"
#include "support/scratch_dir.h"

namespace {

using Strings = std::vector<std::string>;
using Items = std::map<std::string, std::string>;

class Mp4WindowTest : public twtest::MainWindowTest {
protected:
    static int RowOf(const CTagEditorDlg& dlg, const std::string& name) {
        return dlg.m_listFiles.FindItemExact(-1, name);
    }
    static void SelectAll(CTagEditorDlg& dlg) {
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
    }
    static void Undo(CTagEditorDlg& dlg) {
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
    }
    std::map<std::string, Items> AllItems() const {
        std::map<std::string, Items> all;
        for (const std::string& name : tree.Names())
            all[name] = twtest::MutagenMp4(tree.PathOf(name));
        return all;
    }
};

TEST_F(Mp4WindowTest, RowsShowTheirTagsAndWriteRemoveAndUndoReachTheFiles) {
    tree.Copy("mp4/aac-room.m4a", "a.m4a");
    tree.Copy("mp4/alac.m4a", "b.m4a");
    tree.Copy("mp4/aac-last.m4a", "c.m4a");
    tree.Copy("peer/full.m4a", "d.m4a");
    tree.Copy("mp4/gnre.m4a", "e.m4a");
    const auto before = AllItems();
    Run([&](CTagEditorDlg& dlg) {
        const ui::ListView& list = dlg.m_listFiles;
        ASSERT_EQ(list.GetItemCount(), 5);
        const int a = RowOf(dlg, "a.m4a");
        EXPECT_EQ(list.GetItemText(a, kColTitle), "Morning Light \u00e9");
        EXPECT_EQ(list.GetItemText(a, kColArtist), "Aurora Lane");
        EXPECT_EQ(list.GetItemText(a, kColTrack), "3/12");
        EXPECT_EQ(list.GetItemText(a, kColGenre), "Rock");
        EXPECT_EQ(list.GetItemText(a, kColLength), "5000000");
        EXPECT_EQ(list.GetItemText(RowOf(dlg, "d.m4a"), kColTitle), "full");
        EXPECT_EQ(list.GetItemText(RowOf(dlg, "d.m4a"), kColTrack), "2/3");
        EXPECT_EQ(list.GetItemText(RowOf(dlg, "e.m4a"), kColGenre), "Rock");

        twtest::ClickRow(dlg, IDC_FILE_LIST, a);
        EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), "First Album");
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_MPEG).GetWindowText(), "AAC");
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_MODE).GetWindowText(), "Mono");
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_FREQUENCY).GetWindowText(), "22050 Hz");
        twtest::ClickRow(dlg, IDC_FILE_LIST, RowOf(dlg, "b.m4a"));
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_MPEG).GetWindowText(), "ALAC, 16 bits");

        // Write Tags of the Album (and the fields that differ) on every row.
        SelectAll(dlg);
        dlg.m_editAlbum.SetWindowText("Shared Album");
        boxes.yesNoCancelAnswer = ui::IDNO;
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_TRUE(boxes.records.empty()) << boxes.records.front().text;
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(list.GetItemText(row, kColAlbum), "Shared Album");
        for (const auto& [name, items] : AllItems())
            EXPECT_EQ(items.at("\xc2\xa9"
                               "alb"),
                      "Shared Album")
                << name;
        Undo(dlg);
        EXPECT_EQ(AllItems(), before);

        // Remove Tags: the seven fields go, pictures and other items stay; Undo brings them
        // back.
        SelectAll(dlg);
        boxes.answer = ui::IDYES;
        twtest::Click(dlg, IDC_REMOVE_TAGS);
        ASSERT_TRUE(boxes.records.empty()) << boxes.records.front().text;
        for (const auto& [name, items] : AllItems()) {
            EXPECT_EQ(twtest::OtherItems(items, twtest::kMp4FieldItems),
                      twtest::OtherItems(before.at(name), twtest::kMp4FieldItems))
                << name;
            EXPECT_EQ(items.count("trkn"), 0u) << name;
            EXPECT_EQ(items.count("\xc2\xa9nam"), 0u) << name;
        }
        EXPECT_EQ(list.GetItemText(a, kColTitle), "");
        EXPECT_NE(AllItems().at("a.m4a").count("covr"), 0u);
        Undo(dlg);
        EXPECT_EQ(AllItems(), before);
        EXPECT_TRUE(boxes.records.empty());
    });
}

} // namespace
