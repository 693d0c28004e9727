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
#include "tags/media_tag_access.h"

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

std::size_t FixedBytesOf(const UndoEntry& entry) {
    return sizeof(UndoEntry) + entry.pathBefore.size() + entry.pathAfter.size() +
           entry.writes.size() * sizeof(WriteStep);
}

// The stamp a tag write (of RestoreTags) left the file with: from its journal where the write
// noted itself (the stamp under the write's own lock), else read just after it.
std::optional<FileStamp> StampAfterWrite(const WriteJournal& journal, const std::string& path) {
    if (!journal.Steps().empty())
        return journal.Steps().back().after;
    return Stamp(path);
}

// Undo and Redo alike: the snapshot's tags into the file at from (expected: its stamp), then the
// rename to to with the attribute byte; "" or why not. left: the stamp the file was left with.
std::string PutFileTo(const UndoEntry& entry, const TagSnapshot& tags, const FileStamp& expected,
                      const std::string& from, const std::string& to, std::uint8_t attribute,
                      const char* whichName, std::optional<FileStamp>* left) {
    if (entry.hasTags) {
        const WriteJournal journal;
        const TagResult written = RestoreTags(from, tags, expected);
        if (written.status == TagStatus::FileChanged)
            return kUndoChangedReason;
        if (written.status == TagStatus::UnsupportedFormat)
            return kUndoUnsupportedReason;
        if (!written.Ok())
            return written.Error();
        *left = StampAfterWrite(journal, from);
    }
    if (entry.renamed) {
        try {
            fs::RenameRegularFile(from, to, attribute);
        } catch (const fs::FileException& e) {
            if (e.kind() == fs::FileException::Kind::AlreadyExists)
                return std::string("another file has its ") + whichName + " name " + to;
            return e.systemError() != 0 ? std::strerror(e.systemError()) : e.what();
        }
        *left = Stamp(to);
    }
    return {};
}

} // namespace

std::string DroppedStepsStatus(std::size_t dropped) {
    const std::string steps =
        dropped == 1 ? "The oldest step" : "The " + std::to_string(dropped) + " oldest steps";
    return "Status: " + steps + " of the undo history " + (dropped == 1 ? "was" : "were") +
           " dropped to stay within its memory budget.";
}

std::string StepLabel(const UndoStepInfo& step) {
    const std::string name = step.name.empty() ? "Last Command" : step.name;
    return name + " (" + std::to_string(step.files) + (step.files == 1 ? " file)" : " files)");
}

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
    if (!entry.writes.empty()) {
        // For a redo: the tags as the command left them, kept only when nothing wrote to the
        // file between the command's last write and this capture.
        entry.captureAfter = capture(path, &entry.tagsAfter);
        if (entry.captureAfter.Ok() && (!entry.stampAfter || Stamp(path) != entry.stampAfter)) {
            entry.tagsAfter = TagSnapshot();
            entry.captureAfter = TagFailure(TagStatus::FileChanged);
        }
        entry.bytes = entry.tags.Bytes() + entry.tagsAfter.Bytes();
    }
    entry.bytes += FixedBytesOf(entry);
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
    entry.bytes = FixedBytesOf(entry);
}

std::string UndoRecord::Undo(UndoEntry& entry) {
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
    std::optional<FileStamp> left = now;
    if (std::string why = PutFileTo(entry, entry.tags, *entry.stampAfter, entry.pathAfter,
                                    entry.pathBefore, entry.attributeBefore, "old", &left);
        !why.empty())
        return why;
    entry.undone = true;
    entry.stampUndone = left;
    return {};
}

std::string UndoRecord::Undo(const UndoEntry& entry) {
    UndoEntry copy = entry; // the snapshots are shared, not copied
    return Undo(copy);
}

std::string UndoRecord::Redo(UndoEntry& entry) {
    if (entry.hasTags && !entry.captureAfter.Ok()) {
        if (entry.captureAfter.status == TagStatus::UnsupportedFormat)
            return kUndoUnsupportedReason;
        return kRedoNotRecordedReason;
    }
    const std::optional<FileStamp> now = Stamp(entry.pathBefore);
    if (!now || !entry.stampUndone)
        return "no longer there";
    if (!(*now == *entry.stampUndone))
        return kUndoChangedReason;
    std::optional<FileStamp> left = now;
    if (std::string why = PutFileTo(entry, entry.tagsAfter, *now, entry.pathBefore, entry.pathAfter,
                                    entry.attributeAfter, "new", &left);
        !why.empty())
        return why;
    // The next undo checks against the file as this redo left it.
    entry.undone = false;
    entry.stampAfter = left;
    entry.interleaved = false;
    return {};
}

void UndoRecord::Begin(std::string name) {
    const std::lock_guard lock(mutex_);
    fresh_ = true;
    freshName_ = std::move(name);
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
    if (fresh_ || steps_.empty()) {
        // The steps that could have been redone go: this command changed what they left.
        while (!steps_.empty() && steps_.back().undone) {
            bytes_ -= steps_.back().bytes;
            steps_.pop_back();
        }
        Step step;
        step.name = std::move(freshName_);
        step.time = std::time(nullptr);
        steps_.push_back(std::move(step));
        fresh_ = false;
    }
    Step& step = steps_.back();
    step.bytes += entry.bytes;
    bytes_ += entry.bytes;
    step.entries.push_back(std::move(entry));
    step.files = step.entries.size();
    step.merged = false;
    DropOverBudget();
}

