// Escape from the keyboard during a command, as the window system delivers it: X key events
// (xdotool) on a virtual display of its own under openbox (run-under-openbox.sh), which reach
// the window's QWindow before its widgets. A tap and a key held for half a second (the display
// repeats a held key after a quarter of a second) stop the command after the files in flight;
// the closing message counts the files not attempted and the window stays. Meanwhile the percent
// text beside the progress bar follows the command.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/tag_editor_dlg.h"
#include "commands/list_columns.h"
#include "platform/ui/qt_bridge.h"
#include "resources/resource.h"
#include "support/files.h"
#include "support/gui_helpers.h"
#include "support/scratch_dir.h"
#include "tags/media_tag_access.h"

extern char** environ;

namespace {

using Strings = std::vector<std::string>;

// The keys, as a shell command; WID stands for the window's X id.
struct Keys {
    const char* name;
    const char* command;
};
const Keys kTap{"a tap", "xdotool key --window WID Escape"};
// During a command: Return first, held off like the window's other input (it would run the
// command again from its button, which has the focus).
const Keys kReturnAndTap{"Return and a tap", "xdotool key --window WID Return Escape"};
// Without a window: the key goes where the keyboard's focus is, as a user's does.
const Keys kHeld{"a key held", "xdotool keydown Escape; sleep 0.5; xdotool keyup Escape"};

// A shell command running beside the test, waited for at the end.
class Sender {
public:
    void Start(const std::string& command) {
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) ==
            0)
            pid_ = pid;
    }
    bool Started() const { return pid_.load() > 0; }
    // Whether it is still running; its exit status once it is not.
    bool Running() {
        const pid_t pid = pid_.load();
        if (pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == 0)
            return true;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    // Lets the window's events through until the command has ended, then a little longer, so
    // that every key it sent has been delivered.
    int Finish() {
        EXPECT_TRUE(twtest::WaitFor([this] { return !Running(); }, 20000));
        twtest::WaitFor([] { return false; }, 300);
        return status_;
    }
    ~Sender() {
        const pid_t pid = pid_.load();
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }

private:
    std::atomic<pid_t> pid_{-1};
    int status_ = -1;
};

// The window whose file jobs send the keys: the job that starts as the number given starts the
// sender. On worker threads (gate) it and every later job wait until the command has taken the
// stop; on the window's thread each later job takes a little while, so that the command is
// still running when the key arrives.
class KeyedDlg : public CTagEditorDlg {
public:
    using CTagEditorDlg::CTagEditorDlg;

    // The next command's job number at sends keys (a shell command); -1: none.
    void PressAt(int at, std::string command) {
        started_ = 0;
        pressAt_ = at;
        keys_ = std::move(command);
    }

    bool gate = false;
    Sender sender;

protected:
    void OnFileJobStart(const std::string&) override {
        const int index = started_.fetch_add(1);
        if (pressAt_ < 0 || index < pressAt_)
            return;
        if (index == pressAt_) {
            // A swallowed key lets the command run on after this, and fails the test.
            deadline_ = Now() + 10000;
            sender.Start(keys_);
        }
        if (!gate) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return;
        }
        while (m_bCancelCommand.load() == 0 && Now() < deadline_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    static long long Now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int pressAt_ = -1;
    std::string keys_;
    std::atomic<int> started_{0};
    std::atomic<long long> deadline_{0};
};

std::string Percent(long long done, long long total) {
    return std::to_string(done * 100 / total) + "%";
}

std::string NotAttempted(int n) {
    return std::to_string(n) + (n == 1 ? " selected file was" : " selected files were") +
           " not attempted: the command was stopped.";
}

// What any write or rename over a file changes: its inode, size and times, to the nanosecond.
struct Stamp {
    explicit Stamp(const std::string& path) : st(twtest::Stat(path)) {}
    bool operator==(const Stamp& o) const {
        return st.st_ino == o.st.st_ino && st.st_size == o.st.st_size &&
               st.st_mtim.tv_sec == o.st.st_mtim.tv_sec &&
               st.st_mtim.tv_nsec == o.st.st_mtim.tv_nsec &&
               st.st_ctim.tv_sec == o.st.st_ctim.tv_sec &&
               st.st_ctim.tv_nsec == o.st.st_ctim.tv_nsec;
    }
    struct stat st;
};

std::string Numbered(const char* pattern, int i) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, i);
    return name;
}

