// Writes killed at random moments: a writer process (kill_writer.cpp) sets a sequence of titles
// on a file with a large picture, in place and growing (and, in one test, puts the first tag
// region back after each, as Undo does), and is sent SIGKILL. Every time, the file must be
// exactly one of the states the sequence passes through: the one before the write that was
// under way or the one after it, never a mix.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "kill_sequence.h"
#include "platform/id3/id3.h"
#include "support/files.h"
#include "support/id3_cases.h"
#include "support/kill_loop.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

void KillAtRandomMoments(std::size_t pictureBytes, bool titleLast, bool restores, int rounds) {
    ScratchDir dir;
    const Bytes start =
        twtest::ReadBytes(twtest::PictureFile(dir.PathOf("original.mp3"), pictureBytes, titleLast));

    // The states the sequence passes through, written here without kills.
    std::vector<Bytes> states{start};
    const std::string replay = dir.PathOf("replay.mp3");
    twtest::WriteBytes(replay, start);
    id3::TagRegion first;
    if (restores) {
        ASSERT_EQ(id3::CaptureTagRegion(replay, &first), id3::Result::Ok);
    }
    const int steps = killtest::Steps(restores);
    for (int i = 0; i < steps; ++i) {
        ASSERT_EQ(killtest::Step(replay, i, restores, first), id3::Result::Ok) << "step " << i;
        states.push_back(twtest::ReadBytes(replay));
    }

    twtest::KillAtRandomMoments(states, dir.Folder("work") + "/file.mp3", TW_KILL_WRITER,
                                restores ? "--restores" : nullptr, rounds);
}

TEST(KilledWrites, LeaveOldOrNewWithAOneMegabytePictureAfterTheTitle) {
    KillAtRandomMoments(std::size_t{1} << 20, false, false, 200);
}

TEST(KilledWrites, LeaveOldOrNewWithAFiveMegabytePictureAfterTheTitle) {
    KillAtRandomMoments(std::size_t{5} << 20, false, false, 100);
}

// A region put back is as safe: with the picture before the title, and small enough to be kept.
TEST(KilledWrites, AndRestoresLeaveOldOrNew) {
    KillAtRandomMoments(std::size_t{512} << 10, true, true, 100);
}

} // namespace
