// The files a command over many files could not change, with the reason for each, and the one
// message that names them at the end of the command.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Files named one by one before the rest are only counted.
inline constexpr std::size_t kNamedFailures = 10;

// The first words of the message of Write Tags (and of tagging from names).
inline constexpr char kWriteFailureHeading[] = "Could not write the tags of";

class FailureList {
public:
    using Entry = std::pair<std::string, std::string>; // path, reason

    // heading: the first words of the message, such as "Could not rename".
    explicit FailureList(std::string heading) : heading_(std::move(heading)) {}

    // Adds the file with its reason, unless the last entry already names it (a file's fields are
    // written one after another, so one entry per file is kept, with its first reason).
    void Add(const std::string& path, const std::string& reason);
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }
    const std::vector<Entry>& Entries() const { return entries_; }

    // "<heading> N files:" then one line "path: reason" for each of the first ten files and, for
    // more, "and M more". "" when there are none.
    std::string Message() const;
    // The message, leaving the list empty.
    std::string TakeMessage();

private:
    std::string heading_;
    std::vector<Entry> entries_;
};
