// The folder scan on the real main window: rows and cells, order, status and progress texts,
// stopping, which files are listed, recursion, and trees that must not hang or crash it.
#include <QApplication>
#include <QKeyEvent>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/window_tag_fields.h"
#include "filelist/list_sorter.h"
#include "filelist/observed_dlg.h"
#include "platform/text/ascii.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"
#include "tags/row_reader.h"

namespace {

using twtest::Column;
using twtest::ObservedDlg;
using twtest::ScanState;
using twtest::ScratchDir;

using Strings = std::vector<std::string>;

class ScanTest : public twtest::GuiTest {
protected:
    // Runs the window on its start folder; body runs once it shows, then the window is closed.
    void Run(CTagEditorDlg& dlg, const std::function<void()>& body) {
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            body();
            dlg.EndDialog(ui::IDCANCEL);
        });
    }

    // The names of the rows after a scan of the tree, with or without subfolders.
    Strings ListedNames(bool recurse) {
        ObservedDlg dlg(tree.Path());
        Strings names;
        Run(dlg, [&] {
            if (recurse) {
                dlg.m_bRecurse = 1;
                twtest::Click(dlg, IDC_REFRESH_LIST);
            }
            names = Column(dlg.m_listFiles, 0);
        });
        return names;
    }

    ScratchDir tree;
};

TEST_F(ScanTest, RowsHoldTheGettersTextsSortedByFileName) {
    tree.Sample("b.wma", twtest::kSampleMorningLight);
    tree.Sample("A.wma", twtest::kSampleSeventh);
    tree.Sample("c.wma", twtest::kSampleChanson);
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        const ui::ListView& list = dlg.m_listFiles;
        ASSERT_EQ(Column(list, 0), (Strings{"A.wma", "b.wma", "c.wma"}));
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const std::string path = tree.PathOf(list.GetItemText(row, 0));
            EXPECT_EQ(list.GetItemText(row, 1), CMediaTagAccess().GetTitle(path));
            EXPECT_EQ(list.GetItemText(row, 2), CMediaTagAccess().GetArtist(path));
            EXPECT_EQ(list.GetItemText(row, 3), CMediaTagAccess().GetAlbum(path));
            EXPECT_EQ(list.GetItemText(row, 4), CMediaTagAccess().GetYear(path));
            EXPECT_EQ(list.GetItemText(row, 5), CMediaTagAccess().GetComment(path));
            EXPECT_EQ(list.GetItemText(row, 6), CMediaTagAccess().GetTrack(path));
            EXPECT_EQ(list.GetItemText(row, 7), CMediaTagAccess().GetGenre(path));
            EXPECT_EQ(list.GetItemText(row, 8), path);
            EXPECT_EQ(list.GetItemText(row, 12), CMediaTagAccess().GetDuration(path));
            EXPECT_EQ(list.GetItemText(row, 14), CMediaTagAccess().GetBitrate(path));
            for (int column : {9, 10, 11, 13, 15, 16, 17, 18, 19, 20, 21})
                EXPECT_EQ(list.GetItemText(row, column), "") << "column " << column;
            EXPECT_EQ(list.GetItemData(row), 0u);
        }
        // The texts as the files hold them: untrimmed, typed values as their text.
        EXPECT_EQ(list.GetItemText(0, 1), "Seventh");
        EXPECT_EQ(list.GetItemText(0, 6), "7/12");
        EXPECT_EQ(list.GetItemText(1, 4), "2019");
        EXPECT_EQ(list.GetItemText(2, 6), "3"); // stored as a 32-bit number
        EXPECT_EQ(list.GetItemText(2, 2), "\xC3\x89lodie Durand");
        EXPECT_EQ(list.GetItemText(1, 14), "64000");
    });
}

