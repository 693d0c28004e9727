// Undo and Remove Tags on the real main window, on copies of the fixtures, with the listing of
// the command-line tool (every attribute with its place, type and value) as the oracle: what a
// command changed goes back exactly, a file something else changed since is named and left, a
// name taken meanwhile is never replaced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "commands/undo_record.h"
#include "naming/preview.h"
#include "platform/ui/services.h"
#include "resources/resource.h"
#include "resources/templates.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/main_window.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

namespace {

using Strings = std::vector<std::string>;

// Every attribute of the file as the tool lists it.
std::string Listing(const std::string& path) {
    int status = -1;
    const std::string out = twtest::Run(twtest::ShellQuote(TW_TAG_TOOL) + " list " +
                                            twtest::ShellQuote(path) + " 2>/dev/null",
                                        &status);
    EXPECT_EQ(status, 0) << path;
    return out;
}

std::map<std::string, std::string> Listings(const Strings& paths) {
    std::map<std::string, std::string> listings;
    for (const std::string& path : paths)
        listings[path] = Listing(path);
    return listings;
}

// Identity, size and both times to the nanosecond: equal when nothing touched the file.
std::string StatOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "missing";
    return std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
           std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// The cells of the tag columns, row by row.
Strings TagCells(const ui::ListView& list) {
    Strings cells;
    for (int row = 0; row < list.GetItemCount(); ++row)
        for (int column = kColFileName; column <= kColGenre; ++column)
            cells.push_back(list.GetItemText(row, column));
    for (int row = 0; row < list.GetItemCount(); ++row)
        cells.push_back(list.GetItemText(row, kColFilePath));
    return cells;
}

class UndoTest : public twtest::MainWindowTest {
protected:
    void TearDown() override {
        ui::SetPopupMenuRecorder({});
        MainWindowTest::TearDown();
    }
    static void SelectAll(CTagEditorDlg& dlg) {
        twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_A, Qt::ControlModifier);
    }
    static void CtrlZ(CTagEditorDlg& dlg, int id = IDC_FILE_LIST) {
        twtest::PressKey(dlg, id, Qt::Key_Z, Qt::ControlModifier);
    }
    static void FillFields(CTagEditorDlg& dlg) {
        dlg.m_editTitle.SetWindowText("New Title");
        dlg.m_editArtist.SetWindowText("New Artist");
        dlg.m_editAlbum.SetWindowText("New Album");
        dlg.m_editYear.SetWindowText("2031");
        dlg.m_editComment.SetWindowText("New comment");
        dlg.m_editTrack.SetWindowText("9");
        dlg.m_strGenre = "Jazz";
    }
    // Whether the context menu, opened on the first row, shows "Undo" enabled.
    bool UndoEnabledInMenu(CTagEditorDlg& dlg) {
        bool enabled = false;
        ui::SetPopupMenuRecorder([&](const ui::MenuTemplate&, int, ui::Point) {
            enabled = ui::PopupMenuItemEnabled(ID_FILE_UNDO);
            return 0;
        });
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0, Qt::RightButton);
        twtest::DeliverPostedEvents();
        ui::SetPopupMenuRecorder({});
        return enabled;
    }
    // Answers every Yes/No question with answer.
    void Answer(int answer) { boxes.answer = answer; }
    Strings Questions() const {
        Strings texts;
        for (const ui::MessageBoxRecord& r : boxes.questions)
            texts.push_back(r.text);
        return texts;
    }
    Strings Names() const {
        Strings names = tree.Names();
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Every box ticked, every file selected: Ctrl+Z in the list puts back every attribute with its
// type (DWORD track numbers, typed values, absent ones removed again) and the rows; Ctrl+Z in a
// text box is the box's own and leaves the files; "Undo" is greyed before and after.
TEST_F(UndoTest, WriteTagsIsUndoneExactlyAndOnlyOnce) {
    const Strings paths = {tree.Copy("typed.wma", "a.wma"),
                           tree.Copy("track-number-dword.wma", "b.wma"),
                           tree.Copy("mutagen-tagged.wma", "c.wma"),
                           tree.Copy("plain.wma", "d.wma"), tree.Copy("track-both.wma", "e.wma")};
    const auto before = Listings(paths);
    Run([&](CTagEditorDlg& dlg) {
        const Strings cells = TagCells(dlg.m_listFiles);
        EXPECT_FALSE(UndoEnabledInMenu(dlg));
        SelectAll(dlg);
        FillFields(dlg);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_TRUE(boxes.records.empty()) << boxes.records.front().text;
        for (const std::string& path : paths)
            ASSERT_NE(Listing(path), before.at(path)) << path;
        EXPECT_TRUE(UndoEnabledInMenu(dlg));

        const auto written = Listings(paths);
        CtrlZ(dlg, IDC_TITLE);
        EXPECT_EQ(Listings(paths), written) << "Ctrl+Z in a text box undid the files";

        CtrlZ(dlg);
        EXPECT_EQ(Listings(paths), before);
        EXPECT_EQ(TagCells(dlg.m_listFiles), cells);
        EXPECT_TRUE(boxes.records.empty());
        EXPECT_FALSE(UndoEnabledInMenu(dlg));
        // One level: a second Ctrl+Z changes nothing and says so in the Status group.
        const std::string stamp = StatOf(paths[0]);
        const std::string status = dlg.m_staticStatus.GetWindowText();
        CtrlZ(dlg);
        EXPECT_EQ(StatOf(paths[0]), stamp);
        EXPECT_EQ(status.find("Nothing to undo."), std::string::npos);
        EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: Nothing to undo.");
        EXPECT_TRUE(boxes.records.empty());
    });
}

// Tagging from names (the double click with Custom Format ticked) is undone too.
TEST_F(UndoTest, TaggingFromNamesIsUndone) {
    const Strings paths = {tree.Copy("mutagen-tagged.wma", "Band - Song.wma"),
                           tree.Copy("typed.wma", "Other - Piece.wma")};
    const auto before = Listings(paths);
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        SelectAll(dlg);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_EQ(CMediaTagAccess().GetArtist(paths[0]), "Band");
        dlg.PostCommand(ID_FILE_UNDO);
        twtest::DeliverPostedEvents();
        EXPECT_EQ(Listings(paths), before);
    });
}

