// The real main window on a folder of FLAC and Ogg (Vorbis, Opus, Speex, FLAC) files: their
// rows show their tags and the Audio info group their audio, Write Tags reaches every one
// (mutagen reads the result), Remove Tags takes the seven fields only, and Undo puts the files'
// bytes back.
#include <map>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/mutagen_vorbis.h"
#include "support/scratch_dir.h"

namespace {

using Strings = std::vector<std::string>;

class XiphWindowTest : public twtest::MainWindowTest {
protected:
    Strings MakeFolder() {
        Strings paths;
        for (const auto& [fixture, name] :
             std::vector<std::pair<const char*, const char*>>{{"xiph/tagged.flac", "a.flac"},
                                                              {"xiph/tagged.ogg", "b.ogg"},
                                                              {"xiph/tagged.opus", "c.opus"},
                                                              {"xiph/tagged.spx", "d.spx"},
                                                              {"xiph/tagged.oga", "e.oga"},
                                                              {"xiph/id3-front.flac", "f.flac"}})
            paths.push_back(tree.Copy(fixture, name));
        return paths;
    }
    static std::map<std::string, twtest::Bytes> Contents(const Strings& paths) {
        std::map<std::string, twtest::Bytes> out;
        for (const std::string& p : paths)
            out[p] = twtest::ReadBytes(p);
        return out;
    }
};

TEST_F(XiphWindowTest, RowsShowTheTagsAndTheAudioInfoFollowsTheRow) {
    MakeFolder();
    Run([&](CTagEditorDlg& dlg) {
        const ui::ListView& list = dlg.m_listFiles;
        ASSERT_EQ(list.GetItemCount(), 6);
        for (int row = 0; row < 5; ++row) {
            EXPECT_EQ(list.GetItemText(row, kColTitle), "A Title") << row;
            EXPECT_EQ(list.GetItemText(row, kColArtist), "First Artist; Second Artist") << row;
            EXPECT_EQ(list.GetItemText(row, kColAlbum), "Das Album \u00e4\u00f6\u00fc") << row;
            EXPECT_EQ(list.GetItemText(row, kColTrack), "3/12") << row;
            EXPECT_EQ(list.GetItemText(row, kColGenre), "Rock") << row;
        }
        EXPECT_EQ(list.GetItemText(0, kColLength), "5000000");
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0);
        EXPECT_EQ(dlg.m_editTrack.GetWindowText(), "3/12");
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_FREQUENCY).GetWindowText(), "16000 Hz");
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_MODE).GetWindowText(), "Mono");
        EXPECT_NE(dlg.GetDlgItem(IDC_INFO_MPEG).GetWindowText().find("FLAC"), std::string::npos);
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Down);
        EXPECT_NE(dlg.GetDlgItem(IDC_INFO_MPEG).GetWindowText().find("Vorbis"), std::string::npos);
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Down);
        EXPECT_EQ(dlg.GetDlgItem(IDC_INFO_FREQUENCY).GetWindowText(), "48000 Hz");
    });
}

TEST_F(XiphWindowTest, WriteTagsRemoveTagsAndUndoReachEveryFile) {
    const Strings paths = MakeFolder();
    const auto original = Contents(paths);
    Run([&](CTagEditorDlg& dlg) {
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
        dlg.m_editAlbum.SetWindowText("Shared Album");
        dlg.m_editTrack.SetWindowText("5/9");
        boxes.yesNoCancelAnswer = ui::IDYES;
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_TRUE(boxes.records.empty()) << boxes.records.front().text;
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColAlbum), "Shared Album") << row;
        for (const std::string& path : paths) {
            const twtest::MutagenVorbis m = twtest::ReadMutagenVorbis(path);
            EXPECT_EQ(m.shown.at("WM/AlbumTitle"), "Shared Album") << path;
            EXPECT_EQ(m.shown.at("WM/Track"), "5/9") << path;
        }
        // Undo (one level) puts every file's bytes back.
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(Contents(paths) == original);
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColAlbum), "Das Album \u00e4\u00f6\u00fc");

        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
        boxes.answer = ui::IDYES;
        twtest::Click(dlg, IDC_REMOVE_TAGS);
        ASSERT_TRUE(boxes.records.empty()) << boxes.records.front().text;
        for (const std::string& path : paths) {
            const twtest::MutagenVorbis m = twtest::ReadMutagenVorbis(path);
            for (const auto& [field, value] : m.shown)
                EXPECT_EQ(value, "") << path << " " << field;
        }
        // Items beyond the seven fields stay (the FLAC picture too).
        const twtest::MutagenVorbis flac = twtest::ReadMutagenVorbis(paths[0]);
        EXPECT_EQ(flac.items, (Strings{"ENCODEDBY=someone", "Custom=kept as it is"}));
        EXPECT_EQ(flac.pictures.size(), 1u);
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColTitle), "");

        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(Contents(paths) == original);
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle), "A Title") << row;
    });
}

} // namespace
