// Undo: puts back the files of the last command that changed files (its undo record, which every
// such command fills), then reads their rows again.
#pragma once

#include <set>
#include <utility>

#include <sys/types.h>

#include "commands/command_host.h"

inline constexpr char kNothingToUndoStatus[] = "Status: Nothing to undo.";

class UndoCommand {
public:
    // With nothing to undo, says so in the status line. Otherwise puts back the files under the
    // command progress (tags on worker threads, renames one after another, last first), then
    // names those it could not put back (changed since by another program, an old name taken
    // meanwhile, a type without undo). After Escape the files not reached stay in the record
    // for the next Undo, and the message counts them.
    void Run(const CommandHost& host) const;
};

// Reads the tags of each file (device, inode) again into every row that names it.
void RefreshRowsOfFiles(const CommandHost& host, const std::set<std::pair<dev_t, ino_t>>& files);