// Rename Files undone: the names come back, except where another file took the old name
// meanwhile: that file is named in the message and nothing is replaced.
TEST_F(UndoTest, RenameFilesIsUndoneWithoutReplacingAFileThatTookAnOldName) {
    const std::string a = tree.Copy("mutagen-tagged.wma", "a.wma"); // The Quiet Pier - ...
    const std::string b = tree.Copy("plain.wma", "b.wma");
    CMediaTagAccess().SetArtist(b, "Band");
    CMediaTagAccess().SetTitle(b, "Song");
    const auto bBytes = twtest::ReadBytes(b);
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        SelectAll(dlg);
        twtest::Click(dlg, IDC_RENAME_FILES);
        ASSERT_EQ(Names(), (Strings{"Band - Song.wma", "The Quiet Pier - Harbour Lights.wma"}));
        // Another program puts a file under a's old name.
        const std::string intruder = tree.Write("a.wma", "someone else's");

        CtrlZ(dlg);
        EXPECT_EQ(Names(), (Strings{"The Quiet Pier - Harbour Lights.wma", "a.wma", "b.wma"}));
        EXPECT_EQ(twtest::ReadBytes(b), bBytes);
        const std::string intruderText = "someone else's";
        EXPECT_EQ(twtest::ReadBytes(intruder),
                  twtest::Bytes(intruderText.begin(), intruderText.end()));
        const int row = dlg.m_listFiles.FindItemExact(-1, "b.wma");
        ASSERT_NE(row, -1);
        EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColFilePath), b);
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_EQ(boxes.records[0].text.rfind(
                      "Could not undo the changes to 1 file:\n\n" +
                          tree.PathOf("The Quiet Pier - Harbour Lights.wma") + ": ",
                      0),
                  0u)
            << boxes.records[0].text;
    });
}