TEST_F(ScanTest, EveryFixtureRowEqualsTheGettersTexts) {
    // Every file of the fixtures, readable or not, with a folder of samples and an .asx beside.
    for (const auto& entry : std::filesystem::directory_iterator(TW_FIXTURES_DIR))
        if (entry.path().extension() == ".wma")
            tree.Copy(entry.path().filename().string());
    tree.Sample("sub/Morning.WMA", twtest::kSampleMorningLight);
    tree.Write("list.asx", "<asx version=\"3.0\"></asx>");
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        dlg.m_bRecurse = 1;
        twtest::Click(dlg, IDC_REFRESH_LIST);
        const ui::ListView& list = dlg.m_listFiles;
        ASSERT_GE(list.GetItemCount(), 20);
        for (int row = 0; row < list.GetItemCount(); ++row) {
            const std::string path = list.GetItemText(row, 8);
            for (const WindowTagField& field : kWindowTagFields)
                EXPECT_EQ(list.GetItemText(row, field.column),
                          (CMediaTagAccess().*field.tag->getter)(path))
                    << path << " " << field.tag->field;
        }
    });
}

TEST_F(ScanTest, StatusCountsTheRowsAndThePercentRises) {
    for (const char* name : {"one.wma", "two.wma", "three.wma"})
        tree.Sample(name, twtest::kSampleUntagged);
    ObservedDlg dlg(tree.Path());
    // The start-up scan runs before the window shows, without the wait cursor.
    bool shownDuringScan = true;
    int waitCount = -1, listReady = -1;
    dlg.onPump = [&](ObservedDlg& d) {
        shownDuringScan = ui::ToQt(d)->isVisible();
        waitCount = ui::WaitCursorCount();
        listReady = d.m_bListReady;
    };
    Run(dlg, [&] {
        EXPECT_FALSE(shownDuringScan);
        EXPECT_EQ(waitCount, 0);
        EXPECT_EQ(listReady, 0);
        const std::vector<ScanState> expected = {
            {"Status: Reading 1 of 3 Files", "33%"},
            {"Status: Reading 2 of 3 Files", "66%"},
            {"Status: Reading 3 of 3 Files", "100%"},
        };
        EXPECT_EQ(dlg.states, expected);
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 3 Files");
        EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), "100%");
        int low = -1, high = -1;
        dlg.m_progress.GetRange(low, high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 3);
        EXPECT_EQ(dlg.m_progress.GetPos(), 3);
    });
}

TEST_F(ScanTest, EmptyFolderShowsNoFilesAndLeavesThePercentAsItWas) {
    tree.Sample("one.wma", twtest::kSampleUntagged);
    tree.Sample("two.wma", twtest::kSampleUntagged);
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), "100%");
        std::filesystem::remove(tree.PathOf("one.wma"));
        std::filesystem::remove(tree.PathOf("two.wma"));
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_EQ(dlg.m_listFiles.GetItemCount(), 0);
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 0 Files");
        EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), "100%");
        int low = -1, high = -1;
        dlg.m_progress.GetRange(low, high);
        EXPECT_EQ(low, 0);
        EXPECT_EQ(high, 0);
    });
}

TEST_F(ScanTest, EmptyFolderAtStartUp) {
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        EXPECT_EQ(dlg.m_listFiles.GetItemCount(), 0);
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 0 Files");
        EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), "0%");
        int low = -1, high = -1;
        dlg.m_progress.GetRange(low, high);
        EXPECT_EQ(high, 0);
    });
}

TEST_F(ScanTest, FolderThatCannotBeSearchedLeavesTheStatusAsItWas) {
    ObservedDlg dlg(tree.PathOf("no such folder"));
    Run(dlg, [&] {
        EXPECT_EQ(dlg.m_listFiles.GetItemCount(), 0);
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status:");
        EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), "0%");
        EXPECT_EQ(dlg.pumps, 0);
    });
}