class EscapeKeyTest : public twtest::GuiTest {
protected:
    void SetUp() override {
        if (QApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs X key events: run through run-under-openbox.sh";
    }

    // Runs the window; body runs once it shows and has the keyboard's focus.
    void Run(KeyedDlg& dlg, const std::function<void()>& body) {
        twtest::RunModal(
            dlg,
            [&](ui::Dialog&) {
                QWidget* window = ui::ToQt(dlg);
                ASSERT_TRUE(twtest::WaitFor([&] { return window->isActiveWindow(); }, 10000));
                wid = std::to_string(window->winId());
                body();
                dlg.EndDialog(ui::IDCANCEL);
            },
            60000);
    }
    std::string Command(const Keys& keys) const {
        std::string command = keys.command;
        const std::size_t at = command.find("WID");
        if (at != std::string::npos)
            command.replace(at, 3, wid);
        return command;
    }

    // While the command runs: the bar's position and the percent text beside it, as a user
    // sees them whenever the window's events are let through.
    struct Sample {
        int pos;
        std::string percent;
    };
    // Runs the command that start starts; the keys are sent as its job number pressAt starts.
    // Returns the samples taken while it ran.
    std::vector<Sample> RunCommand(KeyedDlg& dlg, const std::function<void()>& start,
                                   const Keys& keys, int pressAt) {
        dlg.PressAt(pressAt, Command(keys));
        std::vector<Sample> samples;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (dlg.m_bCommandRunning)
                samples.push_back({dlg.m_progress.GetPos(), dlg.m_staticPercent.GetWindowText()});
        });
        timer.start(5);
        start();
        timer.stop();
        dlg.PressAt(-1, {});
        EXPECT_TRUE(dlg.sender.Started());
        return samples;
    }
    static void ExpectPercentFollowsTheBar(const std::vector<Sample>& samples, int total) {
        ASSERT_FALSE(samples.empty());
        for (const Sample& s : samples)
            EXPECT_EQ(s.percent, Percent(s.pos, total)) << "at " << s.pos << " of " << total;
        EXPECT_LT(samples.front().pos, total);
    }

    // After the command: the closing message, the window, and no Escape left over for it.
    void ExpectStoppedAndWindowStays(KeyedDlg& dlg, const std::string& message) {
        EXPECT_EQ(dlg.sender.Finish(), 0) << "xdotool failed";
        std::vector<std::string> texts;
        for (const ui::MessageBoxRecord& r : boxes.records)
            texts.push_back(r.text);
        EXPECT_EQ(texts, Strings{message});
        EXPECT_TRUE(ui::ToQt(dlg)->isVisible());
        EXPECT_EQ(dlg.m_bCommandRunning, 0);
        EXPECT_EQ(dlg.m_bCancelCommand.load(), 0);
        boxes.records.clear();
    }

    std::string wid;
};

