// The ID3v1 (and ID3v1.1) tag: the last 128 bytes of a file, beginning "TAG": title, artist and
// album of 30 ISO-8859-1 bytes, a year of 4, a comment of 30 (28 and a track byte in v1.1), a
// genre byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/id3/id3.h"

namespace id3::detail {

inline constexpr std::size_t kV1Size = 128;

// The fields of the 128 bytes at tag: texts without their trailing NULs and spaces, the year
// and the track as decimal numbers, the genre as its number ("8"; 255 is none). An absent
// value is empty.
Fields ReadV1(const std::uint8_t* tag);

// Sets one field in the 128 bytes: texts in ISO-8859-1 (each other character one '?'), cut to
// their room; the year's and the track's leading number (a track over 255 is none); the genre
// byte as given (255: none). An empty value clears the field.
void SetV1(std::uint8_t* tag, Field field, const std::string& value, int genreByte);

} // namespace id3::detail