void UndoRecord::DropOverBudget() {
    // The oldest first; the newest step stays whatever it costs.
    std::size_t drop = 0;
    while (bytes_ > budget_ && drop + 1 < steps_.size() && drop != taken_) {
        bytes_ -= steps_[drop].bytes;
        ++drop;
    }
    if (drop == 0)
        return;
    steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(drop));
    if (taken_ != static_cast<std::size_t>(-1))
        taken_ -= drop;
    dropped_ += drop;
}

std::size_t UndoRecord::Target(UndoDirection direction) const {
    // Undo: the last step not undone; Redo: the first undone one.
    // A step that an Escape left part way is the next of both.
    const std::size_t n = steps_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (steps_[i].partial)
            return i;
    std::size_t firstUndone = n;
    while (firstUndone > 0 && steps_[firstUndone - 1].undone)
        --firstUndone;
    if (direction == UndoDirection::Redo)
        return firstUndone;
    return firstUndone == 0 ? n : firstUndone - 1;
}

UndoStepInfo UndoRecord::InfoOf(const Step& step) const {
    return {step.name, step.time, step.files, step.undone, step.notDone};
}

bool UndoRecord::CanUndo() const {
    return NextStep(UndoDirection::Undo).has_value();
}

bool UndoRecord::CanRedo() const {
    return NextStep(UndoDirection::Redo).has_value();
}

std::optional<UndoStepInfo> UndoRecord::NextStep(UndoDirection direction) const {
    const std::lock_guard lock(mutex_);
    const std::size_t i = Target(direction);
    if (i >= steps_.size())
        return std::nullopt;
    return InfoOf(steps_[i]);
}

std::vector<UndoStepInfo> UndoRecord::Steps() const {
    const std::lock_guard lock(mutex_);
    std::vector<UndoStepInfo> steps;
    for (const Step& step : steps_)
        steps.push_back(InfoOf(step));
    return steps;
}

std::vector<UndoEntry> UndoRecord::Take(UndoDirection direction) {
    const std::lock_guard lock(mutex_);
    fresh_ = false;
    const std::size_t i = Target(direction);
    if (i >= steps_.size())
        return {};
    Step& step = steps_[i];
    std::vector<UndoEntry> taken;
    taken.swap(step.entries);
    if (!step.merged) {
        std::stable_sort(taken.begin(), taken.end(),
                         [](const UndoEntry& a, const UndoEntry& b) { return a.order < b.order; });
        MergeEntriesOfOneFile(taken);
        step.merged = true;
    }
    taken_ = i;
    takenFor_ = direction;
    return taken;
}

void UndoRecord::PutBack(std::vector<UndoEntry> entries, bool finished,
                         std::vector<std::string> notDone) {
    const std::lock_guard lock(mutex_);
    if (taken_ >= steps_.size())
        return;
    ChainStamps(taken_, entries);
    Step& step = steps_[taken_];
    step.entries = std::move(entries);
    step.files = step.entries.size();
    step.notDone = std::move(notDone);
    step.partial = !finished;
    if (finished)
        step.undone = takenFor_ == UndoDirection::Undo;
    taken_ = static_cast<std::size_t>(-1);
}

void UndoRecord::ChainStamps(std::size_t taken, const std::vector<UndoEntry>& entries) {
    // A file an undo put back is as the step before left it, with a new stamp: that step's
    // entry of the file checks against this stamp now. Likewise a file a redo changed is as the
    // next step found it.
    for (const UndoEntry& entry : entries) {
        if (entry.undone && entry.stampUndone) {
            for (std::size_t s = taken; s-- > 0;) {
                const auto older = std::find_if(
                    steps_[s].entries.begin(), steps_[s].entries.end(), [&](const UndoEntry& e) {
                        return !e.undone && e.pathAfter == entry.pathBefore;
                    });
                if (older != steps_[s].entries.end()) {
                    older->stampAfter = entry.stampUndone;
                    break;
                }
            }
        } else if (!entry.undone && entry.stampAfter) {
            for (std::size_t s = taken + 1; s < steps_.size(); ++s) {
                const auto newer = std::find_if(
                    steps_[s].entries.begin(), steps_[s].entries.end(), [&](const UndoEntry& e) {
                        return e.undone && e.pathBefore == entry.pathAfter;
                    });
                if (newer != steps_[s].entries.end()) {
                    newer->stampUndone = entry.stampAfter;
                    break;
                }
            }
        }
    }
}

void UndoRecord::SetBudget(std::size_t bytes) {
    const std::lock_guard lock(mutex_);
    budget_ = bytes;
    DropOverBudget();
}

std::size_t UndoRecord::TakeDroppedSteps() {
    const std::lock_guard lock(mutex_);
    return std::exchange(dropped_, 0);
}
