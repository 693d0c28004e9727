#include "filelist/folder_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/safe_write.h"
#include "platform/jobs/thread_pool.h"
#include "support/scratch_dir.h"

namespace {

using twtest::ScratchDir;

// One step as the window sees it, with the folder the scan names at that moment.
struct Step {
    std::string what; // "entry", "row PATH", "level end"
    std::string folder;
    bool operator==(const Step&) const = default;
};

void PrintTo(const Step& s, std::ostream* os) {
    *os << s.what << " [" << s.folder << "]";
}

// The read pass as one recursive function per level, reading each row's nine values on the
// spot: the order and the cancellation the scanner must reproduce.
struct Reference {
    std::string folder;
    bool recurse = false;
    int cancelAtEntry = -1; // the pump of this entry (counted from 1) asks to stop
    int entries = 0;
    bool cancel = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> path;
    std::vector<Step> steps;
    std::vector<ScanRow> rows;

    void ReadFolder() {
        std::uint64_t device = 0, inode = 0;
        bool pushed = false;
        if (fs::GetFileId(folder, device, inode)) {
            for (const auto& id : path)
                if (id.first == device && id.second == inode)
                    return;
            path.emplace_back(device, inode);
            pushed = true;
        }
        fs::DirectorySearch search;
        bool more = search.FindFile(folder + "/*.*");
        if (!more) {
            if (pushed)
                path.pop_back();
            return;
        }
        while (more) {
            more = search.FindNextFile();
            steps.push_back({"entry", folder});
            if (++entries == cancelAtEntry)
                cancel = true;
            if (cancel)
                break;
            if (search.IsDots())
                continue;
            const bool isFolder = search.IsDirectory();
            std::string file = search.GetFilePath();
            if (!isFolder && IsListedFile(file) && search.IsRegularFile()) {
                ScanRow row{file, {}};
                for (int i = 0; i < kTagFieldCount; ++i)
                    row.tags.texts[static_cast<std::size_t>(i)] =
                        (CMediaTagAccess().*kTagFields[i].getter)(file);
                steps.push_back({"row " + file, folder});
                rows.push_back(std::move(row));
            } else if (isFolder && recurse) {
                folder = file;
                ReadFolder();
            }
        }
        if (pushed)
            path.pop_back();
        steps.push_back({"level end", folder});
    }
};

struct PassRecord {
    std::vector<Step> steps;
    std::vector<ScanRow> rows;
    std::int32_t filesRead = 0;
};

// The scanner's read pass, consumed as the window consumes it. cancelAtEntry: the pump of that
// entry cancels (through RequestCancel, or by setting the flag as OnCancel may).
PassRecord Scan(CFolderScanner& scanner, const std::string& folder, bool recurse,
                int cancelAtEntry = -1, bool viaRequest = true) {
    PassRecord run;
    scanner.m_strFolder = folder;
    scanner.m_bRecurse = recurse;
    scanner.m_nFilesRead = 0;
    scanner.m_bCancelScan = 0;
    scanner.BeginReadPass();
    int entries = 0;
    ScanRow row;
    for (;;) {
        const ScanStep step = scanner.NextStep(&row);
        if (step == ScanStep::Done)
            break;
        if (step == ScanStep::Entry) {
            run.steps.push_back({"entry", scanner.m_strFolder});
            if (++entries == cancelAtEntry) {
                if (viaRequest)
                    scanner.RequestCancel();
                else
                    scanner.m_bCancelScan = 1;
            }
        } else if (step == ScanStep::Row) {
            run.steps.push_back({"row " + row.path, scanner.m_strFolder});
            run.rows.push_back(row);
        } else {
            run.steps.push_back({"level end", scanner.m_strFolder});
        }
    }
    run.filesRead = scanner.m_nFilesRead;
    EXPECT_TRUE(scanner.m_arrScanPath.empty());
    return run;
}

Reference ReferenceScan(const std::string& folder, bool recurse, int cancelAtEntry = -1) {
    Reference ref;
    ref.folder = folder;
    ref.recurse = recurse;
    ref.cancelAtEntry = cancelAtEntry;
    ref.ReadFolder();
    return ref;
}

void ExpectSameRows(const std::vector<ScanRow>& a, const std::vector<ScanRow>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].path, b[i].path);
        EXPECT_EQ(a[i].tags.texts, b[i].tags.texts) << a[i].path;
    }
}

