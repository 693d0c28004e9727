// Undo and Redo: put back the files of the newest step of the undo history (which every command
// that changes files fills) not yet undone, or change them again as the step did, then read
// their rows again.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "commands/command_host.h"

inline constexpr char kNothingToUndoStatus[] = "Status: Nothing to undo.";
inline constexpr char kNothingToRedoStatus[] = "Status: Nothing to redo.";

class UndoCommand {
public:
    // With nothing to undo, says so in the status line. Otherwise puts back the files under the
    // command progress (tags on worker threads, renames one after another, last first), then
    // names those it could not put back (changed since by another program, an old name taken
    // meanwhile, a type without undo). After Escape the files not reached stay in the record
    // for the next Undo, and the message counts them.
    void Run(const CommandHost& host) const;
};

// Redo: the same for the oldest undone step after the last one not undone, writing what the
// step wrote (a file changed since its undo is left and named).
class RedoCommand {
public:
    void Run(const CommandHost& host) const;
};

// One step of the history, undone or redone, as above.
void RunHistoryStep(const CommandHost& host, UndoDirection direction);

// The Undo History dialog's rows, newest step first: the command, the time (local, hh:mm:ss),
// the file count and the files it could not undo (redo) when last tried, "undone" for the
// steps that can be redone.
struct HistoryLine {
    std::string command, time, files, notDone, state;
};
std::vector<HistoryLine> HistoryLines(const UndoRecord& history);
// Undoes the newest count steps not undone, newest first, one Undo each; an Escape ends it
// with the step it stopped in (the rest stay). Returns how many steps were undone.
int UndoSteps(const CommandHost& host, int count);
// The question before UndoSteps: "Undo the last 3 steps (back to and with Rename Files (15
// files))?"
std::string UndoStepsQuestion(const UndoRecord& history, int count);

// Reads the tags and audio details of each file (device, inode) again into every row that names
// it.
void RefreshRowsOfFiles(const CommandHost& host, const std::set<std::pair<dev_t, ino_t>>& files);
