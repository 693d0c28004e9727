// Folder paths as the folder chooser hands them over, and the two parts of a file's path.
#pragma once

#include <string>

// The folder without its trailing separators; the root keeps its one ("/" stays "/", "" stays "").
std::string WithoutTrailingSeparators(std::string folder);

// Everything up to and including the last separator; "" when there is none.
std::string FolderPart(const std::string& path);
// Everything after the last separator; the whole path when there is none.
std::string NamePart(const std::string& path);
