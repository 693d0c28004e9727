// MP4 writes killed at random moments (kill_writer.cpp, sent SIGKILL): on a file whose moov
// comes before 4 MB of audio (a growing write copies the audio after the new moov) and one
// whose moov comes after it (the copy ends with the new moov), the file is always exactly the
// state before the write under way or the one after it.
#include <gtest/gtest.h>

#include "kill_sequence.h"
#include "support/files.h"
#include "support/kill_loop.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
           std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

// The fixture with its mdat made larger by extra bytes of zeros at its end (the chunks stay
// where they are).
Bytes WithLargeAudio(const std::string& fixture, std::size_t extra) {
    Bytes b = twtest::ReadBytes(twtest::Fixture(fixture));
    for (std::size_t at = 0; at + 8 <= b.size(); at += Be32(b, at)) {
        if (Be32(b, at + 4) == 0x6d646174) { // mdat
            const std::uint32_t size = Be32(b, at) + static_cast<std::uint32_t>(extra);
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at + Be32(b, at)), extra, 0);
            for (int i = 0; i < 4; ++i)
                b[at + static_cast<std::size_t>(i)] =
                    static_cast<std::uint8_t>(size >> (24 - 8 * i));
            return b;
        }
    }
    throw std::runtime_error("no mdat in " + fixture);
}

void KillAtRandomMoments(const std::string& fixture, bool restores, int rounds) {
    ScratchDir dir;
    const Bytes start = WithLargeAudio(fixture, std::size_t{4} << 20);
    std::vector<Bytes> states{start};
    const std::string replay = dir.PathOf("replay.m4a");
    twtest::WriteBytes(replay, start);
    mp4::TagRegion first;
    if (restores) {
        ASSERT_EQ(mp4::CaptureTagRegion(replay, &first), mp4::Result::Ok);
    }
    for (int i = 0; i < mp4killtest::Steps(restores); ++i) {
        ASSERT_EQ(mp4killtest::Step(replay, i, restores, first), mp4::Result::Ok) << "step " << i;
        states.push_back(twtest::ReadBytes(replay));
    }
    twtest::KillAtRandomMoments(TW_KILL_WRITER, restores ? "--restores" : nullptr,
                                dir.Folder("work") + "/file.m4a", states, rounds);
}

TEST(Mp4KilledWrites, LeaveOldOrNewWithMoovBeforeTheAudio) {
    KillAtRandomMoments("mp4/aac-noroom.m4a", false, 150);
}

TEST(Mp4KilledWrites, LeaveOldOrNewWithMoovAfterTheAudio) {
    KillAtRandomMoments("mp4/aac-last.m4a", false, 100);
}

TEST(Mp4KilledWrites, AndRestoresLeaveOldOrNew) {
    KillAtRandomMoments("mp4/aac-room.m4a", true, 100);
}

} // namespace
