// Reading every value of a file-list row from one open of the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tags/media_tag_access.h"

// The stream's audio details, for formats whose reader knows them. WMA rows leave it empty.
struct AudioInfo {
    std::uint64_t fileSize = 0; // bytes
    int frequency = 0;          // samples per second
    int channels = 0;
};

// The values of one row. texts[i] is what kTagFields[i]'s getter returns for the file.
struct TagRow {
    std::array<std::string, kTagFieldCount> texts;
    std::optional<AudioInfo> audio;
};

// Fills row from one open-to-close cycle of the editor on the file: the texts are byte for byte
// those of the nine getters of CMediaTagAccess (each its own cycle). A file that does not open
// (not a regular file, missing, unreadable, no ASF header) gives nine empty texts. Returns the
// result of the open; systemError, when given, receives its errno (0 if none). Safe to call from
// several threads at once: nothing is shared between calls.
asf::Result ReadTagRow(const std::string& path, TagRow* row, int* systemError = nullptr);
