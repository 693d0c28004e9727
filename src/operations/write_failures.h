// The message that names the files a command could not write to.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Files named one by one before the rest are only counted.
inline constexpr std::size_t kNamedWriteFailures = 10;

// Adds the file with its reason, unless the last entry already names it (a file's fields are
// written one after another, so one entry per file is kept).
void AddWriteFailure(std::vector<std::pair<std::string, std::string>>& failures,
                     const std::string& path, const std::string& reason);

// "Could not write the tags of N files:" then one line "path: reason" for each of the first ten
// files and, for more, "and M more". "" when there are none.
std::string WriteFailureMessage(const std::vector<std::pair<std::string, std::string>>& failures);
