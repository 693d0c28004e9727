// Commands over many selected files on the real main window: Write Tags and tagging from names
// spread the files over worker threads, Rename Files and Clean Filenames go one by one; all show
// their progress and stop at Escape, which then does not close the window.
#include <QApplication>
#include <QKeyEvent>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/mutagen.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using Strings = std::vector<std::string>;

// The window whose file jobs a test can hold: the job that starts as number `escapeAt` presses
// Escape, and it and every later one wait until the command has taken the stop.
class HeldDlg : public CTagEditorDlg {
public:
    using CTagEditorDlg::CTagEditorDlg;
    using CTagEditorDlg::OnWriteTags;

    int escapeAt = -1;
    QWidget* widget = nullptr; // taken on the window's thread
    QWidget* list = nullptr;   // when set, gets F5 (Refresh List) just before the Escape
    int scans = 0;
    std::atomic<int> started{0};
    bool pumpOnEscape = false; // a command on the window's thread: let the Escape through here

    void OnScanCounted() override { ++scans; }

protected:
    void OnFileJobStart(const std::string&) override {
        const int index = started.fetch_add(1);
        if (escapeAt < 0 || index < escapeAt)
            return;
        if (index == escapeAt) {
            if (list)
                QCoreApplication::postEvent(
                    list, new QKeyEvent(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier));
            QCoreApplication::postEvent(
                widget, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        }
        if (pumpOnEscape) {
            QCoreApplication::processEvents();
            return;
        }
        while (m_bCancelCommand.load() == 0)
            std::this_thread::yield();
    }
};

class CommandTest : public twtest::MainWindowTest {
protected:
    void RunHeld(HeldDlg& dlg, const std::function<void()>& body) {
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            dlg.widget = ui::ToQt(dlg);
            body();
            dlg.EndDialog(ui::IDCANCEL);
        });
    }
    // n copies of a tagged file, f100.wma on, with their bytes.
    Strings CopyTagged(int n, std::vector<twtest::Bytes>* bytes) {
        Strings paths;
        for (int i = 0; i < n; ++i) {
            paths.push_back(
                tree.Copy("mutagen-tagged.wma", "f" + std::to_string(100 + i) + ".wma"));
            bytes->push_back(twtest::ReadBytes(paths.back()));
        }
        return paths;
    }
    static std::string Attr(const std::string& path, const std::string& name) {
        return CMediaTagAccess().GetAttributeText(path, name);
    }
    static std::string NotAttempted(int n) {
        return std::to_string(n) + (n == 1 ? " selected file was" : " selected files were") +
               " not attempted: the command was stopped.";
    }
};

// Escape during the write: the files in flight are finished, the others not touched; other
// input meanwhile is held off, and the Escape does not reach the window afterwards.
TEST_F(CommandTest, EscapeStopsWriteTagsAfterTheFilesInFlight) {
    constexpr int kFiles = 60; // more than the workers that can be in flight
    constexpr int kEscapeAt = 4;
    std::vector<twtest::Bytes> before;
    const Strings paths = CopyTagged(kFiles, &before);
    HeldDlg dlg(tree.Path());
    RunHeld(dlg, [&] {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), kFiles);
        dlg.OnSelectAllItems();
        dlg.GetDlgItem(IDC_TITLE).SetWindowText("Stopped run");
        dlg.GetDlgItem(IDC_ALBUM).SetWindowText("Album of the stopped run");
        dlg.escapeAt = kEscapeAt;
        dlg.list = twtest::ControlAs<QWidget>(dlg, IDC_FILE_LIST);
        const int scans = dlg.scans;
        twtest::Click(dlg, IDC_WRITE_TAGS);
        dlg.escapeAt = -1;
        // The F5 that came with the Escape was held off: no scan ran in the middle of the write.
        EXPECT_EQ(dlg.scans, scans);

        // Every file is either written whole or untouched, and its row shows which.
        int written = 0;
        for (int row = 0; row < kFiles; ++row) {
            const std::string path = dlg.m_listFiles.GetItemText(row, kColFilePath);
            const auto index = static_cast<std::size_t>(
                std::find(paths.begin(), paths.end(), path) - paths.begin());
            ASSERT_LT(index, paths.size()) << path;
            if (Attr(path, "Title") == "Stopped run") {
                ++written;
                EXPECT_EQ(Attr(path, "WM/AlbumTitle"), "Album of the stopped run") << path;
                EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle), "Stopped run");
            } else {
                EXPECT_EQ(twtest::ReadBytes(path), before[index]) << path;
                EXPECT_NE(dlg.m_listFiles.GetItemText(row, kColTitle), "Stopped run");
            }
        }
        EXPECT_GT(written, kEscapeAt);
        EXPECT_LT(written, kFiles);
        EXPECT_EQ(Texts(), Strings{NotAttempted(kFiles - written)});
        // The Escape went to the command: the window stays, also once its events have run.
        QCoreApplication::processEvents();
        EXPECT_TRUE(ui::ToQt(dlg)->isVisible());
        EXPECT_EQ(dlg.m_bCommandRunning, 0);
        EXPECT_EQ(dlg.m_bCancelCommand.load(), 0);
    });
}

