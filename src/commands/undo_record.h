// The undo record of the last command that changed files: for each file it changed, its name
// and tags before and its stamp after. Kept in memory only, one command deep. Qt-free.
//
// A command changes a file's tags through ChangeTags, or takes an entry before it renames a file
// (BeforeRename) and finishes it after (After), and keeps the entry (KeepEntry), from any thread. A
// file the command did not change (its writes failed or wrote nothing) keeps no entry. Undo puts
// each file back only when it is still as the command left it, and never when something else
// wrote to it between the snapshot and the command's own writes: the snapshot would then take
// back that change too.
#pragma once

#include <cstddef>
#include <cstdint>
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
};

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
    static std::string Undo(const UndoEntry& entry);

    // A new command begins: the last one's record is forgotten once this one keeps an entry,
    // so that a command that changes no file leaves the record of the one before.
    void Begin();
    // Keeps a finished entry, unless the command did not change its file: tags that no write
    // changed, a rename to the same name that left the mode. Thread-safe.
    void KeepEntry(UndoEntry entry);
    bool CanUndo() const;
    // The entries by order, leaving the record empty. Tag entries of one file (two rows naming it
    // through a link, written by jobs that may have run at once) become one: the snapshot taken
    // first, the writes of all of them, followed on from it.
    std::vector<UndoEntry> Take();
    // The entries an undo did not reach become the record again (nothing was kept since Take).
    void PutBack(std::vector<UndoEntry> entries);

private:
    mutable std::mutex mutex_;
    std::vector<UndoEntry> entries_;
    bool fresh_ = false; // Begin was called and nothing kept since
};
