// Writes killed at random moments: a writer process (kill_writer.cpp) sets a sequence of titles
// on a file with a large picture, in place and growing (and, in one test, puts the first tag
// region back after each, as Undo does), and is sent SIGKILL. Every time, the file must be
// exactly one of the states the sequence passes through: the one before the write that was
// under way or the one after it, never a mix.
#include <gtest/gtest.h>

#include "kill_sequence.h"
#include "platform/id3/id3.h"
#include "support/files.h"
#include "support/id3_cases.h"
#include "support/kill_loop.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

// The sequences of writes killed: titles, titles with restores, pictures.
enum class Sequence { Titles, Restores, Pictures };

void KillWritesOf(std::size_t pictureBytes, bool titleLast, Sequence sequence, int rounds) {
    const bool restores = sequence == Sequence::Restores;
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
    const int steps =
        sequence == Sequence::Pictures ? killtest::kPictureSteps : killtest::Steps(restores);
    for (int i = 0; i < steps; ++i) {
        const id3::Result r = sequence == Sequence::Pictures
                                  ? killtest::PictureStep(replay, i)
                                  : killtest::Step(replay, i, restores, first);
        ASSERT_EQ(r, id3::Result::Ok) << "step " << i;
        states.push_back(twtest::ReadBytes(replay));
    }

    const char* option = sequence == Sequence::Restores   ? "--restores"
                         : sequence == Sequence::Pictures ? "--pictures"
                                                          : nullptr;
    twtest::KillAtRandomMoments(TW_KILL_WRITER, option, dir.Folder("work") + "/file.mp3", states,
                                rounds);
}

TEST(KilledWrites, LeaveOldOrNewWithAOneMegabytePictureAfterTheTitle) {
    KillWritesOf(std::size_t{1} << 20, false, Sequence::Titles, 200);
}

TEST(KilledWrites, LeaveOldOrNewWithAFiveMegabytePictureAfterTheTitle) {
    KillWritesOf(std::size_t{5} << 20, false, Sequence::Titles, 100);
}

// A region put back is as safe: with the picture before the title, and small enough to be kept.
TEST(KilledWrites, AndRestoresLeaveOldOrNew) {
    KillWritesOf(std::size_t{512} << 10, true, Sequence::Restores, 100);
}

// Pictures set, replaced and removed beside a picture the file already has.
TEST(KilledWrites, OfPicturesLeaveOldOrNew) {
    KillWritesOf(std::size_t{256} << 10, false, Sequence::Pictures, 150);
}

} // namespace