TEST_F(CommandTest, TheProgressBarShowsTheFilesDone) {
    for (int i = 0; i < 25; ++i)
        tree.Copy("mutagen-tagged.wma", "f" + std::to_string(100 + i) + ".wma");
    Run([&](CTagEditorDlg& dlg) {
        SelectRows(dlg, {2, 3, 4, 5, 6, 7, 8});
        twtest::Click(dlg, IDC_WRITE_TAGS);
        int low = -1, high = -1;
        dlg.m_progress.GetRange(low, high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 7);
        EXPECT_EQ(dlg.m_progress.GetPos(), 7);
        EXPECT_TRUE(Texts().empty());
    });
}

// The percent text beside the bar follows the command; a command run in the middle of a scan's
// read pass (whose pump lets the window's events through) gives the scan its bar and text back.
TEST_F(CommandTest, ThePercentTextFollowsTheCommandAndComesBackToTheScan) {
    for (int i = 0; i < 8; ++i)
        tree.Copy("mutagen-tagged.wma", "f" + std::to_string(100 + i) + ".wma");
    for (const bool scanning : {false, true}) {
        SCOPED_TRACE(scanning ? "during a scan" : "alone");
        Run([&](CTagEditorDlg& dlg) {
            dlg.m_progress.SetRange(0, 40);
            dlg.m_progress.SetPos(13);
            dlg.m_staticPercent.SetWindowText("32%");
            dlg.m_bScanning = scanning ? 1 : 0;
            SelectRows(dlg, {1, 2, 3});
            twtest::Click(dlg, IDC_WRITE_TAGS);
            dlg.m_bScanning = 0;
            int low = -1, high = -1;
            dlg.m_progress.GetRange(low, high);
            EXPECT_EQ(high, scanning ? 40 : 3);
            EXPECT_EQ(dlg.m_progress.GetPos(), scanning ? 13 : 3);
            EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), scanning ? "32%" : "100%");
        });
    }
}

TEST_F(CommandTest, AFailingFileAmongManyIsNamedOnce) {
    constexpr int kFiles = 80;
    for (int i = 0; i < kFiles; ++i)
        tree.Copy(i == 37 ? "signed.wma" : "mutagen-tagged.wma",
                  "f" + std::to_string(100 + i) + ".wma");
    Run([&](CTagEditorDlg& dlg) {
        dlg.OnSelectAllItems();
        dlg.GetDlgItem(IDC_TITLE).SetWindowText("Many");
        twtest::Click(dlg, IDC_WRITE_TAGS);
        const std::string bad = tree.PathOf("f137.wma");
        ASSERT_EQ(Texts().size(), 1u);
        const std::string text = Texts()[0];
        EXPECT_EQ(text.find("Could not write the tags of 1 file:\n"), 0u) << text;
        EXPECT_NE(text.find(bad + ": the header carries a digital signature"), std::string::npos);
        EXPECT_EQ(text.find(bad), text.rfind(bad)) << text;
        for (int row = 0; row < kFiles; ++row) {
            const std::string path = dlg.m_listFiles.GetItemText(row, kColFilePath);
            if (path != bad) {
                EXPECT_EQ(Attr(path, "Title"), "Many") << path;
            }
        }
    });
}