TEST_F(ScanTest, EscapeDuringTheReadPassKeepsTheRowsReadSoFarSorted) {
    const Strings all = {"a.wma", "b.wma", "c.wma", "d.wma", "e.wma"};
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        for (const std::string& name : all)
            tree.Sample(name, twtest::kSampleUntagged);
        bool pressed = false;
        dlg.onPump = [&](ObservedDlg& d) {
            if (d.m_nFilesRead == 2 && !pressed) {
                pressed = true;
                QCoreApplication::postEvent(
                    ui::ToQt(d), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            }
        };
        twtest::Click(dlg, IDC_REFRESH_LIST);
        dlg.onPump = nullptr;
        EXPECT_TRUE(pressed);
        const Strings names = Column(dlg.m_listFiles, 0);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
        for (const std::string& name : names)
            EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 2 Files");
        EXPECT_TRUE(ui::ToQt(dlg)->isVisible());
        EXPECT_EQ(dlg.m_bScanning, 0);
        EXPECT_EQ(dlg.m_bCancelScan, 0);
        EXPECT_EQ(dlg.m_bListReady, 1);

        // The next scan reads everything again.
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_EQ(Column(dlg.m_listFiles, 0), all);
    });
}

// Reads ahead of the rows handed over: the files of `free` are read at once, the others wait
// until the window's Escape has cancelled the scan.
class GatedReads {
public:
    explicit GatedReads(std::set<std::string> free) : free_(std::move(free)) {}
    ~GatedReads() { Open(); }

    void Read(const std::string& path, TagRow* row) {
        ++started_;
        ++inFlight_;
        if (free_.count(path) == 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            opened_.wait(lock, [&] { return open_; });
        }
        ReadTagRow(path, row);
        --inFlight_;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    int Started() const { return started_; }
    int InFlight() const { return inFlight_; }

private:
    const std::set<std::string> free_;
    std::atomic<int> started_{0};
    std::atomic<int> inFlight_{0};
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// The window whose Escape also opens the gate of the reads still waiting.
class GatedDlg : public ObservedDlg {
public:
    using ObservedDlg::ObservedDlg;
    GatedReads* gate = nullptr;

protected:
    void OnCancel() override {
        ObservedDlg::OnCancel();
        if (gate)
            gate->Open();
    }
};

TEST_F(ScanTest, EscapeStopsTheReadsAheadAndNoRowAfterItAppears) {
    constexpr int kFiles = 400; // more than the rows read ahead at once
    constexpr int kRows = 5;
    GatedDlg dlg(tree.Path());
    Run(dlg, [&] {
        for (int i = 0; i < kFiles; ++i)
            tree.Sample("f" + std::to_string(1000 + i) + ".wma", twtest::kSampleUntagged);
        // The first files of the walk, which follows the system's order of the folder's entries.
        std::set<std::string> first;
        for (const std::string& name : tree.Names())
            if (first.size() < static_cast<std::size_t>(kRows))
                first.insert(tree.PathOf(name));
        GatedReads reads(first);
        dlg.gate = &reads;
        dlg.m_scanner.SetRowReader(
            [&reads](const std::string& path, TagRow* row) { reads.Read(path, row); });
        std::vector<std::string> added;
        bool pressed = false;
        dlg.onPump = [&](ObservedDlg& d) {
            if (d.m_nFilesRead == kRows && !pressed) {
                pressed = true;
                for (int row = 0; row < d.m_listFiles.GetItemCount(); ++row)
                    added.push_back(d.m_listFiles.GetItemText(row, 0));
                QCoreApplication::postEvent(
                    ui::ToQt(d), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            }
        };
        twtest::Click(dlg, IDC_REFRESH_LIST);
        dlg.onPump = nullptr;
        dlg.gate = nullptr;
        ASSERT_TRUE(pressed);
        // The rows are those added before the Escape, no more.
        std::sort(added.begin(), added.end());
        EXPECT_EQ(Column(dlg.m_listFiles, 0), added);
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 5 Files");
        EXPECT_TRUE(ui::ToQt(dlg)->isVisible());
        // No read is running once the scan is over, and most of the files walked ahead were
        // never read: the reads queued behind those that waited were dropped.
        EXPECT_EQ(reads.InFlight(), 0);
        EXPECT_LT(reads.Started(), kFiles / 2);
        const int started = reads.Started();
        QCoreApplication::processEvents();
        EXPECT_EQ(reads.Started(), started);
        dlg.m_scanner.SetRowReader(
            [](const std::string& path, TagRow* row) { ReadTagRow(path, row); });
    });
}

TEST_F(ScanTest, RefreshListEmptiesTheFieldsAndRescansUnderTheWaitCursor) {
    tree.Sample("a.wma", twtest::kSampleUntagged);
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        dlg.m_strTitle = "typed";
        dlg.m_strPath = "/some/path";
        dlg.m_strGenre = "Rock";
        dlg.UpdateData(false);
        tree.Sample("b.wma", twtest::kSampleUntagged);
        int waitCount = -1;
        int listReady = -1;
        dlg.onPump = [&](ObservedDlg& d) {
            waitCount = ui::WaitCursorCount();
            listReady = d.m_bListReady;
        };
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_EQ(waitCount, 1);
        EXPECT_EQ(listReady, 0);
        EXPECT_EQ(ui::WaitCursorCount(), 0);
        EXPECT_EQ(dlg.m_bListReady, 1);
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"a.wma", "b.wma"}));
        EXPECT_EQ(dlg.m_editTitle.GetWindowText(), "");
        EXPECT_EQ(dlg.m_editPath.GetWindowText(), "");
        EXPECT_EQ(dlg.m_comboGenre.GetLBText(dlg.m_comboGenre.GetCurSel()), "Other");
        EXPECT_EQ(dlg.m_strGenre, "Rock");
    });
}

