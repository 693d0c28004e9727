// The file list's context menu on the real window: what a right-click shows, the menu's items,
// each command reaching its handler, and the hand-over of files to the desktop and a player
// (observed through the shell recorder, and through a stand-in player on a private bus).
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "platform/shell/shell.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/fake_desktop.h"
#include "support/fake_player.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using Strings = std::vector<std::string>;

// The session bus of this program is a private one, started before the first test.
[[maybe_unused]] ::testing::Environment* const kBus =
    ::testing::AddGlobalTestEnvironment(new twtest::PrivateBus);

class ContextMenuTest : public twtest::MainWindowTest {
protected:
    void TearDown() override {
        shell::SetRecorder({});
        twtest::GuiTest::TearDown();
    }
    // Records the shell's calls instead of opening anything; playerRunning decides whether a
    // player is found.
    void RecordShell(bool playerRunning) {
        shell::SetRecorder([this](const shell::Call& c) { calls.push_back(c); }, playerRunning);
    }
    // Right-clicks the row (-1: the empty area) and chooses the command (0: dismisses the menu);
    // returns once the command has been handled.
    // beforeCommand runs after the menu has closed, before the chosen command arrives.
    void RightClickAndChoose(CTagEditorDlg& dlg, int row, int command,
                             const std::function<void()>& beforeCommand = {}) {
        menus.answer = command;
        const std::size_t shown = menus.calls.size();
        if (row >= 0)
            twtest::ClickRow(dlg, IDC_FILE_LIST, row, Qt::RightButton);
        else
            ASSERT_TRUE(twtest::ClickListEmptyArea(dlg, IDC_FILE_LIST, Qt::RightButton));
        ASSERT_EQ(menus.calls.size(), shown + 1) << "no menu for row " << row;
        if (beforeCommand)
            beforeCommand();
        // The chosen command is posted; let it arrive.
        ASSERT_TRUE(twtest::DeliverPostedEvents());
    }
    static std::string Genre(const CTagEditorDlg& dlg) {
        return dlg.m_comboGenre.GetLBText(dlg.m_comboGenre.GetCurSel());
    }
    static void SelectOnly(const CTagEditorDlg& dlg, std::initializer_list<int> rows) {
        dlg.m_listFiles.SetItemState(-1, 0, ui::LVIS_SELECTED);
        for (int row : rows)
            dlg.m_listFiles.SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    static void SelectAll(const CTagEditorDlg& dlg) {
        dlg.m_listFiles.SetItemState(-1, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }

    twtest::PopupMenuRecorder menus;
    std::vector<shell::Call> calls;
};

TEST_F(ContextMenuTest, RightClickShowsTheRowThenTheFileMenuAtThePointer) {
    tree.Sample("a.wma", twtest::kSampleUntagged);
    tree.Sample("b.wma", twtest::kSampleMorningLight);
    RecordShell(false);
    Run([&](CTagEditorDlg& dlg) {
        const ui::ListView& list = dlg.m_listFiles;
        ASSERT_EQ(twtest::Column(dlg.m_listFiles, kColFileName), (Strings{"a.wma", "b.wma"}));
        ASSERT_FALSE(list.GetItemText(1, kColTitle).empty());
        // Shown also while the list counts as being filled.
        for (const int listReady : {1, 0}) {
            dlg.m_bListReady = listReady;
            dlg.ResetFields();
            QCursor::setPos(120 + listReady, 80);
            RightClickAndChoose(dlg, 1, 0);
            const auto& shown = menus.calls.back();
            EXPECT_EQ(shown.menuId, IDR_FILE_MENU);
            EXPECT_EQ(shown.submenu, 0);
            EXPECT_EQ(shown.position, (ui::Point{120 + listReady, 80}));
            EXPECT_EQ(shown.commands,
                      (std::vector<int>{
                          ID_FILE_PLAY, ID_FILE_ENQUEUE, ID_FILE_OPEN_DIRECTORY, 0,
                          ID_FILE_WRITE_TAGS, ID_FILE_RENAME_FILES, ID_FILE_REMOVE_TAGS,
                          ID_FILE_CLEAN_FILENAMES, ID_FILE_PREVIEW_RENAME, ID_FILE_PREVIEW_TAGS, 0,
                          ID_FILE_SELECT_ALL, ID_FILE_REFRESH_LIST, 0, ID_FILE_COVER_ART,
                          ID_FILE_LOOKUP, ID_FILE_UNDO, ID_FILE_REDO, ID_FILE_UNDO_HISTORY}));
            EXPECT_EQ(shown.texts,
                      (std::vector<std::string>{
                          "Play", "Enqueue in Winamp", "Open File Directory", "", "Write Tags",
                          "Rename Files", "Remove Tags", "Clean Filenames", "Preview Rename...",
                          "Preview Tags from Names...", "", "Select All Items", "Refresh List", "",
                          "Cover Art...", "Look Up Online...", "Undo", "Redo", "Undo History..."}));

            // Dismissed: no command ran, and the fields show the clicked row.
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(dlg.m_nCurrentItem, 1);
            EXPECT_EQ(dlg.m_strContextFile, tree.PathOf("b.wma"));
            EXPECT_EQ(dlg.m_editTitle.GetWindowText(), list.GetItemText(1, kColTitle));
            EXPECT_EQ(dlg.m_editArtist.GetWindowText(), list.GetItemText(1, kColArtist));
            EXPECT_EQ(dlg.m_editAlbum.GetWindowText(), list.GetItemText(1, kColAlbum));
            EXPECT_EQ(dlg.m_editYear.GetWindowText(), list.GetItemText(1, kColYear));
            EXPECT_EQ(dlg.m_editComment.GetWindowText(), list.GetItemText(1, kColComment));
            EXPECT_EQ(dlg.m_editTrack.GetWindowText(), list.GetItemText(1, kColTrack));
            EXPECT_EQ(dlg.m_strGenre, list.GetItemText(1, kColGenre));
            EXPECT_EQ(dlg.m_editPath.GetWindowText(), tree.PathOf("b.wma"));
        }
    });
}

TEST_F(ContextMenuTest, RightClickOnTheEmptyAreaEmptiesTheFieldsAndPlayDoesNothing) {
    tree.Sample("b.wma", twtest::kSampleMorningLight);
    RecordShell(true);
    Run([&](CTagEditorDlg& dlg) {
        RightClickAndChoose(dlg, 0, 0);
        ASSERT_FALSE(dlg.m_editTitle.GetWindowText().empty());
        RightClickAndChoose(dlg, -1, ID_FILE_PLAY);
        EXPECT_EQ(dlg.m_nCurrentItem, -1);
        EXPECT_EQ(dlg.m_strContextFile, "");
        for (const ui::Edit* field :
             {&dlg.m_editTitle, &dlg.m_editArtist, &dlg.m_editAlbum, &dlg.m_editYear,
              &dlg.m_editComment, &dlg.m_editTrack, &dlg.m_editPath})
            EXPECT_EQ(field->GetWindowText(), "");
        EXPECT_EQ(Genre(dlg), "Other");
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(boxes.records.empty());
    });
}

TEST_F(ContextMenuTest, PlayTakesTheClickedRowEnqueueTheRowsSelectedAfterTheClick) {
    for (const char* name : {"a.wma", "b.wma", "c.wma"})
        tree.Write(name);
    RecordShell(true);
    Run([&](CTagEditorDlg& dlg) {
        SelectOnly(dlg, {0, 2});
        RightClickAndChoose(dlg, 1, ID_FILE_PLAY);
        SelectAll(dlg);
        RightClickAndChoose(dlg, 2, ID_FILE_PLAY);
        ASSERT_EQ(calls.size(), 2u);
        for (const shell::Call& c : calls)
            EXPECT_EQ(c.kind, shell::Call::Kind::Open);
        EXPECT_EQ(calls[0].path, tree.PathOf("b.wma"));
        EXPECT_EQ(calls[1].path, tree.PathOf("c.wma"));

        // A click on a selected row and one on another row: Enqueue takes what the list then
        // shows as selected.
        for (const int clicked : {2, 1}) {
            calls.clear();
            SelectOnly(dlg, {0, 2});
            RightClickAndChoose(dlg, clicked, ID_FILE_ENQUEUE);
            Strings selected, sent;
            for (int row = -1; (row = dlg.m_listFiles.GetNextItem(row, ui::LVNI_SELECTED)) != -1;)
                selected.push_back(dlg.m_listFiles.GetItemText(row, kColFilePath));
            for (const shell::Call& c : calls)
                sent.push_back(c.path);
            EXPECT_FALSE(sent.empty()) << "clicked row " << clicked;
            EXPECT_EQ(sent, selected) << "clicked row " << clicked;
        }
    });
}

TEST_F(ContextMenuTest, OpenFileDirectoryOpensOneFolderWindowPerSelectedRow) {
    for (const char* name : {"a.wma", "b.wma", "c.wma", "sub/d.wma", "e.wma"})
        tree.Write(name);
    RecordShell(false);
    Run([&](CTagEditorDlg& dlg) {
        dlg.m_bRecurse = 1;
        twtest::Click(dlg, IDC_REFRESH_LIST);
        ASSERT_EQ(twtest::Column(dlg.m_listFiles, kColFilePath),
                  (Strings{tree.PathOf("a.wma"), tree.PathOf("b.wma"), tree.PathOf("c.wma"),
                           tree.PathOf("sub/d.wma"), tree.PathOf("e.wma")}));
        SelectAll(dlg);
        dlg.m_listFiles.SetItemText(4, kColFilePath, ""); // a row without a path is skipped
        dlg.OnOpenFileDirectory();
        Strings opened;
        for (const shell::Call& c : calls) {
            EXPECT_EQ(c.kind, shell::Call::Kind::Open);
            opened.push_back(c.path);
        }
        const std::string folder = tree.Path() + "/";
        EXPECT_EQ(opened, (Strings{folder, folder, folder, folder + "sub/"}));
        EXPECT_TRUE(boxes.records.empty());
    });
}

TEST_F(ContextMenuTest, OpenAndEnqueueWithNothingSelectedSaySo) {
    tree.Write("a.wma");
    RecordShell(true);
    Run([&](CTagEditorDlg& dlg) {
        dlg.OnOpenFileDirectory();
        dlg.OnEnqueueInWinamp();
        ASSERT_EQ(boxes.records.size(), 2u);
        for (const auto& box : boxes.records)
            EXPECT_EQ(box.text, "No items were selected!\n");
        EXPECT_TRUE(calls.empty());
    });
}

TEST_F(ContextMenuTest, EnqueueSendsOneRecordPerSelectedRowInRowOrder) {
    for (const char* name : {"one.wma", "three.wma", "two.wma", "x.wma"})
        tree.Write(name);
    for (const bool playerRunning : {false, true}) {
        calls.clear();
        RecordShell(playerRunning);
        Run([&](CTagEditorDlg& dlg) {
            SelectAll(dlg);
            dlg.m_listFiles.SetItemText(3, kColFilePath, ""); // a row without a path is skipped
            dlg.OnEnqueueInWinamp();
        });
        EXPECT_TRUE(boxes.records.empty());
        if (!playerRunning) {
            EXPECT_TRUE(calls.empty()) << "something was sent with no player running";
            continue;
        }
        ASSERT_EQ(calls.size(), 3u);
        const Strings expected = {tree.PathOf("one.wma"), tree.PathOf("three.wma"),
                                  tree.PathOf("two.wma")};
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].kind, shell::Call::Kind::PlayerSend);
            EXPECT_EQ(calls[i].record.dwData, 100u);
            EXPECT_EQ(calls[i].record.cbData, expected[i].size() + 1);
            EXPECT_EQ(calls[i].record.data, expected[i] + std::string(1, '\0'));
        }
    }
}

