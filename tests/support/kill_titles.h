// The titles the kill-loop tests' sequences set (support/kill_loop.h), shared by each test and
// its writer process (which links no test framework).
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

namespace killtest {

// Titles of varying lengths, so that some writes fit in place (the same length, or room in the
// padding) and others make the tag grow or shrink.
inline constexpr std::size_t kTitleLengths[] = {9,    9,  3000, 9,    40, 2000, 9,  500,
                                                4000, 12, 12,   6000, 9,  1500, 20, 9};
inline constexpr int kTitles = static_cast<int>(std::size(kTitleLengths));

// The title of write i: its own letter, so that two of one length differ.
inline std::string Title(int i) {
    return std::string(kTitleLengths[i], static_cast<char>('a' + i));
}

} // namespace killtest
