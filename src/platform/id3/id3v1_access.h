// The ID3v1 tag for the writers of other formats that keep one beside their own tag (an APE
// tag at the end of a file, followed by an ID3v1 tag): the 128 bytes read and set as the MP3
// layer reads and sets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/id3/id3.h"

namespace id3 {

inline constexpr std::size_t kV1TagSize = 128;

// Whether the 128 bytes at tag begin "TAG".
bool IsV1Tag(const std::uint8_t* tag);

// The fields of the 128 bytes at tag, as Read gives them for an MP3 file with only this tag.
Fields ReadV1Tag(const std::uint8_t* tag);

// Sets one field of the 128 bytes at tag as Write sets it in an ID3v1 tag (a genre name by the
// genre table of options, else its number, else none).
void SetV1Field(std::uint8_t* tag, Field field, const std::string& value,
                const WriteOptions& options);

// The ID3v1 genre byte of a genre text: its number ("17", "(17)"), else its name's number in
// the genre table of options (any ASCII case), else 255 (none).
int V1GenreByte(const std::string& value, const WriteOptions& options);

} // namespace id3