// The commands whose files go to worker threads: Write Tags with a Comment that makes every
// header grow (each file is written anew and renamed over), Remove Tags, and the Undo of a Write
// Tags.
TEST_F(EscapeKeyTest, EscapeStopsTheCommandsOnWorkerThreadsAfterTheFilesInFlight) {
    constexpr int kFiles = 800;
    constexpr int kPressAt = 120;
    const std::string title = "Stopped by a key";
    const std::string comment(150, 'c');
    const auto title_of = [](const std::string& path) {
        return CMediaTagAccess().GetAttributeText(path, "Title");
    };
    const auto notPutBack = [](int n) {
        return std::to_string(n) + (n == 1 ? " file was" : " files were") +
               " not put back yet: the undo was stopped. Undo again to put them back.";
    };
    const auto writeTags = [&](KeyedDlg& dlg) {
        dlg.GetDlgItem(IDC_TITLE).SetWindowText(title);
        dlg.GetDlgItem(IDC_COMMENT).SetWindowText(comment);
        twtest::Click(dlg, IDC_WRITE_TAGS);
    };
    const struct {
        const char* name;
        std::function<void(KeyedDlg&)> prepare, start;
        bool inRowOrder; // the jobs start in row order (an undo goes by the record's order)
        std::function<bool(const std::string& path)> done;
        std::function<std::string(int left)> message;
    } commands[] = {
        {"Write Tags", [](KeyedDlg&) {}, writeTags, true,
         [&](const std::string& path) {
             return title_of(path) == title &&
                    CMediaTagAccess().GetAttributeText(path, "Description") == comment;
         },
         NotAttempted},
        {"Remove Tags", [&](KeyedDlg&) { boxes.answer = ui::IDYES; },
         [](KeyedDlg& dlg) { twtest::Click(dlg, IDC_REMOVE_TAGS); }, true,
         [&](const std::string& path) { return title_of(path).empty(); }, NotAttempted},
        {"Undo",
         [&](KeyedDlg& dlg) {
             writeTags(dlg);
             boxes.records.clear();
         },
         [](KeyedDlg& dlg) {
             twtest::PressKey(dlg, IDC_FILE_LIST, Qt::Key_Z, Qt::ControlModifier);
         },
         false,
         [&](const std::string& path) {
             return title_of(path) == "Harbour Lights" &&
                    CMediaTagAccess().GetAttributeText(path, "Description") == "Recorded live";
         },
         notPutBack},
    };
    for (const auto& command : commands) {
        for (const Keys& keys : {kReturnAndTap, kHeld}) {
            SCOPED_TRACE(std::string(command.name) + ", " + keys.name);
            twtest::ScratchDir tree;
            Strings paths;
            for (int i = 0; i < kFiles; ++i)
                paths.push_back(tree.Copy("mutagen-tagged.wma", Numbered("f%05d.wma", i)));
            KeyedDlg dlg(tree.Path());
            Run(dlg, [&] {
                ASSERT_EQ(dlg.m_listFiles.GetItemCount(), kFiles);
                EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), "100%"); // the scan's
                dlg.OnSelectAllItems();
                command.prepare(dlg);
                std::vector<Stamp> before;
                for (const std::string& path : paths)
                    before.emplace_back(path);
                dlg.gate = true;
                const std::vector<Sample> samples = RunCommand(
                    dlg, [&] { command.start(dlg); }, keys, kPressAt);

                // Each file is done whole or not touched, and its row shows which; in row
                // order, the rows done come first.
                int done = 0;
                for (int row = 0; row < kFiles; ++row) {
                    ASSERT_EQ(dlg.m_listFiles.GetItemText(row, kColFilePath), paths[row]);
                    EXPECT_EQ(dlg.m_listFiles.GetItemText(row, kColTitle), title_of(paths[row]));
                    if (command.done(paths[row])) {
                        if (command.inRowOrder) {
                            EXPECT_EQ(row, done) << paths[row];
                        }
                        ++done;
                    } else {
                        EXPECT_TRUE(Stamp(paths[row]) == before[row]) << paths[row];
                    }
                }
                EXPECT_GT(done, kPressAt);
                EXPECT_LT(done, kFiles);
                ExpectPercentFollowsTheBar(samples, kFiles);
                EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), Percent(done, kFiles));
                ExpectStoppedAndWindowStays(dlg, command.message(kFiles - done));
            });
        }
    }
}

