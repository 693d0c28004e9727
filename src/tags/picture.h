// A picture stored in a file's tags (a cover, a booklet page), as the tag layer hands it out:
// its bytes exactly as stored, never decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Picture types as ID3v2 APIC and FLAC PICTURE number them.
inline constexpr int kPictureOther = 0;
inline constexpr int kPictureFrontCover = 3;
inline constexpr int kPictureBackCover = 4;
inline constexpr int kPictureTypeCount = 21; // 0 to 20

// One picture as a listing shows it: no picture bytes read.
struct PictureInfo {
    int type = kPictureFrontCover;
    std::string mime;        // "image/jpeg", ...
    std::string description; // UTF-8
    std::uint64_t size = 0;  // the picture's bytes
};

struct Picture {
    int type = kPictureFrontCover;
    std::string mime;
    std::string description;
    std::vector<std::uint8_t> bytes;
};

// RemovePicture's index that removes every picture.
inline constexpr std::size_t kAllPictures = std::numeric_limits<std::size_t>::max();

// The MIME type of image bytes by their content: "image/jpeg" (FF D8 FF), "image/png",
// "image/gif" (GIF87a, GIF89a), "image/webp" (RIFF....WEBP), "image/bmp" ("BM"); null for
// anything else.
const char* ImageMimeType(const std::uint8_t* data, std::size_t size);

// The name of a picture type ("Front cover"), or "Other" for a number out of range.
const char* PictureTypeName(int type);
