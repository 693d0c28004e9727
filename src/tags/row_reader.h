// Reading every value of a file-list row from one open of the file.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "tags/audio_info.h"
#include "tags/media_tag_access.h"
#include "tags/tag_result.h"

// The values of one row. texts[i] is what kTagFields[i]'s getter returns for the file; audio is
// there when the file could be read.
struct TagRow {
    std::array<std::string, kTagFieldCount> texts;
    std::optional<AudioInfo> audio;
};

// Fills row from one open-to-close cycle on the file (by the format its content has; a file
// whose name does not say which it is may take a second open):
// the texts are byte for byte those of the nine getters of CMediaTagAccess (each its own cycle).
// A file that does not open (not a regular file, missing, unreadable, neither ASF nor MPEG
// audio) gives nine empty texts and no audio. Returns the result of the open (UnsupportedFormat
// for a file of no known kind), with its errno. Safe to call from several threads at once:
// nothing is shared between calls.
TagResult ReadTagRow(const std::string& path, TagRow* row);
