// The pictures of an MP3's ID3v2 tag: APIC frames of ID3v2.3 and 2.4 (text encoding, MIME type,
// picture type, description, data) and PIC frames of ID3v2.2 (a three-letter image format
// instead of the MIME type). Listed and read in the tag's frame order; written by the frame
// editor of Write (id3.h): the picture frames changed, every other frame byte for byte, in the
// tag's own version, in place within one block or as a new file, old or new after a kill.
//
// A compressed or encrypted picture frame, and one whose body does not parse (or a link,
// MIME type "-->"), is no picture here: not listed, never replaced or removed, kept as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/id3/id3.h"
#include "platform/id3/id3_chunk.h"

namespace id3 {

struct PictureInfo {
    int type = 3;            // the picture type byte (3: front cover)
    std::string mime;        // as stored; of a PIC frame: "image/jpeg" for "JPG", ...
    std::string description; // UTF-8
    std::uint64_t size = 0;  // the picture data's bytes
};

struct PictureData {
    int type = 3;
    std::string mime; // "image/jpeg", "image/png", "image/gif", "image/webp", "image/bmp", ...
    std::string description;
    std::vector<std::uint8_t> data;
};

// The pictures in frame order, reading of each frame only what precedes its data.
Result ListPictures(const std::string& path, std::vector<PictureInfo>* pictures,
                    int* systemError = nullptr);

// The picture frames in frame order as a listing of the tag's frames shows them, every one
// (also those that are no picture here), each with its body as stored, as ParseChunkTag gives
// the frames of an AIFF or WAV file's tag.
Result ListPictureFrames(const std::string& path, std::vector<ChunkFrame>* frames,
                         int* systemError = nullptr);

// The picture at index of that list; *found false (and Ok) past its end.
Result ReadPicture(const std::string& path, std::size_t index, PictureData* picture, bool* found,
                   int* systemError = nullptr);

// Replaces the first picture of the same type and description in its place (others of them
// removed), else adds a frame after the last. The description is stored in ISO-8859-1 when it
// is ASCII, else UTF-8 (ID3v2.4) or UTF-16 with a byte order mark. A file without an ID3v2 tag
// gets an ID3v2.4 tag. An ID3v2.2 tag names JPEG, PNG, GIF and BMP only: another type is
// Unsupported with *refusal saying so. A frame beyond what the version holds (16 MiB in
// ID3v2.2, 256 MiB else) is TooLarge.
Result SetPicture(const std::string& path, const PictureData& picture, int* systemError = nullptr,
                  const WriteOptions& options = {}, const char** refusal = nullptr);

// Removes the picture at index of the list (*found false past its end, nothing written), or
// every one (index SIZE_MAX; none: nothing written).
Result RemovePicture(const std::string& path, std::size_t index, bool* found,
                     int* systemError = nullptr, const WriteOptions& options = {});

} // namespace id3