// A folder with what a scan meets: matching and other names, subfolders, a folder named like a
// media file, links to files, folders and nothing, a loop back to the top, a FIFO.
void MakeMixedTree(const ScratchDir& dir) {
    dir.Copy("mutagen-tagged.wma", "top/Song.WMA");
    dir.Copy("not-asf.wma", "top/a.Mp3");
    dir.Write("top/list.asx", "<asx/>");
    dir.Write("top/clip.wmv");
    dir.Write("top/notes.mp3.txt");
    dir.Write("top/wma");
    dir.Copy("typed.wma", "top/sub/x.wma/inner.wma");
    dir.Copy("plain.wma", "top/sub/deeper/d.wma");
    dir.Folder("top/sub/empty");
    for (int i = 0; i < 30; ++i)
        dir.Copy(i % 2 ? "ffmpeg-tagged.wma" : "duration-208s.wma",
                 "top/many/file" + std::to_string(i) + ".wma");
    dir.Link("top/link.wma", dir.PathOf("top/Song.WMA"));
    dir.Link("top/dangling.wma", dir.PathOf("top/missing.wma"));
    dir.Link("top/loop", dir.PathOf("top"));
    dir.Link("top/sub/up", dir.PathOf("top/sub"));
    dir.Link("top/elsewhere", dir.PathOf("other"));
    dir.Copy("broadcast.wma", "other/o.wma");
    ::mkfifo(dir.PathOf("top/fifo.wma").c_str(), 0644);
}

TEST(FolderScanner, HandsOverTheStepsOfTheRecursiveReadPassInItsOrder) {
    ScratchDir dir;
    MakeMixedTree(dir);
    const std::string top = dir.PathOf("top");
    for (const bool recurse : {false, true}) {
        const Reference ref = ReferenceScan(top, recurse);
        ASSERT_EQ(ref.rows.size(), recurse ? 37u : 4u);
        for (const unsigned threads : {1u, 4u}) {
            for (const std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{256}}) {
                SCOPED_TRACE(testing::Message() << "recurse " << recurse << ", threads " << threads
                                                << ", window " << window);
                CFolderScanner scanner(threads, window);
                const PassRecord run = Scan(scanner, top, recurse);
                EXPECT_EQ(run.steps, ref.steps);
                ExpectSameRows(run.rows, ref.rows);
                EXPECT_EQ(run.filesRead, static_cast<std::int32_t>(ref.rows.size()));
            }
        }
    }
}

TEST(FolderScanner, CancelEndsEveryOpenLevelAsTheRecursionDid) {
    ScratchDir dir;
    MakeMixedTree(dir);
    const std::string top = dir.PathOf("top");
    const std::vector<Step> whole = ReferenceScan(top, true).steps;
    const int total = static_cast<int>(
        std::count_if(whole.begin(), whole.end(), [](const Step& s) { return s.what == "entry"; }));
    for (int at = 1; at <= total; ++at) {
        const Reference ref = ReferenceScan(top, true, at);
        for (const bool viaRequest : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << "cancel at entry " << at << ", request " << viaRequest);
            CFolderScanner scanner(3, 4);
            const PassRecord run = Scan(scanner, top, true, at, viaRequest);
            EXPECT_EQ(run.steps, ref.steps);
            ExpectSameRows(run.rows, ref.rows);
        }
    }
}

TEST(FolderScanner, AFolderThatGivesNothingHandsOverNothing) {
    ScratchDir dir;
    for (const std::string& folder : {dir.PathOf("missing"), dir.Write("file.wma")}) {
        CFolderScanner scanner(2);
        const PassRecord run = Scan(scanner, folder, true);
        EXPECT_TRUE(run.steps.empty()) << folder;
    }
    // An empty folder: its "." and ".." and its end.
    CFolderScanner scanner(2);
    const PassRecord run = Scan(scanner, dir.Folder("empty"), true);
    EXPECT_EQ(run.steps, ReferenceScan(dir.PathOf("empty"), true).steps);
    EXPECT_EQ(run.steps.size(), 3u);
}