// Clean Filenames undone: the names and the read-only state come back.
TEST_F(UndoTest, CleanFilenamesIsUndone) {
    const std::string a = tree.Copy("plain.wma", "my_SONG_one.wma");
    const std::string b = tree.Copy("plain.wma", "OTHER%20song.wma");
    ASSERT_EQ(::chmod(b.c_str(), 0444), 0);
    Run([&](CTagEditorDlg& dlg) {
        SelectAll(dlg);
        twtest::Click(dlg, IDC_CLEAN_FILENAMES);
        ASSERT_NE(Names(), (Strings{"OTHER%20song.wma", "my_SONG_one.wma"}));
        CtrlZ(dlg);
        EXPECT_EQ(Names(), (Strings{"OTHER%20song.wma", "my_SONG_one.wma"}));
        Strings shown = twtest::Column(dlg.m_listFiles, kColFilePath);
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, (Strings{b, a}));
        struct stat st {};
        ASSERT_EQ(::stat(b.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0444u);
        EXPECT_TRUE(boxes.records.empty());
    });
}

// Remove Tags asks first; No changes nothing, Yes removes the window's attributes and nothing
// else, and Undo brings them back exactly.
TEST_F(UndoTest, RemoveTagsAsksRemovesTheEditedAttributesAndIsUndone) {
    const Strings paths = {tree.Copy("typed.wma", "a.wma"),
                           tree.Copy("mutagen-tagged.wma", "b.wma"),
                           tree.Copy("track-both.wma", "c.wma")};
    const auto before = Listings(paths);
    const std::string stamp = StatOf(paths[0]);
    Run([&](CTagEditorDlg& dlg) {
        const Strings cells = TagCells(dlg.m_listFiles);
        SelectAll(dlg);
        Answer(ui::IDNO);
        twtest::Click(dlg, IDC_REMOVE_TAGS);
        EXPECT_EQ(Questions(), (Strings{"Remove the tags of 3 files?"}));
        EXPECT_EQ(StatOf(paths[0]), stamp);
        EXPECT_EQ(Listings(paths), before);

        Answer(ui::IDYES);
        twtest::Click(dlg, IDC_REMOVE_TAGS);
        ASSERT_TRUE(boxes.records.empty()) << boxes.records.front().text;
        for (const std::string& path : paths) {
            const std::string listing = Listing(path);
            for (const char* name : {"Title", "Author", "WM/AlbumTitle", "WM/Year", "Description",
                                     "WM/Track", "WM/TrackNumber", "WM/Genre"})
                EXPECT_EQ(CMediaTagAccess().GetAttributeText(path, name), "") << path << name;
            EXPECT_NE(listing, before.at(path));
        }
        // The other attributes stay: typed.wma's own test attributes are still there.
        EXPECT_NE(Listing(paths[0]).find("Test/"), std::string::npos);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle), "");

        CtrlZ(dlg);
        EXPECT_EQ(Listings(paths), before);
        EXPECT_EQ(TagCells(dlg.m_listFiles), cells);
    });
}

TEST_F(UndoTest, RemoveTagsWithoutASelectionSaysSo) {
    tree.Copy("typed.wma", "a.wma");
    Run([&](CTagEditorDlg& dlg) {
        Answer(ui::IDYES);
        twtest::Click(dlg, IDC_REMOVE_TAGS);
        EXPECT_TRUE(boxes.questions.empty());
        EXPECT_EQ(Texts(), (Strings{"No items were selected!\n"}));
    });
}

