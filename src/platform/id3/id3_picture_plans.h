// The picture frames of a parsed ID3v2 tag, found, read and edited as frame edits, whatever
// holds the tag (an MP3 file's start, an AIFF or WAV file's ID3 chunk). Private to
// platform/id3.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/id3/frame_edits.h"
#include "platform/id3/id3_pictures.h"
#include "platform/id3/id3v2_tag.h"

namespace id3::detail {

// A picture frame as found: its index among the tag's frames, what it shows, and where its
// data begins in the decoded body.
struct Found {
    std::size_t frame = 0;
    PictureInfo info;
    std::size_t dataAt = 0;
};

// The tag's pictures in frame order, reading of each frame only what precedes its data;
// OpenFailed (errno in *error) when a read fails.
Result CollectPictures(const V2Tag& tag, const ReadAt& read, std::vector<Found>* found, int* error);
// The whole picture of a found frame (*found true).
Result ReadFoundPicture(const V2Tag& tag, const ReadAt& read, const Found& p, PictureData* picture,
                        bool* found, int* error);
// The edits of SetPicture and RemovePicture (id3_pictures.h) on the tag.
Result PlanSetPicture(const V2Tag& tag, const ReadAt& read, const PictureData& picture,
                      FrameEdits* edits, int* error, const char** why);
Result PlanRemovePicture(const V2Tag& tag, const ReadAt& read, std::size_t index, FrameEdits* edits,
                         bool* found, int* error);

} // namespace id3::detail