TEST_F(ScanTest, RefreshMenuCommandRescans) {
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        tree.Sample("new.wma", twtest::kSampleUntagged);
        dlg.PostCommand(ID_FILE_REFRESH_LIST);
        EXPECT_TRUE(twtest::WaitFor([&] { return dlg.m_listFiles.GetItemCount() == 1; }));
    });
}

TEST_F(ScanTest, RefreshDuringAReadPassDoesNotStartASecondScan) {
    for (const char* name : {"a.wma", "b.wma", "c.wma"})
        tree.Sample(name, twtest::kSampleUntagged);
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        bool clicked = false;
        dlg.onPump = [&](ObservedDlg& d) {
            if (d.m_nFilesRead == 1 && !clicked) {
                clicked = true;
                twtest::Click(d, IDC_REFRESH_LIST);
            }
        };
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_TRUE(clicked);
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"a.wma", "b.wma", "c.wma"}));
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 3 Files");
    });
}

TEST_F(ScanTest, ExitDuringAReadPassEndsTheToolAfterTheScan) {
    for (const char* name : {"a.wma", "b.wma", "c.wma"})
        tree.Sample(name, twtest::kSampleUntagged);
    ObservedDlg dlg(tree.Path());
    bool clicked = false;
    int rows = -1;
    const int result = twtest::RunModal(dlg, [&](ui::Dialog&) {
        dlg.onPump = [&](ObservedDlg& d) {
            if (d.m_nFilesRead == 1 && !clicked) {
                clicked = true;
                twtest::Click(d, IDC_EXIT);
            }
        };
        twtest::Click(dlg, IDC_REFRESH_LIST);
        rows = dlg.m_listFiles.GetItemCount();
    });
    EXPECT_TRUE(clicked);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(result, ui::IDCANCEL);
    int code = -1;
    EXPECT_TRUE(ui::TakeQuitRequest(&code));
    EXPECT_EQ(code, 0);
}