// A file that another program changed after the command is named and left as that program
// left it; the others are put back.
TEST_F(UndoTest, AFileChangedSinceIsNamedAndLeft) {
    const Strings paths = {tree.Copy("typed.wma", "a.wma"),
                           tree.Copy("mutagen-tagged.wma", "b.wma"),
                           tree.Copy("plain.wma", "c.wma")};
    const auto before = Listings(paths);
    Run([&](CTagEditorDlg& dlg) {
        SelectAll(dlg);
        FillFields(dlg);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        int status = -1;
        twtest::Run(twtest::ShellQuote(TW_TAG_TOOL) + " set " + twtest::ShellQuote(paths[1]) +
                        " Title Elsewhere",
                    &status);
        ASSERT_EQ(status, 0);
        const std::string changed = Listing(paths[1]);

        CtrlZ(dlg);
        EXPECT_EQ(Listing(paths[0]), before.at(paths[0]));
        EXPECT_EQ(Listing(paths[2]), before.at(paths[2]));
        EXPECT_EQ(Listing(paths[1]), changed);
        EXPECT_EQ(Texts(), (Strings{"Could not undo the changes to 1 file:\n\n" + paths[1] +
                                    ": changed since by another program\n"}));
    });
}

// A command that failed on some files: the files it wrote are put back, the ones it could not
// write are not touched by the undo.
TEST_F(UndoTest, AfterAPartlyFailedCommandTheWrittenFilesArePutBack) {
    const Strings paths = {tree.Copy("typed.wma", "a.wma"), tree.Copy("signed.wma", "b.wma"),
                           tree.Copy("mutagen-tagged.wma", "c.wma")};
    const auto before = Listings(paths);
    Run([&](CTagEditorDlg& dlg) {
        SelectAll(dlg);
        FillFields(dlg);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_EQ(boxes.records.size(), 1u);
        EXPECT_NE(boxes.records[0].text.find(paths[1]), std::string::npos);
        const std::string failedStamp = StatOf(paths[1]);

        CtrlZ(dlg);
        EXPECT_EQ(Listings(paths), before);
        EXPECT_EQ(StatOf(paths[1]), failedStamp);
        EXPECT_EQ(boxes.records.size(), 1u) << boxes.records.back().text;
    });
}

// An MP3 file among the files of Write Tags is written as the others, and Undo puts it back byte
// for byte beside the WMA file.
TEST_F(UndoTest, AnMp3FileIsWrittenAndRestoredExactly) {
    const std::string wma = tree.Copy("mutagen-tagged.wma", "a.wma");
    const std::string mp3 = tree.Copy("v24.mp3", "b.mp3");
    const std::string before = Listing(wma);
    const auto original = twtest::ReadBytes(mp3);
    Run([&](CTagEditorDlg& dlg) {
        SelectAll(dlg);
        FillFields(dlg);
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_TRUE(boxes.records.empty()) << boxes.records.front().text;
        ASSERT_EQ(CMediaTagAccess().GetTitle(mp3), "New Title");

        CtrlZ(dlg);
        EXPECT_EQ(Listing(wma), before);
        EXPECT_EQ(twtest::ReadBytes(mp3), original);
        EXPECT_TRUE(Texts().empty());
    });
}

// Rows that name one file (its own path, a symbolic link, a hard link) all show what Undo put
// back, whichever of them the merged entry names.
TEST_F(UndoTest, UndoRefreshesEveryRowOfTheFile) {
    const std::string file = tree.Copy("mutagen-tagged.wma", "a.wma");
    const std::string title = CMediaTagAccess().GetTitle(file);
    ASSERT_EQ(::link(file.c_str(), tree.PathOf("hard.wma").c_str()), 0);
    tree.Link("soft.wma", file);
    Run([&](CTagEditorDlg& dlg) {
        ASSERT_EQ(dlg.m_listFiles.GetItemCount(), 3);
        SelectAll(dlg);
        dlg.m_editTitle.SetWindowText("New Title");
        twtest::Click(dlg, IDC_WRITE_TAGS);
        ASSERT_TRUE(boxes.records.empty()) << boxes.records.front().text;
        EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColTitle),
                  (Strings{"New Title", "New Title", "New Title"}));
        CtrlZ(dlg);
        EXPECT_TRUE(boxes.records.empty()) << boxes.records.front().text;
        EXPECT_EQ(CMediaTagAccess().GetTitle(file), title);
        EXPECT_EQ(twtest::Column(dlg.m_listFiles, kColTitle), (Strings{title, title, title}));
    });
}

