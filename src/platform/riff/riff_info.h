// RIFF INFO: the items of a WAV file's "LIST" chunk of type "INFO", each a four-character
// identifier and a NUL-terminated text padded to an even size, and the fields they hold:
// INAM title, IART artist, IPRD album, ICRD year, ICMT comment, IPRT or ITRK track, IGNR genre.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/id3/id3.h"

namespace riff::detail {

struct InfoItem {
    std::uint32_t id = 0;
    int field = -1;      // the id3::Field it holds, or -1
    std::string text;    // up to its first NUL, as UTF-8 (ISO-8859-1 text converted)
    std::size_t at = 0;  // its offset in the chunk's data (after "INFO")
    std::size_t end = 0; // after its pad byte
};

struct Info {
    std::vector<InfoItem> items;
    bool complete = false; // every item inside the chunk
    id3::Fields fields;    // each field's items joined by "; "
};

// Parses the chunk's data (starting with "INFO").
Info ParseInfo(std::span<const std::uint8_t> data);

// The chunk's new data: every item kept as stored but those of the changed fields, whose first
// item takes the new text in its place (the others go); a field without an item gets one at
// the end (IPRT for the track); an empty value removes the field's items.
std::vector<std::uint8_t> BuildInfo(std::span<const std::uint8_t> data, const Info& info,
                                    const id3::Changes& changes);

} // namespace riff::detail
