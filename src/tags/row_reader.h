// Reading every value of a file-list row from one open of the file.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "tags/audio_info.h"
#include "tags/media_tag_access.h"

// The values of one row. texts[i] is what kTagFields[i]'s getter returns for the file; audio is
// there when the file could be read.
struct TagRow {
    std::array<std::string, kTagFieldCount> texts;
    std::optional<AudioInfo> audio;
};

// Fills row from one open-to-close cycle on the file (a WMA through the ASF editor, MPEG audio
// through the ID3 reader; a file whose name does not say which it is may take a second open):
// the texts are byte for byte those of the nine getters of CMediaTagAccess (each its own cycle).
// A file that does not open (not a regular file, missing, unreadable, neither ASF nor MPEG
// audio) gives nine empty texts and no audio. Returns the result of the open (NotAsf for a file
// of neither kind); systemError, when given, receives its errno (0 if none). Safe to call from
// several threads at once: nothing is shared between calls.
asf::Result ReadTagRow(const std::string& path, TagRow* row, int* systemError = nullptr);
