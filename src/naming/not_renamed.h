// The message that names the files Rename Files left as they were because their row builds no
// usable name.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Files named one by one before the rest are only counted.
inline constexpr std::size_t kNamedNotRenamed = 10;

inline constexpr const char kNoNameReason[] = "the fields of the naming rule are empty";
inline constexpr const char kSeparatorInNameReason[] =
    "the new name would hold a slash or a backslash";

// "Could not rename N files:" then one line "path: reason" for each of the first ten files and,
// for more, "and M more". "" when there are none.
std::string NotRenamedMessage(const std::vector<std::pair<std::string, std::string>>& files);
