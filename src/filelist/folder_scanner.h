// The folder scan without the window: the walk of both passes, and rows read ahead by worker
// threads and handed to the calling thread in the walk's order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "filelist/folder_path.h" // IsListedFile, which the walk applies
#include "tags/row_reader.h"

namespace jobs {
class ThreadPool;
}

// A row of the read pass: the file's full path and its values.
struct ScanRow {
    std::string path;
    TagRow tags;
};

// What the read pass hands over next. The window handles them as its recursive read pass did:
//   Entry    the search moved to its next directory entry: let the events through
//            (PumpPendingMessages). At the next call, unless m_bCancelScan is then set, the
//            entry is handled: a matching file gives Row, a folder is entered (m_strFolder).
//   Row      a matching file's row, to add to the list; m_nFilesRead already counts it.
//   LevelEnd a searched folder has no further entry: "Status: %d Files".
//   Done     the pass is over and no worker touches a file any more.
enum class ScanStep { Entry, Row, LevelEnd, Done };

class CFolderScanner {
public:
    // Reads one row; called on worker threads, several at once.
    using RowReadFunction = std::function<void(const std::string& path, TagRow* row)>;

    // Rows read ahead of the one handed over, at most.
    static constexpr std::size_t kDefaultWindow = 256;

    // threads: the workers of a read pass (0: jobs::DefaultThreadCount()). window: directory
    // entries walked ahead of the consumer, and so rows held at once, at most (at least 1).
    explicit CFolderScanner(unsigned threads = 0, std::size_t window = kDefaultWindow);
    // Ends a read pass still running: its workers are stopped and joined.
    ~CFolderScanner();
    CFolderScanner(const CFolderScanner&) = delete;
    CFolderScanner& operator=(const CFolderScanner&) = delete;

    // Replaces ReadTagRow (tests count or delay reads with it). Not during a read pass.
    void SetRowReader(RowReadFunction read);

    // The count pass over m_strFolder, and its subfolders when m_bRecurse is set: adds the
    // matching files to m_nFileCount. Each folder entered becomes m_strFolder (not set back).
    // levelEnd runs at the end of every folder level that was searched, innermost first.
    void CountMatchingFiles(const std::function<void()>& levelEnd);

    // The read pass over m_strFolder: BeginReadPass, then NextStep until it returns Done. Every
    // call is made on one thread (the window's); NextStep blocks only until the row it hands over
    // has been read. row receives the row of a Row step. A folder entered becomes m_strFolder when
    // its entry is handled, as in the count pass.
    void BeginReadPass();
    ScanStep NextStep(ScanRow* row);

    // Sets m_bCancelScan and stops the workers: no read starts after this call. The pass then
    // ends as a cancelled one does (see NextStep).
    void RequestCancel();

    // Files may have changed (a command ran in the middle of the pass, on the window's thread,
    // while the workers read ahead): a row whose read began before the last call is read again
    // when it is handed over, so the list shows the files as they are then. Called when such a
    // command starts and when it ends.
    void NoteFilesChanged() { changes_.fetch_add(1, std::memory_order_acq_rel); }

    // The scan's state, as the window's scan sequence sets and reads it.
    std::string m_strFolder;
    std::int32_t m_bRecurse = 0;
    std::int32_t m_nFileCount = 0;
    std::int32_t m_nFilesRead = 0;
    std::int32_t m_bScanning = 0;
    std::int32_t m_bCancelScan = 0;
    // Device and inode of the folders on the walk's current path (a folder met again through a
    // symbolic link is a loop and is not searched).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_arrScanPath;

    // A step of the walk (public for the implementation's helpers).
    struct WalkEvent {
        enum class Kind { Entry, LevelEnd };
        enum class Entry { Dots, File, Folder, Other }; // Folder: one to enter
        Kind kind = Kind::Entry;
        Entry entry = Entry::Other;
        std::size_t depth = 0;
        bool more = false; // another entry follows in this folder
        std::string path;  // of a File or Folder entry
    };
    class Walker;

private:
    struct Slot {
        WalkEvent event;
        TagRow row;
        bool ready = false;       // a worker has read row
        std::uint64_t readAt = 0; // changes_ when the worker began to read it
    };

    void FillAhead();
    void StartCancel();
    void EndPass();
    ScanStep HandFront(ScanRow* row);

    // Files read by one job at most.
    static constexpr std::size_t kMaxBatch = 8;

    unsigned threads_;
    std::size_t window_;
    std::size_t batch_;
    RowReadFunction read_;

    std::unique_ptr<Walker> walker_;
    std::unique_ptr<jobs::ThreadPool> pool_;
    std::mutex mutex_;
    std::atomic<std::uint64_t> changes_{0};
    std::condition_variable readyChanged_;
    bool stop_ = false;          // guarded by mutex_: workers read no further file
    Slot* waitingFor_ = nullptr; // guarded by mutex_: the row the consumer waits for
    std::deque<Slot> ahead_;     // walked, not yet handed over; references stay valid at the ends
    bool entryHanded_ = false;   // ahead_.front() was handed as an Entry, not yet handled
    std::vector<bool> moreAt_;   // per depth: whether the last entry handed there had a successor
    bool cancelling_ = false;
    std::deque<ScanStep> tail_; // the steps a cancelled pass still hands over
    bool passOpen_ = false;
};
