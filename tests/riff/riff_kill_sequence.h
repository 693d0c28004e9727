// The sequence of writes of the WAV/AIFF kill-loop test, shared by its writer process and the
// test that replays it: the titles of the MP3 one (some fit in place, others make the tag
// chunks grow or shrink); with restores, each is followed by putting the first region back.
#pragma once

#include <sys/stat.h>

#include <string>

#include "id3/kill_sequence.h"
#include "platform/riff/riff.h"

namespace riffkill {

inline riff::Result Step(const std::string& path, int i, bool restores,
                         const riff::TagRegion& first) {
    if (restores && i % 2 == 1)
        return riff::RestoreTagRegion(path, first, [](const struct stat&) { return true; });
    return riff::Write(path, {{id3::Field::Title, killtest::Title(restores ? i / 2 : i)}});
}

} // namespace riffkill
