// The sequence of writes of the APE kill-loop test, shared by its writer process and the test
// that replays it: titles of varying lengths, so that some writes keep the tag's size (in place)
// and others make it grow or shrink (a new file); with restores, each title write is followed
// by putting the file's first tag region back (as Undo does).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "platform/ape/ape.h"

namespace apekill {

inline constexpr std::size_t kTitleLengths[] = {9, 9, 3000, 3000, 40, 2000, 9, 500, 500, 12};
inline constexpr int kTitles = static_cast<int>(std::size(kTitleLengths));

inline int Steps(bool restores) {
    return restores ? 2 * kTitles : kTitles;
}

// Step i of the sequence; `first` is the file's tag region before step 0 (used with restores).
inline ape::Result Step(const std::string& path, int i, bool restores,
                        const ape::TagRegion& first) {
    if (restores && i % 2 == 1)
        return ape::RestoreTagRegion(path, first, [](const struct stat&) { return true; }).result;
    const int t = restores ? i / 2 : i;
    const std::string title(kTitleLengths[t], static_cast<char>('a' + t));
    return ape::Write(path, {{ape::Field::Title, title}}).result;
}

} // namespace apekill