TEST_F(ContextMenuTest, EnqueueHandsTheFilesToARunningPlayerInRowOrder) {
    if (twtest::PrivateBus::Address().isEmpty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    for (const char* name : {"b.wma", "a.wma", "c \xFF.wma"})
        tree.Write(name);
    Run([&](CTagEditorDlg& dlg) {
        SelectAll(dlg);
        // No player on the bus: nothing happens and nothing is said.
        dlg.OnEnqueueInWinamp();
        EXPECT_TRUE(boxes.records.empty());

        twtest::FakePlayer player("org.mpris.MediaPlayer2.tagwrighttest", true);
        ASSERT_TRUE(player.ok());
        dlg.OnEnqueueInWinamp();
        const std::vector<QString> uris = player.TrackUris();
        const QString folder =
            QString::fromUtf8(QUrl::fromLocalFile(QString::fromStdString(tree.Path())).toEncoded());
        EXPECT_EQ(uris, (std::vector<QString>{folder + "/a.wma", folder + "/b.wma",
                                              folder + "/c%20%FF.wma"}));
        EXPECT_TRUE(boxes.records.empty());
    });
}

// Play and Open File Directory through a stand-in opener: what it could not open is named in
// one message; what it opened is not mentioned.
TEST_F(ContextMenuTest, PlayAndOpenFileDirectorySayWhatTheDesktopCouldNotOpen) {
    for (const char* name : {"a.wma", "b.wma", "sub/c.wma"})
        tree.Write(name);
    const std::string folder = tree.Path() + "/";
    const Strings expectedOpens = {folder, folder, tree.PathOf("a.wma"), folder + "sub/"};
    const std::string playFailed = "Could not open the file:\n\n" + tree.PathOf("a.wma") + "\n";
    const std::string foldersFailed =
        "Could not open 2 folders:\n\n" + folder + "\n" + folder + "sub/\n";
    struct Case {
        int opener; // the opener's exit status; -1: no opener
        bool fails;
    };
    for (const Case c : {Case{0, false}, Case{3, true}, Case{4, true}, Case{-1, true}}) {
        twtest::FakeDesktop desktop;
        if (c.opener >= 0)
            desktop.SetOpener(c.opener);
        boxes.records.clear();
        Run([&](CTagEditorDlg& dlg) {
            dlg.m_bRecurse = 1;
            twtest::Click(dlg, IDC_REFRESH_LIST);
            ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 3);
            RightClickAndChoose(dlg, 0, ID_FILE_PLAY);
            if (c.opener >= 0) {
                ASSERT_TRUE(twtest::WaitFor([&] { return !desktop.Opened().empty(); }));
            }
            SelectAll(dlg);
            dlg.OnOpenFileDirectory();
        });
        // The folders' openers run side by side and may record in any order.
        Strings opened = desktop.Opened();
        std::sort(opened.begin(), opened.end());
        EXPECT_EQ(opened, c.opener >= 0 ? expectedOpens : Strings{}) << c.opener;
        EXPECT_EQ(Texts(), c.fails ? (Strings{playFailed, foldersFailed}) : Strings{}) << c.opener;
    }
}

