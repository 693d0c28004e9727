// The titles the kill-loop writers set one after another: lengths that make some writes fit in
// place and others grow or shrink the tag, each title of its own letter so that two of one
// length differ; the pictures of their picture sequences; and the writers' loop. Shared by the
// MP3 and the FLAC/Ogg kill sequences.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace killtest {

inline constexpr std::size_t kTitleLengths[] = {9,    9,  3000, 9,    40, 2000, 9,  500,
                                                4000, 12, 12,   6000, 9,  1500, 20, 9};
inline constexpr int kTitles = static_cast<int>(std::size(kTitleLengths));

// The title of write i.
inline std::string Title(int i) {
    return std::string(kTitleLengths[i], static_cast<char>('a' + i));
}

// The picture sequence: covers of varying sizes set (replacing the last of their type, or
// beside it) and removed (size 0: the first picture), so that some writes fit in place and
// others grow or shrink the tag.
inline constexpr std::size_t kPictureSizes[] = {100, 100, 300000, 0, 5000, 700000, 0, 40};
inline constexpr int kPictureSteps = static_cast<int>(std::size(kPictureSizes));

// The picture type (front or back cover) and bytes of step i.
inline int PictureType(int i) {
    return 3 + i % 2;
}
inline std::vector<std::uint8_t> PictureBytes(int i) {
    return std::vector<std::uint8_t>(kPictureSizes[i], static_cast<std::uint8_t>('a' + i));
}

// A writer process's loop: step(i) for each i below steps, one byte to standard output after
// each that succeeded ("x"); "F" and 1 on the first failure, else 0.
template <class Step> int RunSteps(int steps, Step step) {
    for (int i = 0; i < steps; ++i) {
        const bool ok = step(i);
        if (::write(1, ok ? "x" : "F", 1) != 1 || !ok)
            return 1;
    }
    return 0;
}

} // namespace killtest