// Clean Filenames renames one file after another on the window's thread.
TEST_F(EscapeKeyTest, EscapeStopsCleanFilenamesBeforeTheNextFile) {
    constexpr int kFiles = 3000;
    constexpr int kPressAt = 400;
    for (const Keys& keys : {kReturnAndTap, kHeld}) {
        SCOPED_TRACE(keys.name);
        twtest::ScratchDir tree;
        Strings names;
        for (int i = 0; i < kFiles; ++i) {
            names.push_back(Numbered("my_song_%05d.wma", i));
            tree.Write(names.back());
        }
        KeyedDlg dlg(tree.Path());
        Run(dlg, [&] {
            ASSERT_EQ(dlg.m_listFiles.GetItemCount(), kFiles);
            dlg.OnSelectAllItems();
            const std::vector<Sample> samples = RunCommand(
                dlg, [&] { twtest::Click(dlg, IDC_CLEAN_FILENAMES); }, keys, kPressAt);

            // In row order: the rows before the stop are renamed, the others keep their names.
            int cleaned = 0;
            while (cleaned < kFiles && !twtest::Exists(tree.PathOf(names[cleaned])))
                ++cleaned;
            EXPECT_GT(cleaned, kPressAt);
            ASSERT_LT(cleaned, kFiles);
            for (int row = cleaned; row < kFiles; ++row)
                EXPECT_TRUE(twtest::Exists(tree.PathOf(names[row]))) << names[row];
            EXPECT_EQ(tree.Names().size(), static_cast<std::size_t>(kFiles));
            EXPECT_EQ(dlg.m_listFiles.GetItemText(cleaned, kColFileName), names[cleaned]);
            EXPECT_NE(dlg.m_listFiles.GetItemText(cleaned - 1, kColFileName), names[cleaned - 1]);
            ExpectPercentFollowsTheBar(samples, kFiles);
            EXPECT_EQ(dlg.m_staticPercent.GetWindowText(), Percent(cleaned, kFiles));
            ExpectStoppedAndWindowStays(dlg, NotAttempted(kFiles - cleaned));
        });
    }
}

// The pump itself: a key press from the window system reaches the window's QWindow and then its
// widgets as the same event, and a held key repeats; each press is taken once, whether the
// window's input is held (a command) or delivered (a scan, whose window then gets the Escape as
// its cancel command too).
TEST_F(EscapeKeyTest, ThePumpTakesEachKeyPressOnce) {
    struct Case {
        ui::PumpInput input;
        Keys keys;
        int cancels; // Escapes that reached the window
    };
    for (const Case& c :
         {Case{ui::PumpInput::HoldExceptEscape, kTap, 0},
          Case{ui::PumpInput::HoldExceptEscape, kHeld, 0}, Case{ui::PumpInput::Deliver, kTap, 1},
          Case{ui::PumpInput::Deliver, kHeld, 1}}) {
        SCOPED_TRACE(std::string(c.keys.name) +
                     (c.input == ui::PumpInput::Deliver ? ", delivered" : ", held off"));
        twtest::ScratchDir tree;
        KeyedDlg dlg(tree.Path());
        Run(dlg, [&] {
            // The window's cancel command stops a command, so that it does not close.
            int cancels = 0;
            dlg.m_bCommandRunning = 1;
            dlg.m_onStopCommand = [&] { ++cancels; };
            int escapes = 0;
            dlg.sender.Start(Command(c.keys));
            const auto pump = [&] {
                ui::PumpPendingEvents(
                    dlg, [&] { ++escapes; }, c.input);
            };
            const auto pumpUntil = [&](const std::function<bool()>& done, int ms) {
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
                while (!done() && std::chrono::steady_clock::now() < end) {
                    pump();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            };
            pumpUntil([&] { return !dlg.sender.Running() && escapes > 0; }, 10000);
            // The key's last events, or repeats taken as presses, may still be on their way.
            pumpUntil([] { return false; }, 300);
            EXPECT_EQ(escapes, 1);
            EXPECT_EQ(cancels, c.cancels);
            dlg.m_onStopCommand = nullptr;
            dlg.m_bCommandRunning = 0;
        });
    }
}

} // namespace
