// Writes killed at random moments: a writer process (ape_kill_writer.cpp) sets a sequence of
// titles on a WavPack file whose APE tag holds a large picture, in place and growing (and, in
// one test, puts the first tag region back after each, as Undo does), and is sent SIGKILL.
// Every time, the file must be exactly the state before the write under way or the one after.
#include <gtest/gtest.h>

#include "ape_files.h"
#include "ape_kill_sequence.h"
#include "support/files.h"
#include "support/kill_loop.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

void KillWritesOf(std::size_t pictureBytes, bool restores, int rounds) {
    ScratchDir dir;
    std::vector<Bytes> states{apetest::WithPicture(pictureBytes)};
    const std::string replay = dir.PathOf("replay.tta");
    twtest::WriteBytes(replay, states.front());
    ape::TagRegion first;
    if (restores) {
        ASSERT_TRUE(ape::CaptureTagRegion(replay, &first).ok());
    }
    for (int i = 0; i < apekill::Steps(restores); ++i) {
        ASSERT_EQ(apekill::Step(replay, i, restores, first), ape::Result::Ok) << "step " << i;
        states.push_back(twtest::ReadBytes(replay));
    }
    twtest::KillAtRandomMoments(TW_KILL_WRITER, restores ? "--restores" : nullptr,
                                dir.Folder("work") + "/file.tta", states, rounds);
}

TEST(ApeKilledWrites, LeaveOldOrNewWithAOneMegabytePicture) {
    KillWritesOf(std::size_t{1} << 20, false, 200);
}

TEST(ApeKilledWrites, AndRestoresLeaveOldOrNew) {
    KillWritesOf(std::size_t{512} << 10, true, 100);
}

} // namespace
