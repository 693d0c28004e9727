// The two parts of a file's path: the folder with its trailing separator, and the name.
#pragma once

#include <string>

namespace text {

// The one path separator (platform/fs says the same, fs::kPathSeparator).
inline constexpr char kPathSeparator = '/';

// Everything up to and including the last separator; "" when there is none.
std::string FolderPart(const std::string& path);
// Everything after the last separator; the whole path when there is none.
std::string NamePart(const std::string& path);

} // namespace text
