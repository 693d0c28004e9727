// The undo record of the last command that changed files: for each file it changed, its name
// and tags before and its stamp after. Kept in memory only, one command deep. Qt-free.
//
// A command takes an entry before it changes a file (BeforeTags, BeforeRename), finishes it
// after (After) and keeps it (Keep), from any thread; a file the command left unchanged keeps
// no entry. Undo puts each file back unless something else changed it since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tags/tag_snapshot.h"

// The first words of the message that names the files an undo could not put back.
inline constexpr char kUndoFailureHeading[] = "Could not undo the changes to";
// The reasons it gives for a file that something else changed since the command, and for a file
// whose tags the command wrote but whose format undo cannot record.
inline constexpr char kUndoChangedReason[] = "changed since by another program";
inline constexpr char kUndoUnsupportedReason[] = "undo is not available for this file type";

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
    // Empty when the file's status could not be read.
    std::optional<FileStamp> stampBefore;
    std::optional<FileStamp> stampAfter;
};

class UndoRecord {
public:
    // Before a command writes the file's tags.
    static UndoEntry BeforeTags(const std::string& path);
    // Before a command renames the file.
    static UndoEntry BeforeRename(const std::string& path);
    // After the command's change: the file as it left it, under its new path.
    static void After(UndoEntry& entry, const std::string& pathAfter);
    // After, for a file whose path stays.
    static void After(UndoEntry& entry) { After(entry, entry.pathBefore); }
    // Puts one file back: "" or why not. Nothing is changed when the file is no longer as the
    // command left it; a rename never replaces a file.
    static std::string Undo(const UndoEntry& entry);

    // A new command begins: the last one's record is forgotten once this one keeps an entry,
    // so that a command that changes no file leaves the record of the one before.
    void Begin();
    // Keeps a finished entry, unless the command did not change its file. Thread-safe.
    void Keep(UndoEntry entry);
    // Forgets everything.
    void Clear();
    bool CanUndo() const;
    // The entries by order, leaving the record empty. Tag entries of one file (two rows naming it
    // through a link, written by jobs that may have run at once) become one: the snapshot taken
    // first, the stamp the last write left.
    std::vector<UndoEntry> Take();
    // The entries an undo did not reach become the record again (nothing was kept since Take).
    void PutBack(std::vector<UndoEntry> entries);

private:
    mutable std::mutex mutex_;
    std::vector<UndoEntry> entries_;
    bool fresh_ = false; // Begin was called and nothing kept since
};
