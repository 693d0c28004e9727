#include "filelist/folder_scanner.h"

#include <algorithm>

#include "platform/fs/fs.h"
#include "platform/jobs/thread_pool.h"
#include "tags/leftovers.h"

// The walk of one pass, one step per call: a depth-first search that follows the system's entry
// order and enters a folder where the search meets it, as a recursion of one function per level.
class CFolderScanner::Walker {
public:
    Walker(std::string folder, bool recurse,
           std::vector<std::pair<std::uint64_t, std::uint64_t>>& path)
        : recurse_(recurse), path_(path), enter_(std::move(folder)), pendingEnter_(true) {
        path_.clear();
    }
    ~Walker() {
        // A walk ended early closes its searches; the folders leave the path.
        while (!levels_.empty())
            PopLevel();
    }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // The next step; false when the walk is over.
    bool Step(WalkEvent* event) {
        for (;;) {
            if (pendingEnter_) {
                pendingEnter_ = false;
                StartLevel(enter_);
            }
            if (levels_.empty())
                return false;
            Level& level = levels_.back();
            event->depth = levels_.size() - 1;
            event->path.clear();
            if (!level.more) {
                event->kind = WalkEvent::Kind::LevelEnd;
                PopLevel();
                return true;
            }
            fs::DirectorySearch& search = *level.search;
            level.more = search.FindNextFile();
            event->kind = WalkEvent::Kind::Entry;
            event->more = level.more;
            event->entry = WalkEvent::Entry::Other;
            if (search.IsDots()) {
                event->entry = WalkEvent::Entry::Dots;
                return true;
            }
            const bool folder = search.IsDirectory();
            std::string path = search.GetFilePath();
            // The new file of a tag write that was killed before its rename: removed once no
            // writer can be using it.
            if (!folder && IsTagWriteLeftoverName(search.GetFileName()))
                RemoveTagWriteLeftover(path);
            if (!folder && IsListedFile(path) && search.IsRegularFile()) {
                event->entry = WalkEvent::Entry::File;
                event->path = std::move(path);
            } else if (folder && recurse_) {
                event->entry = WalkEvent::Entry::Folder;
                event->path = path;
                enter_ = std::move(path);
                pendingEnter_ = true;
            }
            return true;
        }
    }

private:
    struct Level {
        std::unique_ptr<fs::DirectorySearch> search;
        bool more = false;
        bool onPath = false; // its identity was added to the path
    };

    // A folder already on the path is a loop: not searched. A folder that gives nothing is no
    // level at all (no entries, no level end).
    void StartLevel(const std::string& folder) {
        Level level;
        std::uint64_t device = 0, inode = 0;
        if (fs::GetFileId(folder, device, inode)) {
            for (const auto& id : path_)
                if (id.first == device && id.second == inode)
                    return;
            path_.emplace_back(device, inode);
            level.onPath = true;
        }
        level.search = std::make_unique<fs::DirectorySearch>();
        level.more = level.search->FindFile(folder + fs::kPathSeparator + "*.*");
        if (!level.more) {
            if (level.onPath)
                path_.pop_back();
            return;
        }
        levels_.push_back(std::move(level));
    }

    void PopLevel() {
        levels_.back().search->Close();
        if (levels_.back().onPath)
            path_.pop_back();
        levels_.pop_back();
    }

    bool recurse_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>>& path_;
    std::vector<Level> levels_;
    std::string enter_;
    bool pendingEnter_;
};

CFolderScanner::CFolderScanner(unsigned threads, std::size_t window)
    : threads_(threads), window_(window == 0 ? 1 : window),
      batch_(std::clamp<std::size_t>(window_ / 32, 1, kMaxBatch)),
      read_([](const std::string& path, TagRow* row) { ReadTagRow(path, row); }) {}

CFolderScanner::~CFolderScanner() {
    EndPass();
}

void CFolderScanner::SetRowReader(RowReadFunction read) {
    read_ = std::move(read);
}

void CFolderScanner::CountMatchingFiles(const std::function<void()>& levelEnd) {
    Walker walker(m_strFolder, m_bRecurse != 0, m_arrScanPath);
    WalkEvent event;
    while (walker.Step(&event)) {
        if (event.kind == WalkEvent::Kind::LevelEnd) {
            levelEnd();
        } else if (event.entry == WalkEvent::Entry::File) {
            ++m_nFileCount;
        } else if (event.entry == WalkEvent::Entry::Folder) {
            m_strFolder = event.path;
        }
    }
}

