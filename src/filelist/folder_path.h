// Folder paths as the folder chooser hands them over.
#pragma once

#include <string>

// The folder without its trailing separators; the root keeps its one ("/" stays "/", "" stays "").
std::string WithoutTrailingSeparators(std::string folder);
