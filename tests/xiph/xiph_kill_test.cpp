// FLAC and Ogg writes killed at random moments (support/kill_loop.h): a writer process
// (xiph_kill_writer.cpp) sets a sequence of titles on a file whose comment holds a large item,
// in place and growing (and, in one test, puts the first tag region back after each, as Undo
// does), or sets and removes pictures on a FLAC file, and is sent SIGKILL.
#include <gtest/gtest.h>

#include "support/files.h"
#include "support/kill_loop.h"
#include "support/scratch_dir.h"
#include "xiph_kill_sequence.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

void KillWrites(const char* fixture, std::size_t itemBytes, bool restores, int rounds) {
    ScratchDir dir;
    const std::string name = std::string(fixture).substr(5);
    const std::string replay = dir.Copy(fixture, "replay-" + name);
    ASSERT_TRUE(xiph::Edit(replay, killtest::ContainerOf(replay), [&](xiph::Comment& c) {
                    c.items.push_back("LARGE=" + std::string(itemBytes, 'q'));
                    return true;
                }).ok());

    // The states the sequence passes through, written here without kills.
    std::vector<Bytes> states{twtest::ReadBytes(replay)};
    xiph::TagRegion first;
    if (restores) {
        ASSERT_TRUE(xiph::CaptureTagRegion(replay, killtest::ContainerOf(replay), &first).ok());
    }
    for (int i = 0; i < killtest::Steps(restores); ++i) {
        ASSERT_EQ(killtest::Step(replay, i, restores, first), xiph::Result::Ok) << "step " << i;
        states.push_back(twtest::ReadBytes(replay));
    }
    const std::string folder = dir.Folder("work");
    twtest::KillAtRandomMoments(TW_KILL_WRITER, restores ? "--restores" : nullptr,
                                folder + "/" + name, states, rounds);
}

TEST(KilledXiphWrites, LeaveOldOrNewInAFlacFileWithAOneMegabyteItem) {
    KillWrites("xiph/tagged.flac", std::size_t{1} << 20, false, 150);
}

TEST(KilledXiphWrites, LeaveOldOrNewInAnOggFileWithAOneMegabyteItem) {
    KillWrites("xiph/tagged.ogg", std::size_t{1} << 20, false, 100);
}

TEST(KilledXiphWrites, AndRestoresLeaveOldOrNew) {
    KillWrites("xiph/tagged.flac", std::size_t{256} << 10, true, 60);
    KillWrites("xiph/tagged.opus", std::size_t{256} << 10, true, 60);
}

// Pictures set, replaced and removed beside a large picture the FLAC file already has: the
// first step in place (the front cover before the comment shrinks into the padding), the
// others by a new file.
TEST(KilledXiphWrites, OfFlacPicturesLeaveOldOrNew) {
    ScratchDir dir;
    const std::string replay = dir.Copy("pictures/ordered.flac", "replay.flac");
    xiph::PictureBlock large;
    large.type = 8;
    large.mime = "image/jpeg";
    large.data.assign(std::size_t{256} << 10, 'q');
    ASSERT_TRUE(xiph::EditFlacPictures(replay, [&](xiph::FlacPictures& p, xiph::Comment&) {
                    p.added.push_back(xiph::PictureBody(large));
                    return true;
                }).ok());
    std::vector<Bytes> states{twtest::ReadBytes(replay)};
    for (int i = 0; i < killtest::kPictureSteps; ++i) {
        ASSERT_EQ(killtest::PictureStep(replay, i), xiph::Result::Ok) << "step " << i;
        states.push_back(twtest::ReadBytes(replay));
    }
    twtest::KillAtRandomMoments(TW_KILL_WRITER, "--pictures", dir.Folder("work") + "/file.flac",
                                states, 150);
}

} // namespace
