// The titles the kill-loop writers set one after another: lengths that make some writes fit in
// place and others grow or shrink the tag, each title of its own letter so that two of one
// length differ. Shared by the MP3 and the FLAC/Ogg kill sequences.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace killtest {

inline constexpr std::size_t kTitleLengths[] = {9,    9,  3000, 9,    40, 2000, 9,  500,
                                                4000, 12, 12,   6000, 9,  1500, 20, 9};
inline constexpr int kTitles = static_cast<int>(std::size(kTitleLengths));

// The title of write i.
inline std::string Title(int i) {
    return std::string(kTitleLengths[i], static_cast<char>('a' + i));
}

} // namespace killtest
