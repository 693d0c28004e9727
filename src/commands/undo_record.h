// The undo history of the commands that changed files: one step per command (its name, time
// and files), and for each file it changed its name and tags before and after and its stamp
// after. Kept in memory only, for the run, within a budget of snapshot bytes. Qt-free.
//
// A command changes a file's tags through ChangeTags, or takes an entry before it renames a file
// (BeforeRename) and finishes it after (After), and keeps the entry (KeepEntry), from any thread. A
// file the command did not change (its writes failed or wrote nothing) keeps no entry. Undo puts
// each file back only when it is still as the command left it, and never when something else
// wrote to it between the snapshot and the command's own writes: the snapshot would then take
// back that change too. Redo writes what the command wrote, under the same check: the file must
// be as the undo left it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tags/tag_snapshot.h"
#include "tags/write_journal.h"

// The first words of the message that names the files an undo could not put back.
inline constexpr char kUndoFailureHeading[] = "Could not undo the changes to";
// The reasons it gives for a file that something else changed since the command, and for a file
// whose tags the command wrote but whose format undo cannot record.
inline constexpr char kUndoChangedReason[] = "changed since by another program";
inline constexpr char kUndoUnsupportedReason[] = "undo is not available for this file type";
// The reason for a file that another program wrote to while the command was writing it.
inline constexpr char kUndoInterleavedReason[] =
    "another program changed it while the command wrote it";
// The first words of the message that names the files a redo could not change again, and the
// reason for a file whose tags after the command could not be recorded.
inline constexpr char kRedoFailureHeading[] = "Could not redo the changes to";
inline constexpr char kRedoNotRecordedReason[] = "its tags after the command could not be recorded";

// How many bytes of snapshots the history keeps by default; past it the oldest steps go.
inline constexpr std::size_t kUndoHistoryBudget = std::size_t{256} << 20;

struct UndoEntry {
    // The file's place in the command: Take returns the entries in this order (those of equal
    // order in the order kept), whatever thread kept them first.
    std::size_t order = 0;
    std::string pathBefore;
    std::string pathAfter;
    // Tags: the command wrote them; the snapshot, or why it could not be taken (such a file
    // cannot be put back, but the command still changes it).
    bool hasTags = false;
    TagSnapshot tags;
    TagResult capture;
    // When the snapshot was taken, among all of this process: of two entries for one file (two
    // rows naming it through a link), the earlier holds the file as it was before the command.
    std::uint64_t captured = 0;
    // A rename: the name goes back, with the attribute byte the file had.
    bool renamed = false;
    std::uint8_t attributeBefore = 0;
    std::uint8_t attributeAfter = 0;
    // Empty when the file's status could not be read (tags: or changed while the snapshot was
    // taken).
    std::optional<FileStamp> stampBefore;
    std::optional<FileStamp> stampAfter;
    // Tags: the command's writes that changed the file, and whether they follow on from the
    // snapshot and from each other (interleaved: something else wrote in between).
    std::vector<WriteStep> writes;
    bool interleaved = false;
    // Redo: the tags as the command left them, captured right after its writes (or why not).
    TagSnapshot tagsAfter;
    TagResult captureAfter;
    // The entry's change is undone now; the file's stamp as the undo left it (pathBefore).
    bool undone = false;
    std::optional<FileStamp> stampUndone;
    // What the entry costs the history's budget: its snapshots' bytes, at least.
    std::size_t bytes = 0;
};

// One step of the history as the window names it.
struct UndoStepInfo {
    std::string name; // the command's ("Rename Files"); "" when it gave none
    std::time_t time = 0;
    std::size_t files = 0;
    bool undone = false;
    // The files it could not undo (or redo) when last tried.
    std::vector<std::string> notDone;
};

// "Rename Files (15 files)", "Write Tags (1 file)"; "Last Command" for a step without a name.
std::string StepLabel(const UndoStepInfo& step);

enum class UndoDirection { Undo, Redo };

// The status line when the budget dropped steps: "Status: The oldest step of the undo history
// was dropped to stay within its memory budget." (or "The 2 oldest steps ... were").
std::string DroppedStepsStatus(std::size_t dropped);

