// The pictures of an ID3v2 tag (platform/id3/id3_pictures.h) in the tag layer's terms, for the
// formats whose pictures are APIC frames (MP3; the ID3 chunk of WAV and AIFF).
#pragma once

#include <utility>
#include <vector>

#include "platform/id3/id3_pictures.h"
#include "tags/picture.h"

namespace id3_texts {

inline void AppendPictures(const std::vector<id3::PictureInfo>& stored,
                           std::vector<PictureInfo>* pictures) {
    for (const id3::PictureInfo& p : stored)
        pictures->push_back({p.type, p.mime, p.description, p.size});
}

inline Picture PictureOf(id3::PictureData stored) {
    return {stored.type, std::move(stored.mime), std::move(stored.description),
            std::move(stored.data)};
}

inline id3::PictureData StoredPicture(const Picture& picture) {
    return {picture.type, picture.mime, picture.description, picture.bytes};
}

} // namespace id3_texts
