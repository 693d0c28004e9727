// The new files of tag writes that were killed before their rename, as a folder walk finds them.
#pragma once

#include <string>
#include <string_view>

// Whether a file name (without folder) has the form of a tag write's new file.
bool IsTagWriteLeftoverName(std::string_view name);

// Removes such a file when no writer can still be using it (it is old enough and no one holds
// it locked); anything else stays.
void RemoveTagWriteLeftover(const std::string& path);
