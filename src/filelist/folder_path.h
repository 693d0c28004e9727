// Folder paths as the folder chooser hands them over. The parts of a file's path are
// platform/text/path_parts.h.
#pragma once

#include <string>

// The folder without its trailing separators; the root keeps its one ("/" stays "/", "" stays "").
std::string WithoutTrailingSeparators(std::string folder);
