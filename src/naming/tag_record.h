// The tags of one file-list row, as the renaming rule sees them.
#pragma once

#include <cstdint>
#include <string>

// A plain value: copies own their texts.
struct TagRecord {
    std::string strTitle;
    std::string strArtist;
    std::string strAlbum;
    std::string strYear;
    std::string strComment;
    std::string strTrack;
    std::string strGenre;
    std::int32_t nReserved = 0; // neither set nor read by any operation
    std::string strExtension;   // the extension with its dot, such as ".wma"
};
