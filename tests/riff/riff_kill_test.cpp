// WAV and AIFF writes killed at random moments (SIGKILL to riff_kill_writer) on files with a
// few megabytes of audio: a WAV whose RIFF INFO chunk before the audio and ID3 chunk after it
// are kept in step, and an AIFF whose ID3 chunk is put back after each write. Every time the
// file must be exactly the state before the write under way or the one after it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "riff/riff_chunk_walk.h"
#include "riff/riff_kill_sequence.h"
#include "support/files.h"
#include "support/kill_loop.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;

// The fixture with its audio chunk (data or SSND) grown to about size bytes of a pattern.
Bytes WithLargeAudio(const std::string& fixture, std::size_t size) {
    const Bytes small = twtest::ReadBytes(twtest::Fixture(fixture));
    const bool aiff = std::string(small.begin(), small.begin() + 4) == "FORM";
    Bytes out(small.begin(), small.begin() + 12);
    const auto put32 = [&](Bytes& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(v >> (aiff ? 24 - 8 * i : 8 * i));
    };
    for (const twtest::WalkedChunk& c : twtest::WalkChunks(small)) {
        Bytes chunk = c.bytes;
        if (c.id == "data" || c.id == "SSND") {
            for (std::size_t i = chunk.size(); i < size; ++i)
                chunk.push_back(static_cast<std::uint8_t>(i * 7));
            if (chunk.size() & 1)
                chunk.push_back(0);
            put32(chunk, 4, static_cast<std::uint32_t>(chunk.size() - 8));
        }
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    put32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

void KillLoop(const char* fixture, bool restores, int rounds) {
    twtest::ScratchDir dir;
    std::vector<Bytes> states{WithLargeAudio(fixture, std::size_t{3} << 20)};
    const std::string replay = dir.PathOf("replay");
    twtest::WriteBytes(replay, states[0]);
    riff::TagRegion first;
    if (restores) {
        ASSERT_EQ(riff::CaptureTagRegion(replay, &first), riff::Result::Ok);
    }
    for (int i = 0; i < killtest::Steps(restores); ++i) {
        ASSERT_EQ(riffkill::Step(replay, i, restores, first), riff::Result::Ok) << "step " << i;
        states.push_back(twtest::ReadBytes(replay));
    }
    twtest::KillAtRandomMoments(TW_KILL_WRITER, restores ? "--restores" : nullptr,
                                dir.Folder("work") + "/file", states, rounds);
}

TEST(KilledRiffWrites, LeaveOldOrNewWithInfoBeforeAndId3AfterTheAudio) {
    KillLoop("riff/both.wav", false, 150);
}

TEST(KilledRiffWrites, AndRestoresLeaveOldOrNew) {
    KillLoop("riff/id3.aiff", true, 100);
}

} // namespace
