// The sequence of writes of the MP4 kill test, shared by its writer process and the test that
// replays it: comments of varying lengths, so that some writes fit in place (into the free box
// after the list) and others rebuild moov; with restores, each write is followed by putting
// the file's first list back (as Undo does).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "platform/mp4/mp4.h"

namespace mp4killtest {

inline constexpr std::size_t kLengths[] = {9, 9, 3000, 9, 40, 2000, 9, 500, 4000, 12, 6000, 9};
inline constexpr int kComments = static_cast<int>(std::size(kLengths));

inline std::string Comment(int i) {
    return std::string(kLengths[i], static_cast<char>('a' + i));
}

inline int Steps(bool restores) {
    return restores ? 2 * kComments : kComments;
}

inline mp4::Result Step(const std::string& path, int i, bool restores,
                        const mp4::TagRegion& first) {
    if (restores && i % 2 == 1)
        return mp4::RestoreTagRegion(
            path, first, [](const struct stat&) { return true; }, nullptr);
    return mp4::Write(path, {{mp4::Field::Comment, Comment(restores ? i / 2 : i)}}, {});
}

} // namespace mp4killtest
