// The pictures (APIC, ID3v2.2 PIC) of an ID3v2 tag that an AIFF or WAV file keeps in a chunk:
// listed and read through a reader of the chunk (of each picture frame only what precedes its
// data, for a listing), and edited as id3_pictures.h edits an MP3 file's tag, the edited tag
// built as bytes for the caller to place (as BuildChunkTag builds it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/id3/id3_chunk.h"
#include "platform/id3/id3_pictures.h"

namespace id3 {

// The pictures of the tag at the start of a chunk of size bytes, in frame order.
Result ListChunkPictures(const ChunkReader& read, std::uint64_t size,
                         std::vector<PictureInfo>* pictures, int* error);
// The picture at index of that list; *found false (and Ok) past its end.
Result ReadChunkPicture(const ChunkReader& read, std::uint64_t size, std::size_t index,
                        PictureData* picture, bool* found, int* error);

// The edited tag of old (none there: a new ID3v2.4 tag) with the picture set as SetPicture sets
// it, or the picture at index removed (SIZE_MAX: every one; *found false past the end) as
// RemovePicture removes it, and the field changes applied as BuildChunkTag applies them. out is
// left empty when neither changes anything. Malformed for a tag that does not parse completely;
// Unsupported (with *refusal) and TooLarge as SetPicture refuses.
Result BuildChunkTagWithPicture(std::span<const std::uint8_t> old, const Changes& changes,
                                const PictureData& picture, std::size_t growthPadding,
                                std::vector<std::uint8_t>* out, const char** refusal);
Result BuildChunkTagWithoutPicture(std::span<const std::uint8_t> old, const Changes& changes,
                                   std::size_t index, std::size_t growthPadding,
                                   std::vector<std::uint8_t>* out, bool* found);

} // namespace id3
