// The sequence of writes of the kill-loop test, shared by its writer process and the test that
// replays it: titles of varying lengths, so that some writes fit in place (the same length, or
// room in the padding) and others make the tag grow or shrink; with restores, each title write
// is followed by putting the file's first tag region back (as Undo does).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <iterator>
#include <string>

#include "platform/id3/id3.h"
#include "platform/id3/id3_pictures.h"
#include "support/kill_titles.h"

namespace killtest {

inline int Steps(bool restores) {
    return restores ? 2 * kTitles : kTitles;
}

// Step i of the sequence; `first` is the file's tag region before step 0 (used with restores).
inline id3::Result Step(const std::string& path, int i, bool restores,
                        const id3::TagRegion& first) {
    if (restores && i % 2 == 1)
        return id3::RestoreTagRegion(path, first, [](const struct stat&) { return true; });
    return id3::Write(path, {{id3::Field::Title, Title(restores ? i / 2 : i)}});
}

// Step i of the picture sequence (support/kill_titles.h).
inline id3::Result PictureStep(const std::string& path, int i) {
    bool found = false;
    if (kPictureSizes[i] == 0)
        return id3::RemovePicture(path, 0, &found);
    id3::PictureData picture;
    picture.type = PictureType(i);
    picture.mime = "image/jpeg";
    picture.data = PictureBytes(i);
    return id3::SetPicture(path, picture);
}

} // namespace killtest