// Two rows name one file, one of them through a symbolic link: the two jobs may run at once,
// and the file's lock lets one write at a time.
TEST_F(CommandTest, TwoRowsOfOneFileThroughALinkAreBothWritten) {
    const std::string target = tree.Copy("mutagen-tagged.wma", "a.wma");
    tree.Link("b link.wma", target);
    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 2);
        dlg.OnSelectAllItems();
        dlg.GetDlgItem(IDC_TITLE).SetWindowText("Through the link");
        dlg.GetDlgItem(IDC_COMMENT).SetWindowText(std::string(300 / 2, 'c')); // grows the header
        twtest::Click(dlg, IDC_WRITE_TAGS);
        EXPECT_TRUE(Texts().empty()) << (Texts().empty() ? "" : Texts()[0]);
        EXPECT_EQ(Attr(target, "Title"), "Through the link");
        EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColTitle),
                  (Strings{"Through the link", "Through the link"}));
        EXPECT_TRUE(std::filesystem::is_symlink(tree.PathOf("b link.wma")));
        EXPECT_EQ(twtest::MutagenTags(target).at("Title"), "Through the link");
    });
}

// Tagging from names goes through the same jobs: each file gets the pieces of its own name.
TEST_F(CommandTest, EscapeStopsTaggingFromNames) {
    constexpr int kFiles = 50;
    for (int i = 0; i < kFiles; ++i)
        tree.Copy("mutagen-tagged.wma", "Band " + std::to_string(100 + i) + " - Song " +
                                            std::to_string(100 + i) + ".wma");
    HeldDlg dlg(tree.Path());
    RunHeld(dlg, [&] {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        for (int box :
             {IDC_CHECK_ALBUM, IDC_CHECK_YEAR, IDC_CHECK_COMMENT, IDC_CHECK_TRACK, IDC_CHECK_GENRE})
            twtest::Click(dlg, box);
        dlg.OnSelectAllItems();
        dlg.escapeAt = 3;
        twtest::Click(dlg, IDC_WRITE_TAGS);
        dlg.escapeAt = -1;
        int tagged = 0;
        for (int row = 0; row < kFiles; ++row) {
            const std::string name = dlg.m_listFiles.GetItemText(row, kColFileName);
            const std::string path = dlg.m_listFiles.GetItemText(row, kColFilePath);
            const std::string artist = name.substr(0, name.find(" - "));
            if (Attr(path, "Author") == artist) {
                ++tagged;
                EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColArtist), artist);
                EXPECT_EQ(Attr(path, "Title"), name.substr(name.find(" - ") + 3, 8)) << name;
            }
        }
        EXPECT_GT(tagged, 3);
        EXPECT_LT(tagged, kFiles);
        EXPECT_EQ(Texts(), Strings{NotAttempted(kFiles - tagged)});
    });
}

TEST_F(CommandTest, EscapeStopsRenameFilesBeforeTheNextFile) {
    constexpr int kFiles = 8;
    for (int i = 0; i < kFiles; ++i)
        tree.Copy("mutagen-tagged.wma", "old " + std::to_string(i) + ".wma");
    HeldDlg dlg(tree.Path());
    RunHeld(dlg, [&] {
        // "<Artist> - <Title>" from the rows; every file gets its own title first.
        for (int row = 0; row < kFiles; ++row)
            CMediaTagAccess().SetTitle(dlg.m_listFiles.GetItemText(row, kColFilePath),
                                       "T" + std::to_string(row));
        twtest::Click(dlg, IDC_REFRESH_LIST);
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        dlg.OnSelectAllItems();
        dlg.escapeAt = 2;
        dlg.pumpOnEscape = true;
        twtest::Click(dlg, IDC_RENAME_FILES);
        dlg.escapeAt = -1;
        int renamed = 0;
        for (const std::string& name : tree.Names())
            renamed += name.rfind("old ", 0) == 0 ? 0 : 1;
        EXPECT_EQ(renamed, 3);
        EXPECT_EQ(Texts(), Strings{NotAttempted(kFiles - 3)});
        EXPECT_TRUE(ui::ToQt(dlg)->isVisible());
    });
}

