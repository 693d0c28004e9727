// The undo record: capture before a change, stamp after, and putting a file back.
#include "operations/undo_record.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <utility>

#include "platform/fs/fs.h"

namespace {

std::atomic<std::uint64_t> g_captures{0};

bool Later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// Tag entries of one file become the first of them, with the snapshot taken first and the
// stamp of the last change.
void MergeEntriesOfOneFile(std::vector<UndoEntry>& entries) {
    std::vector<UndoEntry> merged;
    std::map<std::pair<dev_t, ino_t>, std::size_t> tagEntryOf; // file -> its place in merged
    for (UndoEntry& entry : entries) {
        if (!entry.hasTags || entry.renamed || !entry.stampAfter) {
            merged.push_back(std::move(entry));
            continue;
        }
        const auto file = std::make_pair(entry.stampAfter->device, entry.stampAfter->inode);
        const auto [place, added] = tagEntryOf.emplace(file, merged.size());
        if (added) {
            merged.push_back(std::move(entry));
            continue;
        }
        UndoEntry& kept = merged[place->second];
        if (entry.captured < kept.captured) {
            kept.tags = std::move(entry.tags);
            kept.capture = std::move(entry.capture);
            kept.captured = entry.captured;
            kept.stampBefore = entry.stampBefore;
        }
        if (Later(entry.stampAfter->changed, kept.stampAfter->changed) ||
            Later(entry.stampAfter->modified, kept.stampAfter->modified))
            kept.stampAfter = entry.stampAfter;
    }
    entries = std::move(merged);
}

std::optional<FileStamp> Stamp(const std::string& path) {
    FileStamp stamp;
    if (!StampFile(path, &stamp))
        return std::nullopt;
    return stamp;
}

} // namespace

UndoEntry UndoRecord::BeforeTags(const std::string& path) {
    UndoEntry entry;
    entry.pathBefore = path;
    entry.stampBefore = Stamp(path);
    entry.hasTags = true;
    entry.captured = g_captures.fetch_add(1);
    entry.capture = CaptureTags(path, &entry.tags);
    return entry;
}

UndoEntry UndoRecord::BeforeRename(const std::string& path) {
    UndoEntry entry;
    entry.pathBefore = path;
    entry.stampBefore = Stamp(path);
    entry.renamed = true;
    fs::FileStatus status;
    if (fs::GetStatus(path, status))
        entry.attributeBefore = status.attribute;
    else
        entry.attributeBefore = fs::kAttrArchive;
    return entry;
}

void UndoRecord::After(UndoEntry& entry, const std::string& pathAfter) {
    entry.pathAfter = pathAfter;
    entry.stampAfter = Stamp(pathAfter);
}

std::string UndoRecord::Undo(const UndoEntry& entry) {
    if (entry.hasTags && !entry.capture.Ok()) {
        if (entry.capture.status == TagStatus::UnsupportedFormat)
            return kUndoUnsupportedReason;
        return entry.capture.error;
    }
    const std::optional<FileStamp> now = Stamp(entry.pathAfter);
    if (!now || !entry.stampAfter)
        return "no longer there";
    if (!(*now == *entry.stampAfter))
        return kUndoChangedReason;
    if (entry.hasTags) {
        const TagResult restored = RestoreTags(entry.pathAfter, entry.tags, *entry.stampAfter);
        if (restored.status == TagStatus::FileChanged)
            return kUndoChangedReason;
        if (restored.status == TagStatus::UnsupportedFormat)
            return kUndoUnsupportedReason;
        if (!restored.Ok())
            return restored.error;
    }
    if (entry.renamed) {
        try {
            fs::RenameRegularFile(entry.pathAfter, entry.pathBefore, entry.attributeBefore);
        } catch (const fs::FileException& e) {
            if (e.kind() == fs::FileException::Kind::AlreadyExists)
                return "another file has its old name " + entry.pathBefore;
            return e.systemError() != 0 ? std::strerror(e.systemError()) : e.what();
        }
    }
    return {};
}

void UndoRecord::Begin() {
    const std::lock_guard lock(mutex_);
    fresh_ = true;
}

void UndoRecord::Clear() {
    const std::lock_guard lock(mutex_);
    entries_.clear();
    fresh_ = false;
}

void UndoRecord::Keep(UndoEntry entry) {
    // A file the command did not change (a failed write, a rename refused) is left out: undo
    // must not touch it.
    if (entry.pathAfter == entry.pathBefore &&
        (!entry.stampAfter || entry.stampAfter == entry.stampBefore))
        return;
    const std::lock_guard lock(mutex_);
    if (fresh_) {
        entries_.clear();
        fresh_ = false;
    }
    entries_.push_back(std::move(entry));
}

bool UndoRecord::CanUndo() const {
    const std::lock_guard lock(mutex_);
    return !entries_.empty();
}

std::vector<UndoEntry> UndoRecord::Take() {
    const std::lock_guard lock(mutex_);
    std::vector<UndoEntry> taken;
    taken.swap(entries_);
    fresh_ = false;
    std::stable_sort(taken.begin(), taken.end(),
                     [](const UndoEntry& a, const UndoEntry& b) { return a.order < b.order; });
    MergeEntriesOfOneFile(taken);
    return taken;
}

void UndoRecord::PutBack(std::vector<UndoEntry> entries) {
    const std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
    fresh_ = false;
}
