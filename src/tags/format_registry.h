// The formats the tag layer knows, and the choice among them by a file's content.
#pragma once

#include <string>
#include <vector>

#include "tags/file_format.h"

// The formats in the order they are asked: the built-in ones (ASF, then MP3), then those
// registered. Not to be changed while a read or write runs.
const std::vector<FileFormat*>& RegisteredFormats();

// Adds a format for as long as the registration lives (tests; a format of a later kind
// registers at start-up). The format must outlive it.
class FormatRegistration {
public:
    explicit FormatRegistration(FileFormat& format);
    ~FormatRegistration();
    FormatRegistration(const FormatRegistration&) = delete;
    FormatRegistration& operator=(const FormatRegistration&) = delete;

private:
    FileFormat& format_;
};

// Runs job(format) on the formats until one answers other than UnsupportedFormat, and returns
// that answer: first the formats whose name the path suggests, then the others, each in
// registration order. A file of no known format is UnsupportedFormat; *chosen (when given)
// receives the format that answered, or null.
template <class Job>
TagResult ForFileFormat(const std::string& path, Job job, FileFormat** chosen = nullptr) {
    const std::vector<FileFormat*>& formats = RegisteredFormats();
    for (const bool suggested : {true, false}) {
        for (FileFormat* format : formats) {
            if (format->NameSuggests(path) != suggested)
                continue;
            const TagResult r = job(*format);
            if (r.status != TagStatus::UnsupportedFormat) {
                if (chosen)
                    *chosen = format;
                return r;
            }
        }
    }
    if (chosen)
        *chosen = nullptr;
    return TagFailure(TagStatus::UnsupportedFormat);
}
