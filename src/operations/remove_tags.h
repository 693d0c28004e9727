// Remove Tags: after the user agrees, the tags of every selected file are removed (undoably) and
// its row read back; the files that kept them are named at the end.
#pragma once

#include "commands/command_host.h"

inline constexpr char kRemoveFailureHeading[] = "Could not remove the tags of";

class RemoveTagsCommand {
public:
    void Run(const CommandHost& host) const;
};
