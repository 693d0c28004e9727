// Clean Filenames: every selected file renamed to its name put through CorrectCase, one after
// another (whether a name is free depends on the renames before it), undoably.
#pragma once

#include <string>

#include "commands/command_host.h"

// The path the file's name becomes: its folder and its name put through CorrectCase.
std::string CleanedPath(const std::string& path);

// Renames the file to CleanedPath, after setting its attributes to archive alone; returns the new
// path. Throws fs::FileException when the file cannot be changed, when the cleaned name is empty
// or names a folder, or when another file has that name; nothing is overwritten.
std::string RenameToCleanedName(const std::string& path);

class CleanFilenamesCommand {
public:
    // A file error ends the command there; it is thrown on once the wait cursor is off.
    void Run(const CommandHost& host) const;
};