class UndoRecord {
public:
    // How the tags before are taken: CaptureTags (the window's fields) or, for a command that
    // changes pictures, CapturePictureTags.
    using Capture = TagResult (*)(const std::string& path, TagSnapshot* snapshot);

    // Takes the file's tags, then runs change, which writes them (through the tag layer, on this
    // thread); the entry records the writes that changed the file, each with the file's stamp
    // under the write's own lock before and after it.
    static UndoEntry ChangeTags(const std::string& path, const std::function<void()>& change,
                                Capture capture = &CaptureTags);
    // Before a command renames the file.
    static UndoEntry BeforeRename(const std::string& path);
    // After the rename: the file as it left it, under its new path.
    static void After(UndoEntry& entry, const std::string& pathAfter);
    // Puts one file back: "" or why not. Nothing is changed when the file is no longer as the
    // command left it; a rename never replaces a file.
    // On success the entry notes the stamp the file was left with (for a redo).
    static std::string Undo(UndoEntry& entry);
    static std::string Undo(const UndoEntry& entry);
    // Changes the file again as the command did, when it is still as its undo left it: "" or
    // why not. On success the entry notes the stamp after (for the next undo).
    static std::string Redo(UndoEntry& entry);

    // A new command begins, named name (the context menu shows it): it becomes a step once it
    // keeps an entry, which drops the steps that could have been redone; a command that
    // changes no file leaves the history as it was.
    void Begin(std::string name = {});
    // Keeps a finished entry in the newest step, unless the command did not change its file:
    // tags that no write changed, a rename to the same name that left the mode. Thread-safe.
    void KeepEntry(UndoEntry entry);
    // There is a step not undone (Undo), an undone one after the last not undone (Redo).
    bool CanUndo() const;
    bool CanRedo() const;
    // The step that Undo or Redo would take.
    std::optional<UndoStepInfo> NextStep(UndoDirection direction) const;
    // Every step, oldest first.
    std::vector<UndoStepInfo> Steps() const;

    // The entries of the step Undo (Redo) takes, by order, the step keeping its place (empty
    // while they are out). Tag entries of one file (two rows naming it through a link, written
    // by jobs that may have run at once) become one: the snapshot taken first, the writes of all
    // of them, followed on from it. Empty when there is no such step.
    std::vector<UndoEntry> Take(UndoDirection direction = UndoDirection::Undo);
    // The entries back into the step Take emptied. finished: every entry was tried, and the
    // step counts as undone (redone); else the step is the next of both Undo and Redo, which go
    // on with the entries not reached. notDone: the files that could not be.
    void PutBack(std::vector<UndoEntry> entries, bool finished = false,
                 std::vector<std::string> notDone = {});

    // The bytes of snapshots kept before the oldest steps go (default kUndoHistoryBudget).
    void SetBudget(std::size_t bytes);
    // How many steps the budget dropped since the last call.
    std::size_t TakeDroppedSteps();

private:
    struct Step {
        std::string name;
        std::time_t time = 0;
        std::vector<UndoEntry> entries;
        std::size_t files = 0;
        std::size_t bytes = 0;
        bool merged = false; // sorted and merged (Take)
        bool undone = false;
        bool partial = false; // an undo or redo of it was stopped part way
        std::vector<std::string> notDone;
    };
    UndoStepInfo InfoOf(const Step& step) const;
    // The step Undo (Redo) takes; steps_.size() for none. Under the lock.
    std::size_t Target(UndoDirection direction) const;
    void DropOverBudget();
    // The neighbouring steps' entries of the files an undo (redo) of step taken changed.
    void ChainStamps(std::size_t taken, const std::vector<UndoEntry>& entries);

    mutable std::mutex mutex_;
    std::vector<Step> steps_; // oldest first; those not undone come before the undone ones
    bool fresh_ = false;      // Begin was called and nothing kept since
    std::string freshName_;
    std::size_t taken_ = static_cast<std::size_t>(-1); // the step whose entries are out
    UndoDirection takenFor_ = UndoDirection::Undo;
    std::size_t budget_ = kUndoHistoryBudget;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
};
