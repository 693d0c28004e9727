// The undo record: capture before a change, stamp after, and putting a file back.
#include "commands/undo_record.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "platform/fs/fs.h"

namespace {

std::atomic<std::uint64_t> g_captures{0};

std::optional<FileStamp> Stamp(const std::string& path) {
    FileStamp stamp;
    if (!StampFile(path, &stamp))
        return std::nullopt;
    return stamp;
}

// Follows the writes from the stamp the snapshot was taken at, each from where one before left
// the file: the entry's stamp after is where the last left it. A write that starts elsewhere
// found the file changed by something else, which putting the snapshot back would undo too.
void FollowWrites(UndoEntry& entry) {
    std::vector<WriteStep> left = entry.writes;
    std::optional<FileStamp> at = entry.stampBefore;
    entry.interleaved = false;
    while (!left.empty()) {
        const auto next = std::find_if(left.begin(), left.end(),
                                       [&](const WriteStep& w) { return at && w.before == *at; });
        if (next == left.end()) {
            entry.interleaved = true;
            at = left.back().after;
            break;
        }
        at = next->after;
        left.erase(next);
    }
    entry.stampAfter = at;
}

using StampKey = std::tuple<dev_t, ino_t, off_t, time_t, long, time_t, long>;

StampKey KeyOf(const FileStamp& s) {
    return {s.device,           s.inode,          s.size,           s.modified.tv_sec,
            s.modified.tv_nsec, s.changed.tv_sec, s.changed.tv_nsec};
}

// Tag entries of one file (those whose snapshots and writes share a state of the file) become
// the first of them, with the snapshot taken first and the writes of all of them.
void MergeEntriesOfOneFile(std::vector<UndoEntry>& entries) {
    const std::size_t n = entries.size();
    std::vector<std::size_t> group(n);
    for (std::size_t i = 0; i < n; ++i)
        group[i] = i;
    const auto root = [&](std::size_t i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    std::map<StampKey, std::size_t> seenIn; // a state of a file -> an entry that met it
    const auto meet = [&](std::size_t i, const FileStamp& stamp) {
        const auto [place, added] = seenIn.emplace(KeyOf(stamp), i);
        if (!added) {
            // The earlier entry leads, so that the first in order is kept.
            const std::size_t a = root(place->second), b = root(i);
            group[std::max(a, b)] = std::min(a, b);
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        const UndoEntry& entry = entries[i];
        if (!entry.hasTags || entry.renamed)
            continue;
        if (entry.stampBefore)
            meet(i, *entry.stampBefore);
        for (const WriteStep& w : entry.writes) {
            meet(i, w.before);
            meet(i, w.after);
        }
    }
    std::vector<std::vector<std::size_t>> members(n); // a leading entry -> its group, in order
    for (std::size_t i = 0; i < n; ++i)
        members[root(i)].push_back(i);
    std::vector<UndoEntry> merged;
    for (std::size_t i = 0; i < n; ++i) {
        if (members[i].empty())
            continue;
        UndoEntry& kept = entries[i];
        if (members[i].size() > 1) {
            // The snapshot of the file as it was before the command: taken at a state no write
            // of the command left, the first such; each entry's writes all count.
            std::set<StampKey> left;
            std::vector<WriteStep> writes;
            for (std::size_t m : members[i])
                for (const WriteStep& w : entries[m].writes) {
                    left.insert(KeyOf(w.after));
                    writes.push_back(w);
                }
            std::size_t first = i;
            bool found = false;
            for (std::size_t m : members[i]) {
                const UndoEntry& e = entries[m];
                const bool before = e.stampBefore && left.count(KeyOf(*e.stampBefore)) == 0;
                if (before && (!found || e.captured < entries[first].captured)) {
                    first = m;
                    found = true;
                }
            }
            if (first != i) {
                kept.tags = std::move(entries[first].tags);
                kept.capture = std::move(entries[first].capture);
                kept.captured = entries[first].captured;
                kept.stampBefore = entries[first].stampBefore;
            } else if (!found) {
                kept.stampBefore.reset();
            }
            kept.writes = std::move(writes);
            FollowWrites(kept);
        }
        merged.push_back(std::move(kept));
    }
    entries = std::move(merged);
}

std::uint8_t AttributeOf(const std::string& path) {
    fs::FileStatus status;
    return fs::GetStatus(path, status) ? status.attribute : fs::kAttrArchive;
}

} // namespace

UndoEntry UndoRecord::ChangeTags(const std::string& path, const std::function<void()>& change,
                                 Capture capture) {
    UndoEntry entry;
    entry.pathBefore = path;
    entry.pathAfter = path;
    entry.hasTags = true;
    entry.stampBefore = Stamp(path);
    entry.captured = g_captures.fetch_add(1);
    entry.capture = capture(path, &entry.tags);
    // The snapshot is read without a lock: a file that changed meanwhile may have given a mix of
    // old and new, and no write can be followed on from it.
    if (entry.stampBefore && Stamp(path) != entry.stampBefore)
        entry.stampBefore.reset();
    {
        const WriteJournal journal;
        change();
        entry.writes = journal.Steps();
    }
    FollowWrites(entry);
    return entry;
}

UndoEntry UndoRecord::BeforeRename(const std::string& path) {
    UndoEntry entry;
    entry.pathBefore = path;
    entry.stampBefore = Stamp(path);
    entry.renamed = true;
    entry.attributeBefore = AttributeOf(path);
    return entry;
}

void UndoRecord::After(UndoEntry& entry, const std::string& pathAfter) {
    entry.pathAfter = pathAfter;
    entry.stampAfter = Stamp(pathAfter);
    entry.attributeAfter = AttributeOf(pathAfter);
}

std::string UndoRecord::Undo(const UndoEntry& entry) {
    if (entry.hasTags && !entry.capture.Ok()) {
        if (entry.capture.status == TagStatus::UnsupportedFormat)
            return kUndoUnsupportedReason;
        return entry.capture.Error();
    }
    if (entry.interleaved)
        return kUndoInterleavedReason;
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
            return restored.Error();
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

void UndoRecord::KeepEntry(UndoEntry entry) {
    // A file the command did not change (failed writes, writes that changed no byte, a rename
    // to its own name that left its mode) is left out: undo must not touch it, whatever
    // another program did to it meanwhile.
    const bool changed = entry.renamed ? entry.pathAfter != entry.pathBefore ||
                                             entry.attributeAfter != entry.attributeBefore
                                       : !entry.writes.empty();
    if (!changed)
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