// Another program that writes as careful writers do, under the lock of the file: it holds the
// lock from the start; once the command has begun on the file (and, a moment later, read it), it
// puts other bytes in the file in place; then it lets go of the lock, at once or when told.
class LockingWriter {
public:
    LockingWriter(const std::string& path, twtest::Bytes bytes, bool releaseAfterChange)
        : bytes_(std::move(bytes)), releaseAfterChange_(releaseAfterChange) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        locked_ = fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
        thread_ = std::thread([this] { Work(); });
    }
    ~LockingWriter() {
        Release();
        thread_.join();
        ::close(fd_);
    }
    bool locked() const { return locked_; }
    // The command has begun on the file.
    void Begin() { Tell(begun_); }
    void Release() { Tell(released_); }

private:
    void Tell(bool& what) {
        {
            const std::lock_guard lock(mutex_);
            what = true;
        }
        changed_.notify_all();
    }
    void Work() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return begun_ || released_; });
        if (begun_) {
            // The command reads the file before it waits for the lock.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ASSERT_EQ(::pwrite(fd_, bytes_.data(), bytes_.size(), 0),
                      static_cast<ssize_t>(bytes_.size()));
            ASSERT_EQ(::ftruncate(fd_, static_cast<off_t>(bytes_.size())), 0);
        }
        if (!releaseAfterChange_)
            changed_.wait(lock, [this] { return released_; });
        struct flock unlock {};
        unlock.l_type = F_UNLCK;
        unlock.l_whence = SEEK_SET;
        ::fcntl(fd_, F_OFD_SETLK, &unlock);
    }

    twtest::Bytes bytes_;
    bool releaseAfterChange_;
    int fd_ = -1;
    bool locked_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool begun_ = false, released_ = false;
    std::thread thread_;
};

// The window that tells a test when a command begins on a file.
class WatchedDlg : public CTagEditorDlg {
public:
    using CTagEditorDlg::CTagEditorDlg;
    std::function<void()> onJobStart;

protected:
    void OnFileJobStart(const std::string&) override {
        if (onJobStart)
            onJobStart();
    }
};

