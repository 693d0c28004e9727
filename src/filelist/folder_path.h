// Folder paths as the folder chooser hands them over, and the files a folder's list shows. The
// parts of a file's path are platform/text/path_parts.h.
#pragma once

#include <string>

// The folder without its trailing separators; the root keeps its one ("/" stays "/", "" stays "").
std::string WithoutTrailingSeparators(std::string folder);

// A listed file's path (or name) ends in the extension of a format the list shows (".wma",
// ".asx", ".mp3", ".flac", ".ogg", ".m4a", ...), in any letter case.
bool IsListedFile(const std::string& path);
