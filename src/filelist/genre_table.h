// The genre names (ID3 numbering, 0 to 144): plain data, free of the window.
#pragma once

inline constexpr int kGenreCount = 145;
// The names in number order, then a null entry.
extern const char* const kGenreTable[kGenreCount + 1];

// Position of "Other" when the names are sorted by text::CompareNoCase, as in the genre box.
inline constexpr int kOtherGenrePosition = 93;
