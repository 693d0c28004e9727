// The undo record: capture before a change, stamp after, and putting a file back.
#include "operations/undo_record.h"

#include <cstring>

#include "platform/fs/fs.h"

UndoEntry UndoRecord::BeforeTags(const std::string& path) {
    UndoEntry entry;
    entry.pathBefore = path;
    entry.stampBefore = undo_tags::StampFile(path);
    entry.captureError = undo_tags::CaptureTags(path, &entry.tags);
    entry.hasTags = entry.captureError.empty();
    return entry;
}

UndoEntry UndoRecord::BeforeRename(const std::string& path) {
    UndoEntry entry;
    entry.pathBefore = path;
    entry.stampBefore = undo_tags::StampFile(path);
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
    entry.stampAfter = undo_tags::StampFile(pathAfter);
}

std::string UndoRecord::Undo(const UndoEntry& entry) {
    if (!entry.captureError.empty())
        return entry.captureError;
    const undo_tags::FileStamp now = undo_tags::StampFile(entry.pathAfter);
    if (!now.valid || !entry.stampAfter.valid)
        return "no longer there";
    if (!(now == entry.stampAfter))
        return undo_tags::kChangedReason;
    if (entry.hasTags) {
        const std::string reason =
            undo_tags::RestoreTags(entry.pathAfter, entry.tags, entry.stampAfter);
        if (!reason.empty())
            return reason;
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
    if (entry.stampAfter.valid && entry.stampAfter == entry.stampBefore &&
        entry.pathAfter == entry.pathBefore)
        return;
    if (!entry.stampAfter.valid && entry.pathAfter == entry.pathBefore)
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
    return taken;
}
