// Why Rename Files left a file as it was because its row builds no usable name, and the first
// words of the message that names such files (a FailureList, commands/failure_list.h).
#pragma once

inline constexpr char kRenameFailureHeading[] = "Could not rename";

inline constexpr const char kNoNameReason[] = "the fields of the naming rule are empty";
inline constexpr const char kSeparatorInNameReason[] =
    "the new name would hold a slash or a backslash";