// Write Tags with only Title ticked (or Remove Tags), while another program holds the file's lock
// and changes its Artist meanwhile. Held through the command's wait, the write fails (in use): the
// command changed nothing, so there is nothing to undo. Let go during the wait, the command writes
// its Title over the other program's change: Undo would take back that change with the file's old
// tags, so it names the file and leaves it. Either way the other program's Artist stays.
TEST_F(UndoTest, AnotherProgramsChangeDuringTheWriteIsNeverUndone) {
    const struct {
        const char* fixture;
        const char* name;
        bool heldThrough;
        int command;
    } cases[] = {
        {"mutagen-tagged.wma", "held.wma", true, IDC_WRITE_TAGS},
        {"v24.mp3", "held.mp3", true, IDC_WRITE_TAGS},
        {"mutagen-tagged.wma", "released.wma", false, IDC_WRITE_TAGS},
        {"v24.mp3", "released.mp3", false, IDC_WRITE_TAGS},
        // Remove Tags fails the same way; it keeps nothing to undo either.
        {"mutagen-tagged.wma", "removed.wma", true, IDC_REMOVE_TAGS},
        {"v24.mp3", "removed.mp3", true, IDC_REMOVE_TAGS},
    };
    Answer(ui::IDYES);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        twtest::ScratchDir side;
        const std::string path = tree.Copy(c.fixture, c.name);
        const std::string other = side.Copy(c.fixture, c.name);
        CMediaTagAccess().SetArtist(other, "Other Program");
        const twtest::Bytes otherBytes = twtest::ReadBytes(other);
        const std::string titleBefore = CMediaTagAccess().GetTitle(path);
        boxes.records.clear();

        WatchedDlg dlg(tree.Path());
        twtest::RunModal(dlg, [&](ui::Dialog&) {
            const int row = dlg.m_listFiles.FindItemExact(-1, c.name);
            ASSERT_NE(row, -1);
            twtest::ClickRow(dlg, IDC_FILE_LIST, row);
            for (int id : {IDC_CHECK_ARTIST, IDC_CHECK_ALBUM, IDC_CHECK_YEAR, IDC_CHECK_GENRE,
                           IDC_CHECK_COMMENT, IDC_CHECK_TRACK})
                twtest::Click(dlg, id);
            dlg.m_editTitle.SetWindowText("Our Title");
            {
                LockingWriter writer(path, otherBytes, !c.heldThrough);
                ASSERT_TRUE(writer.locked());
                dlg.onJobStart = [&] { writer.Begin(); };
                twtest::Click(dlg, c.command);
                dlg.onJobStart = nullptr;
            }
            EXPECT_EQ(CMediaTagAccess().GetArtist(path), "Other Program");
            const twtest::Bytes written = twtest::ReadBytes(path);
            if (c.heldThrough) {
                ASSERT_EQ(Texts().size(), 1u);
                EXPECT_NE(Texts()[0].find(path), std::string::npos) << Texts()[0];
                EXPECT_EQ(CMediaTagAccess().GetTitle(path), titleBefore);
                EXPECT_EQ(written, otherBytes);
            } else {
                ASSERT_TRUE(Texts().empty()) << Texts()[0];
                EXPECT_EQ(CMediaTagAccess().GetTitle(path), "Our Title");
            }
            boxes.records.clear();
            CtrlZ(dlg);
            EXPECT_EQ(twtest::ReadBytes(path), written);
            if (c.heldThrough) {
                EXPECT_TRUE(Texts().empty());
                EXPECT_EQ(dlg.m_staticStatus.GetWindowText(), "Status: Nothing to undo.");
            } else {
                EXPECT_EQ(Texts(), (Strings{"Could not undo the changes to 1 file:\n\n" + path +
                                            ": " + kUndoInterleavedReason + "\n"}));
            }
            dlg.EndDialog(ui::IDCANCEL);
        });
    }
}

} // namespace

namespace {

// Once the table dialog (Undo History, a preview) shows: its rows' texts into shown, the row
// chosen selected, then the button of that text pressed.
class TableDialogAnswer {
public:
    TableDialogAnswer(int row, const char* button, std::vector<Strings>* shown) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this, row, button, shown] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* table = modal ? modal->findChild<QTableView*>() : nullptr;
            if (!table || !modal->isVisible())
                return;
            timer_.stop();
            const QAbstractItemModel* model = table->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                Strings cells;
                for (int c = 0; c < model->columnCount(); ++c)
                    cells.push_back(model->index(r, c).data().toString().toStdString());
                shown->push_back(cells);
            }
            table->selectRow(row);
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->text() == QLatin1String(button))
                    b->click();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// The history in the window: the menu names the steps and greys Redo until something is undone;