TEST_F(CommandTest, EscapeStopsCleanFilenamesBeforeTheNextFile) {
    constexpr int kFiles = 10;
    for (int i = 0; i < kFiles; ++i)
        tree.Write("my_song_" + std::to_string(i) + ".wma");
    HeldDlg dlg(tree.Path());
    RunHeld(dlg, [&] {
        dlg.OnSelectAllItems();
        dlg.escapeAt = 3;
        dlg.pumpOnEscape = true;
        twtest::Click(dlg, IDC_CLEAN_FILENAMES);
        dlg.escapeAt = -1;
        int cleaned = 0;
        for (const std::string& name : tree.Names())
            cleaned += name.rfind("My Song ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(cleaned, 4); // the file whose start pressed Escape is still done
        EXPECT_EQ(Texts(), Strings{NotAttempted(kFiles - 4)});
        QCoreApplication::processEvents();
        EXPECT_TRUE(ui::ToQt(dlg)->isVisible());
    });
}

// Escape during Undo: the files in flight are put back, the others stay as the command left
// them and in the record, the message counts them, and the next Undo puts them back too.
TEST_F(CommandTest, EscapeStopsUndoAndTheNextUndoGoesOn) {
    constexpr int kFiles = 60;
    std::vector<twtest::Bytes> before;
    const Strings paths = CopyTagged(kFiles, &before);
    HeldDlg dlg(tree.Path());
    RunHeld(dlg, [&] {
        dlg.OnSelectAllItems();
        dlg.GetDlgItem(IDC_TITLE).SetWindowText("To be undone");
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_TRUE(Texts().empty());
        dlg.started = 0;
        dlg.escapeAt = 4;
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
        dlg.escapeAt = -1;
        int restored = 0;
        for (int i = 0; i < kFiles; ++i) {
            if (twtest::ReadBytes(paths[i]) == before[i])
                ++restored;
            else
                EXPECT_EQ(Attr(paths[i], "Title"), "To be undone") << paths[i];
        }
        EXPECT_GT(restored, 4);
        EXPECT_LT(restored, kFiles);
        const int left = kFiles - restored;
        EXPECT_EQ(Texts(),
                  Strings{std::to_string(left) + (left == 1 ? " file was" : " files were") +
                          " not put back yet: the undo was stopped. Undo again to put "
                          "them back."});
        for (int row = 0; row < kFiles; ++row) {
            const std::string path = dlg.m_listFiles.GetItemText(row, kColFilePath);
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle), Attr(path, "Title")) << path;
        }

        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
        for (int i = 0; i < kFiles; ++i)
            EXPECT_EQ(twtest::ReadBytes(paths[i]), before[i]) << paths[i];
        EXPECT_EQ(Texts().size(), 1u);
    });
}

// Escape during the undo of Clean Filenames: the renames go back one by one, last first, and
// stop before the next file; the next Undo gives the rest their names back.
TEST_F(CommandTest, EscapeStopsTheUndoOfRenamesBeforeTheNextFile) {
    constexpr int kFiles = 10;
    Strings names;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back("my_song_" + std::to_string(i) + ".wma");
        tree.Write(names.back());
    }
    std::sort(names.begin(), names.end());
    HeldDlg dlg(tree.Path());
    RunHeld(dlg, [&] {
        dlg.OnSelectAllItems();
        twtest::Click(dlg, IDC_CLEAN_FILENAMES);
        ASSERT_TRUE(Texts().empty());
        dlg.started = 0;
        dlg.escapeAt = 3;
        dlg.pumpOnEscape = true;
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
        dlg.escapeAt = -1;
        int back = 0;
        for (const std::string& name : tree.Names())
            back += name.rfind("my_song_", 0) == 0 ? 1 : 0;
        EXPECT_EQ(back, 4); // the file whose start pressed Escape is still done
        EXPECT_EQ(Texts(), Strings{std::to_string(kFiles - 4) +
                                   " files were not put back yet: the undo was stopped. Undo "
                                   "again to put them back."});
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
        Strings now = tree.Names();
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, names);
        Strings shown = twtest::Column(dlg.m_listFiles, kColFileName);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, names);
    });
}

} // namespace