TEST(FolderScanner, CountPassCountsWhatTheReadPassListsAndEndsEveryLevel) {
    ScratchDir dir;
    MakeMixedTree(dir);
    for (const bool recurse : {false, true}) {
        CFolderScanner scanner(2);
        scanner.m_strFolder = dir.PathOf("top");
        scanner.m_bRecurse = recurse;
        std::vector<std::string> levelEnds;
        scanner.CountMatchingFiles([&] { levelEnds.push_back(scanner.m_strFolder); });
        const Reference ref = ReferenceScan(dir.PathOf("top"), recurse);
        EXPECT_EQ(scanner.m_nFileCount, static_cast<std::int32_t>(ref.rows.size()));
        std::vector<std::string> refEnds;
        for (const Step& s : ref.steps)
            if (s.what == "level end")
                refEnds.push_back(s.folder);
        EXPECT_EQ(levelEnds, refEnds);
        EXPECT_TRUE(scanner.m_arrScanPath.empty());
    }
}

// Files that change in the middle of a pass (a command run from the window's pump): every row
// handed over afterwards shows them as they are then, also the rows read ahead before the change.
TEST(FolderScanner, RowsReadBeforeAChangeAreReadAgain) {
    ScratchDir dir;
    for (int i = 0; i < 200; ++i)
        dir.Write("f" + std::to_string(i) + ".wma", "x");
    std::atomic<int> version{0};
    std::atomic<int> reads{0};
    CFolderScanner scanner(4, 64);
    scanner.SetRowReader([&](const std::string&, TagRow* row) {
        row->texts[0] = std::to_string(version.load());
        ++reads;
    });
    scanner.m_strFolder = dir.Path();
    scanner.BeginReadPass();
    ScanRow row;
    std::vector<std::string> seen;
    for (ScanStep step; (step = scanner.NextStep(&row)) != ScanStep::Done;) {
        if (step != ScanStep::Row)
            continue;
        seen.push_back(row.tags.texts[0]);
        if (seen.size() == 1) {
            // Once the workers have read well ahead, the files change.
            while (reads < 20)
                std::this_thread::yield();
            version = 1;
            scanner.NoteFilesChanged();
        }
    }
    ASSERT_EQ(seen.size(), 200u);
    EXPECT_EQ(seen.front(), "0");
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], "1") << "row " << i;
}

// A large folder: the rows read by many workers are those read by one, in the same order; no
// more rows than the window are held at once; a cancel lets no row through and no read start,
// and no read happens after the pass has ended.
class LargeFolder : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        const char* fixtures[] = {"plain.wma", "mutagen-tagged.wma", "typed.wma", "not-asf.wma",
                                  "ffmpeg-tagged.wma"};
        for (const char* fixture : fixtures)
            dir_->Copy(fixture, "sources/" + std::string(fixture));
        for (int i = 0; i < kFiles; ++i) {
            const std::string source =
                dir_->PathOf("sources/" + std::string(fixtures[i % std::size(fixtures)]));
            const std::string target = dir_->PathOf("big/part" + std::to_string(i % 4) + "/f" +
                                                    std::to_string(i) + ".wma");
            if (i < 4)
                dir_->Folder("big/part" + std::to_string(i));
            ASSERT_EQ(::link(source.c_str(), target.c_str()), 0) << target;
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static constexpr int kFiles = 20000;
    static ScratchDir* dir_;
};

ScratchDir* LargeFolder::dir_ = nullptr;

TEST_F(LargeFolder, ManyWorkersGiveTheListOfOne) {
    CFolderScanner one(1);
    const PassRecord serial = Scan(one, dir_->PathOf("big"), true);
    ASSERT_EQ(serial.rows.size(), static_cast<std::size_t>(kFiles));
    CFolderScanner many(0);
    const PassRecord parallel = Scan(many, dir_->PathOf("big"), true);
    EXPECT_EQ(parallel.steps, serial.steps);
    ExpectSameRows(parallel.rows, serial.rows);
}

