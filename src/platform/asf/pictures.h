// The pictures of an ASF header: stream-0 "WM/Picture" attributes of the bytes type, each
// value the picture type (1 byte), the data's length (32-bit), the MIME type and the
// description (UTF-16LE, each ending in a NUL), then the data. They may lie in the Extended
// Content Description (values under 64 KiB) or the Metadata Object or Metadata Library, and
// are listed in header order. A WM/Picture value of another type, or one whose layout does not
// parse, is no picture here: not listed, kept as stored.
//
// The calls work on an open editor; a change reaches the file on Flush, with its guarantees. On
// an editor opened with Access::ReadPictureHeads, ListPictures reads no picture data: the
// Metadata Object and Library hold their pictures' heads only, and ReadPicture reads the data of
// the one picture it gives. The Extended Content Description is read whole in every mode: its
// values are under 64 KiB and it lies in the part of the header that is read anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/asf/metadata_editor.h"

namespace asf {

inline constexpr char16_t kPictureName[] = u"WM/Picture";

struct PictureInfo {
    int type = 3; // 3: front cover
    std::string mime;
    std::string description; // UTF-8
    std::uint64_t size = 0;  // the data's bytes
    Place place = Place::ExtendedContentDescription;
};

struct PictureData {
    int type = 3;
    std::string mime;
    std::string description;
    std::vector<std::uint8_t> data;
};

// The pictures in header order.
Result ListPictures(const MetadataEditor& editor, std::vector<PictureInfo>* pictures);

// The picture at index of that list: NotFound past its end.
Result ReadPicture(const MetadataEditor& editor, std::size_t index, PictureData* picture);

// Replaces the first picture of the same type and description where it lies (others of them
// removed), else adds one after the others: in the Extended Content Description when its value
// is under 64 KiB, else in the Metadata Library (a picture replaced in the Extended Content
// Description by a larger one moves there). A value past 4 GiB is TooLarge.
Result SetPicture(MetadataEditor& editor, const PictureData& picture);

// Removes the picture at index (NotFound past the end), or every one (index SIZE_MAX; NotFound
// when there is none).
Result RemovePicture(MetadataEditor& editor, std::size_t index);

} // namespace asf
