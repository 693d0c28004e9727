// The real main window on a folder of Monkey's Audio, WavPack, Musepack and TrueAudio files:
// their rows show the APE tags (an ID3v2 tag in front of a Musepack file is not read), a click
// shows the codec in the Audio info group, and Write Tags, Remove Tags and Undo work on them
// (Undo gives every file back byte for byte).
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using Strings = std::vector<std::string>;
using twtest::Bytes;

class ApeWindowTest : public twtest::MainWindowTest {
protected:
    static int RowOf(const CTagEditorDlg& dlg, const std::string& name) {
        return dlg.m_listFiles.FindItemExact(-1, name);
    }
    std::map<std::string, Bytes> Contents(const Strings& paths) const {
        std::map<std::string, Bytes> out;
        for (const std::string& path : paths)
            out[path] = twtest::ReadBytes(path);
        return out;
    }
};

TEST_F(ApeWindowTest, RowsShowTheirTagsAndWriteRemoveAndUndoWork) {
    const Strings paths = {tree.Copy("peer/full.ape", "a.ape"), tree.Copy("ape/tagged.wv", "b.wv"),
                           tree.Copy("ape/id3v2.mpc", "c.mpc"),
                           tree.Copy("ape/ape-v1.tta", "d.tta")};
    const auto before = Contents(paths);
    Run([&](CTagEditorDlg& dlg) {
        const ui::ListView& list = dlg.m_listFiles;
        ASSERT_EQ(list.GetItemCount(), 4);
        const struct {
            const char* name;
            const char* title;
            const char* artist;
            const char* codec;
        } rows[] = {
            {"a.ape", "full", "the artist", "Monkey's Audio, 16 bits"},
            {"b.wv", "Morning Light \u00e9", "Aurora Lane; Second Voice", "WavPack, 16 bits"},
            {"c.mpc", "Musepack Behind ID3v2", "", "Musepack"},
            {"d.tta", "Upper Keys", "Loud Band", "TTA, 16 bits"}};
        for (const auto& r : rows) {
            const int row = RowOf(dlg, r.name);
            ASSERT_GE(row, 0) << r.name;
            EXPECT_EQ(list.GetItemText(row, kColTitle), r.title) << r.name;
            EXPECT_EQ(list.GetItemText(row, kColArtist), r.artist) << r.name;
            twtest::ClickRow(dlg, IDC_FILE_LIST, row);
            EXPECT_EQ(dlg.m_editTitle.GetWindowText(), r.title);
            EXPECT_NE(dlg.GetDlgItem(IDC_INFO_MPEG).GetWindowText().find(r.codec),
                      std::string::npos)
                << dlg.GetDlgItem(IDC_INFO_MPEG).GetWindowText();
        }
        EXPECT_EQ(list.GetItemText(RowOf(dlg, "b.wv"), kColTrack), "3/12");

        // Write Tags on all four: the album to each file, the rows follow.
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
        dlg.GetDlgItem(IDC_ALBUM).SetWindowText("Shared Album");
        boxes.yesNoCancelAnswer = ui::IDNO; // only what was typed
        twtest::Click(dlg, IDC_WRITE_TAGS);
        EXPECT_TRUE(boxes.records.empty()) << (boxes.records.empty() ? "" : Texts()[0]);
        for (const std::string& path : paths)
            EXPECT_EQ(CMediaTagAccess().GetAlbum(path), "Shared Album") << path;
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(list.GetItemText(row, kColAlbum), "Shared Album");
        EXPECT_EQ(CMediaTagAccess().GetTitle(paths[1]), "Morning Light \u00e9");

        // Undo gives every file back exactly.
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(boxes.records.empty()) << (boxes.records.empty() ? "" : Texts()[0]);
        EXPECT_EQ(Contents(paths), before);

        // Remove Tags takes the fields; Undo puts them back.
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
        boxes.answer = ui::IDYES;
        twtest::Click(dlg, IDC_REMOVE_TAGS);
        EXPECT_TRUE(boxes.records.empty()) << (boxes.records.empty() ? "" : Texts()[0]);
        for (const std::string& path : paths)
            EXPECT_EQ(CMediaTagAccess().GetTitle(path), "") << path;
        // A picture and the items no field shows stay.
        std::vector<ListedAttribute> listed;
        ASSERT_TRUE(ListAttributes(paths[1], &listed).Ok());
        ASSERT_EQ(listed.size(), 2u);
        EXPECT_EQ(listed[0].name, "Composer");
        EXPECT_EQ(listed[1].name, "Cover Art (Front)");
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Contents(paths), before);
        EXPECT_EQ(list.GetItemText(RowOf(dlg, "b.wv"), kColTitle), "Morning Light \u00e9");
    });
}

} // namespace