// Undo History, with its third row chosen, undoes the three newest steps after a question that
// counts them, and the files are as after the first step.
TEST_F(UndoTest, TheHistoryDialogUndoesThreeStepsAtOnce) {
    const Strings paths = {tree.Copy("plain.wma", "a.wma"), tree.Copy("v24.mp3", "b.mp3")};
    std::vector<std::map<std::string, std::string>> states{Listings(paths)};
    Run([&](CTagEditorDlg& dlg) {
        SelectAll(dlg);
        for (const char* album : {"One", "Two", "Three", "Four"}) {
            dlg.m_editAlbum.SetWindowText(album);
            boxes.yesNoCancelAnswer = ui::IDYES;
            twtest::Click(dlg, IDC_WRITE_TAGS);
            states.push_back(Listings(paths));
        }
        twtest::PopupMenuRecorder menus;
        twtest::ClickRow(dlg, IDC_FILE_LIST, 0, Qt::RightButton);
        ASSERT_EQ(menus.calls.size(), 1u);
        const auto& texts = menus.calls.back().texts;
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Undo Write Tags (2 files)"), texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Redo"), texts.end());
        ui::SetPopupMenuRecorder({});

        // The dialog: its third row (the second step) chosen, then Undo.
        std::vector<Strings> rowsShown;
        TableDialogAnswer answer(2, "&Undo", &rowsShown);
        Answer(ui::IDYES);
        dlg.PostCommand(ID_FILE_UNDO_HISTORY);
        twtest::DeliverPostedEvents();
        ASSERT_TRUE(twtest::WaitFor([&] { return !boxes.questions.empty(); }));
        ASSERT_EQ(rowsShown.size(), 4u);
        for (const Strings& row : rowsShown)
            EXPECT_EQ(row[0], "Write Tags");
        EXPECT_EQ(Questions(),
                  Strings{"Undo the last 3 steps, back to and with Write Tags (2 files)?"});
        EXPECT_EQ(Listings(paths), states[1]);
        EXPECT_EQ(dlg.m_listFiles.GetItemText(0, kColAlbum), "One");
        // Redo brings the second step back.
        dlg.PostCommand(ID_FILE_REDO);
        twtest::DeliverPostedEvents();
        EXPECT_EQ(Listings(paths), states[2]);
    });
}

} // namespace

namespace {

// Preview Rename in the window: the table's rows, then Apply; the files are then named as the
// table said, and a file already of the new name stops the pass where the table said.
TEST_F(UndoTest, PreviewRenameShowsWhatApplyThenDoes) {
    const Strings paths = {tree.Copy("plain.wma", "a.wma"), tree.Copy("plain.wma", "b.wma"),
                           tree.Copy("plain.wma", "c.wma")};
    CMediaTagAccess tags;
    tags.SetTitle(paths[0], "First");
    tags.SetTitle(paths[1], "Taken");
    tags.SetTitle(paths[2], "Third");
    tree.Copy("plain.wma", "Taken.wma");
    Run([&](CTagEditorDlg& dlg) {
        twtest::Click(dlg, IDC_CUSTOM_FORMAT);
        dlg.m_lstFormatTokens = {"<Title>"};
        for (int row = 0; row < dlg.m_listFiles.GetItemCount(); ++row)
            dlg.m_listFiles.SetItemState(
                row,
                dlg.m_listFiles.GetItemText(row, kColFileName) == "Taken.wma" ? 0
                                                                              : ui::LVIS_SELECTED,
                ui::LVIS_SELECTED);
        std::vector<Strings> shown;
        TableDialogAnswer apply(0, "&Apply", &shown);
        dlg.PostCommand(ID_FILE_PREVIEW_RENAME);
        twtest::DeliverPostedEvents();
        ASSERT_TRUE(twtest::WaitFor([&] { return !shown.empty(); }));
        twtest::DeliverPostedEvents();
        const std::vector<Strings> expected = {{"a.wma", "First.wma", ""},
                                               {"b.wma", "", kPreviewRefused},
                                               {"c.wma", "", kPreviewNotReached}};
        EXPECT_EQ(shown, expected);
    });
    EXPECT_EQ(Names(), (Strings{"First.wma", "Taken.wma", "b.wma", "c.wma"}));
}

} // namespace
