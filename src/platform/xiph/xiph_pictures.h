// The pictures of an Ogg file's Vorbis comment: items METADATA_BLOCK_PICTURE holding a FLAC
// PICTURE block in base64. The block's fields as stored; an added picture's width, height,
// colour depth and colour count are 0 (not known: the image is never decoded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xiph {

struct PictureBlock {
    std::uint32_t type = 3; // the ID3 picture type (3: front cover)
    std::string mime;
    std::string description; // UTF-8
    std::uint32_t width = 0, height = 0, depth = 0, colours = 0;
    std::vector<std::uint8_t> data;
};

// The block's fields from its bytes (a PICTURE block's body); false when they do not parse
// completely.
bool ParsePictureBlock(const std::vector<std::uint8_t>& bytes, PictureBlock* block);
// The item holding the block: "METADATA_BLOCK_PICTURE=" and the block's bytes in base64.
std::string PictureItem(const PictureBlock& block);

} // namespace xiph
