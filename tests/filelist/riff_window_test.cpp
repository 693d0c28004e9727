// The real main window on a folder of WAV and AIFF files: their rows show their tags (ID3 chunk
// or RIFF INFO) and audio details, and Write Tags and Undo (Ctrl+Z) work on them.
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

class RiffWindowTest : public twtest::MainWindowTest {};

TEST_F(RiffWindowTest, RowsShowTheirTagsAndWriteTagsAndUndoWorkOnThem) {
    const std::vector<std::string> paths = {
        tree.Copy("riff/id3.wav", "a.wav"), tree.Copy("riff/info.wav", "b.wav"),
        tree.Copy("riff/id3.aiff", "c.aiff"), tree.Copy("riff/sowt.aifc", "d.aifc"),
        tree.Copy("peer/mpeglayer3.wav", "e.wav")};
    std::vector<twtest::Bytes> before;
    for (const std::string& path : paths)
        before.push_back(twtest::ReadBytes(path));
    Run([&](CTagEditorDlg& dlg) {
        const ui::ListView& list = dlg.m_listFiles;
        ASSERT_EQ(list.GetItemCount(), 5);
        const auto row = [&](const char* name) { return list.FindItemExact(-1, name); };
        EXPECT_EQ(list.GetItemText(row("a.wav"), kColTitle), "Id3 Title");
        EXPECT_EQ(list.GetItemText(row("b.wav"), kColTitle), "Info Title");
        EXPECT_EQ(list.GetItemText(row("b.wav"), kColTrack), "4/9");
        EXPECT_EQ(list.GetItemText(row("c.aiff"), kColGenre), "Rock");
        EXPECT_EQ(list.GetItemText(row("d.aifc"), kColTitle), "");
        EXPECT_EQ(list.GetItemText(row("d.aifc"), kColLength), "2500000");
        EXPECT_EQ(list.GetItemText(row("e.wav"), kColBitrate), "64211");
        twtest::ClickRow(dlg, IDC_FILE_LIST, row("c.aiff"));
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_FREQUENCY).GetWindowText(), "8000 Hz");
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_MODE).GetWindowText(), "Mono");
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_MPEG).GetWindowText(), "PCM, 16 bits");

        SelectRows(dlg, {0, 1, 2, 3, 4});
        dlg.GetDlgItem(IDC_TITLE).SetWindowText("Shared Title");
        dlg.GetDlgItem(IDC_ALBUM).SetWindowText("Shared Album");
        boxes.yesNoCancelAnswer = ui::IDNO; // the fields that differ stay as they are
        twtest::Click(dlg, IDC_WRITE_TAGS);
        EXPECT_TRUE(boxes.records.empty());
        for (int r = 0; r < 5; ++r)
            EXPECT_EQ(list.GetItemText(r, kColAlbum), "Shared Album");
        for (const std::string& path : paths) {
            EXPECT_EQ(CMediaTagAccess().GetTitle(path), "Shared Title") << path;
            EXPECT_EQ(CMediaTagAccess().GetAlbum(path), "Shared Album") << path;
        }
        EXPECT_EQ(CMediaTagAccess().GetTrack(paths[1]), "4/9"); // not written

        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(boxes.records.empty());
        EXPECT_EQ(list.GetItemText(row("a.wav"), kColTitle), "Id3 Title");
    });
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(twtest::ReadBytes(paths[i]), before[i]) << paths[i];
}

} // namespace