TEST_F(LargeFolder, HoldsAtMostTheWindowAndStopsAtACancel) {
    constexpr std::size_t kWindow = 64;
    const unsigned threads = std::max(2u, jobs::DefaultThreadCount());
    CFolderScanner scanner(threads, kWindow);
    std::atomic<long> reads{0};
    std::atomic<long> handed{0};
    std::atomic<long> mostAhead{0};
    std::atomic<bool> cancelled{false};
    std::atomic<long> readsAfterCancel{0};
    std::atomic<bool> ended{false};
    std::atomic<long> readsAfterEnd{0};
    scanner.SetRowReader([&](const std::string& path, TagRow* row) {
        if (ended)
            ++readsAfterEnd;
        if (cancelled)
            ++readsAfterCancel;
        const long ahead = ++reads - handed;
        long seen = mostAhead;
        while (ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead)) {
        }
        ReadTagRow(path, row);
    });
    scanner.m_strFolder = dir_->PathOf("big");
    scanner.m_bRecurse = 1;
    scanner.BeginReadPass();
    ScanRow row;
    long rows = 0, rowsAfterCancel = 0;
    for (;;) {
        const ScanStep step = scanner.NextStep(&row);
        if (step == ScanStep::Done)
            break;
        if (step == ScanStep::Row) {
            ++rows;
            ++handed;
            if (cancelled)
                ++rowsAfterCancel;
        }
        if (step == ScanStep::Entry && rows == kFiles / 3 && !cancelled) {
            cancelled = true;
            scanner.RequestCancel();
        }
    }
    ended = true;
    const long readsAtEnd = reads;
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(rows, kFiles / 3);
    EXPECT_EQ(rowsAfterCancel, 0);
    EXPECT_EQ(scanner.m_nFilesRead, kFiles / 3);
    // A worker may have passed its check just before the cancel; none starts later.
    EXPECT_LE(readsAfterCancel.load(), static_cast<long>(threads));
    EXPECT_LE(mostAhead.load(), static_cast<long>(kWindow));
    EXPECT_LE(readsAtEnd, kFiles / 3 + static_cast<long>(kWindow));
    EXPECT_EQ(readsAfterEnd.load(), 0);
    // The scanner is used again: a new pass reads everything.
    cancelled = false;
    ended = false;
    const PassRecord again = Scan(scanner, dir_->PathOf("big"), true);
    ended = true;
    EXPECT_EQ(again.rows.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(readsAfterEnd.load(), 0);
}

// Sets a file's modification time a minute back, as an abandoned file's would be.
void MakeOld(const std::string& path) {
    struct timespec times[2];
    ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The scan removes what a killed tag write left: a new file of the writers' name form that no
// one holds and that is old enough that no writer is between making and locking it. A held one
// (a live writer's), a fresh one, and every other name, link and folder stay.
TEST(FolderScanner, TheScanRemovesTheLeftoversOfKilledWritesAndNothingElse) {
    ScratchDir dir;
    const std::string leftover = safe_write::TemporaryNameFor(dir.PathOf("a.wma"));
    const std::string name = leftover.substr(leftover.rfind('/') + 1);
    ASSERT_TRUE(safe_write::IsTemporaryName(name)) << name;
    dir.Write(name, "abandoned copy");
    MakeOld(leftover);
    const std::string held = safe_write::TemporaryNameFor(dir.PathOf("b.wma"));
    dir.Write(held.substr(held.rfind('/') + 1), "a live writer's");
    MakeOld(held);
    const int heldFd = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(heldFd, F_OFD_SETLK, &lock), 0);
    const std::string fresh = safe_write::TemporaryNameFor(dir.PathOf("c.wma"));
    dir.Write(fresh.substr(fresh.rfind('/') + 1), "just made");
    // Names like it that the writers never make, a link and a folder of its very form.
    const std::vector<std::string> others = {name + ".bak",
                                             "x" + name,
                                             ".tagwright-0123456789ABCDEF.tmp",
                                             ".tagwright-abc123",
                                             ".tagwright-0123456789abcdef.tmp.wma",
                                             ".tagwright-0123456789abcde.tmp"};
    for (const std::string& other : others) {
        dir.Write(other, "someone else's");
        MakeOld(dir.PathOf(other));
    }
    dir.Write("target", "a link's target");
    dir.Link(".tagwright-00000000000000aa.tmp", dir.PathOf("target"));
    MakeOld(dir.PathOf(".tagwright-00000000000000aa.tmp"));
    dir.Folder(".tagwright-00000000000000bb.tmp");
    std::vector<std::string> kept = dir.Names();
    kept.erase(std::find(kept.begin(), kept.end(), name));
    std::sort(kept.begin(), kept.end());

    CFolderScanner scanner(2);
    scanner.m_strFolder = dir.Path();
    scanner.CountMatchingFiles([] {});
    std::vector<std::string> names = dir.Names();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, kept);
    ::close(heldFd);
}

} // namespace
