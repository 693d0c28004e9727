// The genre names (ID3 numbering, 0 to 144): plain data, shared by the genre box and by the tag
// access, which shows an MP3's numeric genre by its name.
#pragma once

inline constexpr int kGenreCount = 145;
// The names in number order, then a null entry.
extern const char* const kGenreTable[kGenreCount + 1];