// Every command of the menu reaches the handler that its button or key has.
TEST_F(ContextMenuTest, EachMenuCommandReachesItsHandler) {
    struct Command {
        int id;
        // Runs after the menu has closed and before the command arrives.
        std::function<void(CTagEditorDlg&)> beforeCommand;
        // Runs once the command has been handled; row 0 was right-clicked.
        std::function<void(CTagEditorDlg&)> check;
    };
    const std::string song = "my_song.WMA";
    // Closes the Look Up Online dialog by Escape once it shows, keeping what it showed.
    Strings lookupShown;
    QTimer closeLookup;
    closeLookup.setInterval(20);
    QObject::connect(&closeLookup, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->windowTitle() != QLatin1String("Look Up Online"))
            return;
        closeLookup.stop();
        const ui::Window lookup = ui::Adopt(modal);
        for (const int id : {IDC_LU_ARTIST, IDC_LU_ALBUM, IDC_LU_FILES})
            lookupShown.push_back(lookup.GetDlgItem(id).GetWindowText());
        twtest::PressKey(ui::ToQt(lookup.GetDlgItem(IDC_LU_ARTIST)), Qt::Key_Escape);
    });
    const Command commands[] = {
        {ID_FILE_PLAY,
         {},
         [&](CTagEditorDlg&) {
             ASSERT_EQ(calls.size(), 1u);
             EXPECT_EQ(calls[0].kind, shell::Call::Kind::Open);
             EXPECT_EQ(calls[0].path, tree.PathOf(song));
         }},
        {ID_FILE_ENQUEUE,
         {},
         [&](CTagEditorDlg&) {
             ASSERT_EQ(calls.size(), 1u);
             EXPECT_EQ(calls[0].kind, shell::Call::Kind::PlayerSend);
             EXPECT_EQ(calls[0].path, tree.PathOf(song));
         }},
        {ID_FILE_OPEN_DIRECTORY,
         {},
         [&](CTagEditorDlg&) {
             ASSERT_EQ(calls.size(), 1u);
             EXPECT_EQ(calls[0].kind, shell::Call::Kind::Open);
             EXPECT_EQ(calls[0].path, tree.Path() + "/");
         }},
        {ID_FILE_WRITE_TAGS,
         [&](CTagEditorDlg& dlg) { dlg.m_editTitle.SetWindowText("Written From The Menu"); },
         [&](CTagEditorDlg& dlg) {
             EXPECT_EQ(CMediaTagAccess().GetTitle(tree.PathOf(song)), "Written From The Menu");
             EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColTitle), "Written From The Menu");
         }},
        {ID_FILE_RENAME_FILES,
         {},
         [&](CTagEditorDlg& dlg) {
             // Custom Format is not ticked: the command says so and renames nothing.
             EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColFileName), song);
             ASSERT_EQ(boxes.records.size(), 1u);
             EXPECT_EQ(boxes.records[0].text, "Please specify and check the custom format box");
             boxes.records.clear();
         }},
        {ID_FILE_REMOVE_TAGS,
         {},
         [&](CTagEditorDlg& dlg) {
             // Asked first, and declined: nothing changes.
             EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColFileName), (Strings{song, "other.wma"}));
             ASSERT_EQ(boxes.questions.size(), 1u);
             EXPECT_EQ(boxes.questions[0].text, "Remove the tags of 1 file?");
             boxes.questions.clear();
             EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColTitle), "Morning Light");
             EXPECT_TRUE(calls.empty());
         }},
        {ID_FILE_CLEAN_FILENAMES,
         {},
         [&](CTagEditorDlg& dlg) {
             EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColFileName),
                       (Strings{"My Song.wma", "other.wma"}));
             EXPECT_TRUE(std::filesystem::exists(tree.PathOf("My Song.wma")));
         }},
        {ID_FILE_SELECT_ALL,
         {},
         [&](CTagEditorDlg& dlg) {
             EXPECT_EQ(dlg.m_listFiles.GetSelectedCount(), 2);
             EXPECT_EQ(dlg.m_nCurrentItem, 0);
         }},
        {ID_FILE_LOOKUP, [&](CTagEditorDlg&) { closeLookup.start(); },
         [&](CTagEditorDlg& dlg) {
             // The dialog took the clicked row's tags; closed, it wrote nothing.
             EXPECT_EQ(lookupShown, (Strings{"Aurora Lane", "First Hours", "1 file selected"}));
             EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColTitle), "Morning Light");
         }},
        {ID_FILE_REFRESH_LIST,
         {},
         [&](CTagEditorDlg& dlg) {
             EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColFileName),
                       (Strings{"late.wma", song, "other.wma"}));
         }},
    };
    for (const Command& command : commands) {
        tree.Sample(song, twtest::kSampleMorningLight);
        tree.Write("other.wma");
        calls.clear();
        RecordShell(true);
        SCOPED_TRACE(command.id);
        Run([&](CTagEditorDlg& dlg) {
            ASSERT_EQ(twtest::Column(dlg.m_listFiles, kColFileName), (Strings{song, "other.wma"}));
            tree.Write("late.wma"); // seen only by a new scan
            RightClickAndChoose(dlg, 0, command.id, [&] {
                if (command.beforeCommand)
                    command.beforeCommand(dlg);
            });
            command.check(dlg);
        });
        EXPECT_TRUE(boxes.records.empty());
        for (const std::string& name :
             {song, std::string("My Song.wma"), std::string("late.wma"), std::string("other.wma")})
            std::filesystem::remove(tree.PathOf(name));
    }
}

} // namespace