TEST_F(ScanTest, ListsFilesByTheirExtension) {
    tree.Sample("Song.WMA", twtest::kSampleMorningLight);
    tree.Write("a.Mp3");
    tree.Write("list.asx");
    tree.Write(".hidden.wma");
    tree.Write("b.FLAC");
    tree.Write("c.opus");
    tree.Write("d.Aifc");
    tree.Write("e.wv");
    tree.Write("clip.wmv");
    tree.Write("notes.mp3.txt");
    tree.Write("song.flac.part");
    tree.Write("song.aac");
    tree.Write("wma");
    tree.Write("flac");
    tree.Sample("x.wma/inner.wma", twtest::kSampleUntagged);
    const Strings top{".hidden.wma", "a.Mp3", "b.FLAC",   "c.opus",
                      "d.Aifc",      "e.wv",  "list.asx", "Song.WMA"};
    EXPECT_EQ(ListedNames(false), top);
    Strings all = top;
    all.insert(all.begin() + 6, "inner.wma");
    EXPECT_EQ(ListedNames(true), all);
}

TEST_F(ScanTest, ListsOnlyRegularFilesAfterFollowingLinks) {
    tree.Sample("song.wma", twtest::kSampleMorningLight);
    tree.Link("link.wma", "song.wma");
    tree.Link("zero.wma", "/dev/zero");
    tree.Link("null.mp3", "/dev/null");
    ASSERT_EQ(::mkfifo(tree.PathOf("pipe.wma").c_str(), 0644), 0);
    tree.Link("to-pipe.wma", "pipe.wma");
    EXPECT_EQ(ListedNames(false), (Strings{"link.wma", "song.wma"}));
}

TEST_F(ScanTest, FilesWithoutAMediaHeaderGetRowsWithEmptyTags) {
    tree.Write("list.asx");
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 1);
        for (int column = 1; column < 22; ++column)
            EXPECT_EQ(dlg.m_listFiles.GetItemText(0, column),
                      column == 8 ? tree.PathOf("list.asx") : "")
                << "column " << column;
    });
}

TEST_F(ScanTest, SubfoldersAreReadDepthFirstAndTheWorkingFolderIsKept) {
    tree.Sample("top.wma", twtest::kSampleUntagged);
    tree.Sample("one/a.wma", twtest::kSampleUntagged);
    tree.Sample("one/deeper/b.wma", twtest::kSampleUntagged);
    tree.Sample("two/c.wma", twtest::kSampleUntagged);
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"top.wma"}));
        dlg.m_bRecurse = 1;
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"a.wma", "b.wma", "c.wma", "top.wma"}));
        EXPECT_EQ(Column(dlg.m_listFiles, 8),
                  (Strings{tree.PathOf("one/a.wma"), tree.PathOf("one/deeper/b.wma"),
                           tree.PathOf("two/c.wma"), tree.PathOf("top.wma")}));
        EXPECT_EQ(dlg.m_strFolder, tree.Path());
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 4 Files");
        int low = -1, high = -1;
        dlg.m_progress.GetRange(low, high);
        EXPECT_EQ(high, 4);
    });
}

TEST_F(ScanTest, FoldersReachedAgainThroughSymbolicLinksAreNotEnteredAgain) {
    tree.Sample("f.wma", twtest::kSampleUntagged);
    tree.Sample("sub/g.wma", twtest::kSampleUntagged);
    tree.Link("sub/back", tree.Path());
    tree.Link("self", ".");
    tree.Folder("a");
    tree.Folder("b");
    tree.Link("a/to-b", "../b");
    tree.Link("b/to-a", "../a");
    EXPECT_EQ(ListedNames(true), (Strings{"f.wma", "g.wma"}));
}

TEST_F(ScanTest, OddFileNamesKeepTheirExactBytes) {
    const Strings names = {
        "sp ace.wma",      "quo\"te's.wma",    "new\nline.wma",
        "back\\slash.wma", "bad \xFF\xFE.wma", "tab\there.wma",
    };
    for (const std::string& name : names)
        tree.Sample(name, twtest::kSampleMorningLight);
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        Strings expected = names;
        std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
            return text::CompareNoCase(a, b) < 0;
        });
        ASSERT_EQ(Column(dlg.m_listFiles, 0), expected);
        for (int row = 0; row < dlg.m_listFiles.GetItemCount(); ++row) {
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, 8), tree.PathOf(expected[row]));
            // The path reached the tag reader unchanged.
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, 1), "Morning Light") << expected[row];
        }
    });
}