void CFolderScanner::BeginReadPass() {
    EndPass();
    walker_ = std::make_unique<Walker>(m_strFolder, m_bRecurse != 0, m_arrScanPath);
    pool_ = std::make_unique<jobs::ThreadPool>(threads_);
    stop_ = false;
    entryHanded_ = false;
    cancelling_ = false;
    moreAt_.clear();
    tail_.clear();
    passOpen_ = true;
}

void CFolderScanner::FillAhead() {
    // The walk goes on once half the window has been handed over, and the files it meets are
    // read in batches: one job, and one wake-up of a worker, per batch rather than per file.
    if (!walker_ || ahead_.size() > window_ / 2)
        return;
    std::vector<Slot*> batch;
    const auto submit = [&] {
        if (batch.empty())
            return;
        pool_->Submit([this, targets = std::move(batch)] {
            for (Slot* target : targets) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (stop_)
                        return;
                }
                target->readAt = changes_.load(std::memory_order_acquire);
                read_(target->event.path, &target->row);
                bool wanted = false;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    target->ready = true;
                    wanted = waitingFor_ == target;
                }
                if (wanted)
                    readyChanged_.notify_one();
            }
        });
        batch.clear();
    };
    while (walker_ && ahead_.size() < window_) {
        Slot& slot = ahead_.emplace_back();
        if (!walker_->Step(&slot.event)) {
            ahead_.pop_back();
            walker_.reset();
            break;
        }
        if (slot.event.kind != WalkEvent::Kind::Entry || slot.event.entry != WalkEvent::Entry::File)
            continue;
        batch.push_back(&slot);
        if (batch.size() == batch_)
            submit();
    }
    submit();
}

void CFolderScanner::RequestCancel() {
    m_bCancelScan = 1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    if (pool_)
        pool_->Cancel();
}

// The workers stop and are joined; what was read ahead goes. The levels still open end as a
// recursion stopped at its next entry would end them: the current level ends at once; each
// level above, if its search had a further entry, first moves to it (an Entry, not handled).
void CFolderScanner::StartCancel() {
    cancelling_ = true;
    const std::size_t depth = ahead_.front().event.depth;
    RequestCancel();
    pool_.reset();
    ahead_.clear();
    walker_.reset();
    tail_.push_back(ScanStep::LevelEnd);
    for (std::size_t level = depth; level-- > 0;) {
        if (moreAt_[level])
            tail_.push_back(ScanStep::Entry);
        tail_.push_back(ScanStep::LevelEnd);
    }
}

void CFolderScanner::EndPass() {
    if (!passOpen_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    pool_.reset(); // joins the workers
    ahead_.clear();
    walker_.reset();
    passOpen_ = false;
}

// Hands over the front of what was walked ahead.
ScanStep CFolderScanner::HandFront(ScanRow* row) {
    Slot& front = ahead_.front();
    if (!entryHanded_) {
        if (front.event.kind == WalkEvent::Kind::LevelEnd) {
            ahead_.pop_front();
            return ScanStep::LevelEnd;
        }
        moreAt_.resize(front.event.depth + 1);
        moreAt_[front.event.depth] = front.event.more;
        entryHanded_ = true;
        return ScanStep::Entry;
    }
    // The entry handed last is handled now.
    entryHanded_ = false;
    if (front.event.entry == WalkEvent::Entry::File) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            waitingFor_ = &front;
            readyChanged_.wait(lock, [&] { return front.ready; });
            waitingFor_ = nullptr;
        }
        // Read again on this thread when files changed after its read began.
        if (front.readAt != changes_.load(std::memory_order_acquire))
            read_(front.event.path, &front.row);
        row->path = std::move(front.event.path);
        row->tags = std::move(front.row);
        ahead_.pop_front();
        ++m_nFilesRead;
        return ScanStep::Row;
    }
    if (front.event.entry == WalkEvent::Entry::Folder)
        m_strFolder = std::move(front.event.path);
    ahead_.pop_front();
    return ScanStep::Entry; // no step of its own: the caller goes on
}

ScanStep CFolderScanner::NextStep(ScanRow* row) {
    if (!passOpen_)
        return ScanStep::Done;
    if (entryHanded_ && m_bCancelScan && !cancelling_)
        StartCancel();
    if (cancelling_) {
        if (tail_.empty()) {
            EndPass();
            return ScanStep::Done;
        }
        const ScanStep step = tail_.front();
        tail_.pop_front();
        return step;
    }
    for (;;) {
        FillAhead();
        if (ahead_.empty()) {
            EndPass();
            return ScanStep::Done;
        }
        const bool handling = entryHanded_;
        const ScanStep step = HandFront(row);
        if (!(handling && step == ScanStep::Entry))
            return step;
    }
}
