// Pictures of FLAC and Ogg files, as FLAC PICTURE blocks hold them: in a native FLAC file the
// PICTURE metadata blocks, in an Ogg file (and, rarely, in a FLAC file's comment too) the
// comment's METADATA_BLOCK_PICTURE items, a PICTURE block in base64. The block's fields as
// stored; an added picture's width, height, colour depth and colour count are 0 (not known: the
// image is never decoded).
//
// A native FLAC file's pictures are its PICTURE blocks whose fields parse, in the file's order;
// a PICTURE block that does not parse is no picture here and is kept byte for byte like any
// block this layer does not edit. The tag layer lists a FLAC file's blocks first and then its
// comment's picture items, and edits among both (tags/xiph_file_format.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/xiph/xiph.h"

namespace safe_write {
class FileOps;
}

namespace xiph {

struct PictureBlock {
    std::uint32_t type = 3; // the ID3 picture type (3: front cover)
    std::string mime;
    std::string description; // UTF-8
    std::uint32_t width = 0, height = 0, depth = 0, colours = 0;
    std::vector<std::uint8_t> data;
};

// A block's fields before its data, and the data's length: what a listing shows.
struct PictureHead {
    std::uint32_t type = 3;
    std::string mime;
    std::string description;
    std::uint64_t dataSize = 0;
};

// The block's fields from its bytes (a PICTURE block's body); false when they do not parse
// completely.
bool ParsePictureBlock(const std::vector<std::uint8_t>& bytes, PictureBlock* block);
// The head from the first size bytes of a body of length bytes (size <= length): false unless
// the fields up to the data's length lie in them and the data fills the rest of the body.
bool ParsePictureHead(const std::uint8_t* bytes, std::size_t size, std::size_t length,
                      PictureHead* head);
// The body of a PICTURE block holding block.
std::vector<std::uint8_t> PictureBody(const PictureBlock& block);
// The item holding the block: "METADATA_BLOCK_PICTURE=" and the block's bytes in base64.
std::string PictureItem(const PictureBlock& block);

// A native FLAC file's pictures (NotThisContainer for any other file), in one open: the head of
// each (no picture data read), the comment (may be null; empty without a comment block) and,
// when body is not null, the body of the picture at index (left empty when there are fewer).
Outcome ReadFlacPictures(const std::string& path, std::vector<PictureHead>* heads, Comment* comment,
                         std::size_t index = 0, std::vector<std::uint8_t>* body = nullptr);

// What a FLAC picture edit changes: the pictures' bodies in their order (a body emptied
// removes its block; the entries stay) and new PICTURE blocks added after the last PICTURE
// block (without one, after the comment block, else STREAMINFO, and the padding after it).
struct FlacPictures {
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<std::vector<std::uint8_t>> added;
};

// Changes a native FLAC file's pictures and comment by edit in one write (edit returns whether
// it changed them; false, or the same pictures and comment again: nothing written), with Edit's
// lock, checks and outcomes (xiph.h).
// The write region is the whole metadata, from "fLaC" to the audio: every other block
// (STREAMINFO, SEEKTABLE, APPLICATION, CUESHEET, the comment when edit leaves it, unknown types)
// is kept byte for byte and in its order, and the audio frames and an ID3v2 tag in front stay.
// The file's PADDING blocks become one, right after the comment block (without one, after
// STREAMINFO), where a later comment write finds it. When the new metadata fits the old
// length (the padding taking the difference) and every changed byte lies in one aligned 4 KiB
// block, one write in place; otherwise a new file whose padding is kGrowthPadding bytes. A
// block body of 16 MiB or more does not fit a FLAC block's length: TooLarge, nothing written.
Outcome EditFlacPictures(const std::string& path,
                         const std::function<bool(FlacPictures&, Comment&)>& edit,
                         safe_write::FileOps* ops = nullptr);

} // namespace xiph