TEST_F(ScanTest, ATreeFiftyLevelsDeep) {
    std::string relative;
    for (int level = 0; level < 50; ++level)
        relative += "level" + std::to_string(level) + "/";
    tree.Sample(relative + "deep.wma", twtest::kSampleUntagged);
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        dlg.m_bRecurse = 1;
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_EQ(Column(dlg.m_listFiles, 8), (Strings{tree.PathOf(relative + "deep.wma")}));
    });
}

TEST_F(ScanTest, UnreadableSubfolderIsPassedOver) {
    tree.Sample("a.wma", twtest::kSampleUntagged);
    tree.Sample("locked/b.wma", twtest::kSampleUntagged);
    ::chmod(tree.PathOf("locked").c_str(), 0);
    const Strings names = ListedNames(true);
    if (::geteuid() == 0) // the superuser reads it all the same
        EXPECT_EQ(names, (Strings{"a.wma", "b.wma"}));
    else
        EXPECT_EQ(names, (Strings{"a.wma"}));
}

TEST_F(ScanTest, FolderRemovedDuringTheReadPass) {
    for (int i = 0; i < 20; ++i)
        tree.Sample("sub/f" + std::to_string(i) + ".wma", twtest::kSampleUntagged);
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        dlg.m_bRecurse = 1;
        dlg.onPump = [&](ObservedDlg& d) {
            if (d.m_nFilesRead == 1)
                std::filesystem::remove_all(tree.PathOf("sub"));
        };
        twtest::Click(dlg, IDC_REFRESH_LIST);
        const int rows = dlg.m_listFiles.GetItemCount();
        EXPECT_GE(rows, 1);
        EXPECT_LE(rows, 20);
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: " + std::to_string(rows) + " Files");
    });
}

TEST_F(ScanTest, FilesVanishingBetweenThePasses) {
    for (int i = 0; i < 4; ++i)
        tree.Sample("f" + std::to_string(i) + ".wma", twtest::kSampleUntagged);
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        bool removed = false;
        dlg.onPump = [&](ObservedDlg&) {
            if (!removed) {
                removed = true;
                for (int i = 0; i < 4; ++i)
                    std::filesystem::remove(tree.PathOf("f" + std::to_string(i) + ".wma"));
            }
        };
        twtest::Click(dlg, IDC_REFRESH_LIST);
        const int rows = dlg.m_listFiles.GetItemCount();
        EXPECT_LE(rows, 4);
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: " + std::to_string(rows) + " Files");
    });
}

TEST_F(ScanTest, FileFoundByTheReadPassWhenTheCountPassFoundNone) {
    tree.Folder("later");
    ObservedDlg dlg(tree.Path());
    Run(dlg, [&] {
        dlg.m_bRecurse = 1;
        // Made after the count pass has counted 0, before the read pass walks the tree (which
        // it does ahead of the rows it hands over).
        dlg.afterCount = [&](ObservedDlg& d) {
            if (d.m_nFileCount == 0 && !std::filesystem::exists(tree.PathOf("later/late.wma")))
                tree.Sample("later/late.wma", twtest::kSampleUntagged);
        };
        twtest::Click(dlg, IDC_REFRESH_LIST);
        EXPECT_EQ(dlg.m_nFileCount, 0);
        EXPECT_EQ(Column(dlg.m_listFiles, 0), (Strings{"late.wma"}));
        EXPECT_EQ(dlg.states, (std::vector<ScanState>{{"Status: Reading 1 of 0 Files", "0%"}}));
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: 1 Files");
        // The percent text has nothing to divide by and stays as it was.
        EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), "0%");
    });
}

} // namespace
