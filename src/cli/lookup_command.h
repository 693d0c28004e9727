// tagwright-tag lookup: the online lookup of a release, read-only.
#pragma once

#include <string>
#include <vector>

// The lookup's synopsis and the help's lines about it (as the other commands' lines are laid out).
extern const char kLookupSynopsis[];
extern const char kLookupHelp[];

// Runs "lookup" with the words after it; returns the exit status (0 done, 1 failed, 2 usage).
int LookupCommand(const std::vector<std::string>& args);
