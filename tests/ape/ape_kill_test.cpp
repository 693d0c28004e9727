// Writes killed at random moments: a writer process (ape_kill_writer.cpp) sets a sequence of
// titles on a WavPack file whose APE tag holds a large picture, in place and growing (and, in
// one test, puts the first tag region back after each, as Undo does), and is sent SIGKILL.
// Every time, the file must be exactly the state before the write under way or the one after.
#include <gtest/gtest.h>

#include <cstring>

#include "ape_kill_sequence.h"
#include "support/files.h"
#include "support/kill_loop.h"
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

void Append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendItem(Bytes& b, const std::string& key, std::uint32_t flags, const Bytes& value) {
    Append32(b, static_cast<std::uint32_t>(value.size()));
    Append32(b, flags);
    b.insert(b.end(), key.begin(), key.end());
    b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
}

void AppendFooter(Bytes& b, std::uint32_t size, std::uint32_t flags) {
    const char* id = "APETAGEX";
    b.insert(b.end(), id, id + 8);
    Append32(b, 2000);
    Append32(b, size);
    Append32(b, 3);
    Append32(b, flags);
    b.insert(b.end(), 8, 0);
}

// The untagged TrueAudio fixture with an APE tag of a title, a picture of the given size and
// an album, with header and footer.
Bytes WithPicture(std::size_t pictureBytes) {
    Bytes file = twtest::ReadBytes(twtest::Fixture("ape/untagged.tta"));
    Bytes items;
    AppendItem(items, "Title", 0, Bytes{'s', 't', 'a', 'r', 't'});
    Bytes picture(pictureBytes);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i * 131 + 7);
    AppendItem(items, "Cover Art (Front)", 2, picture);
    AppendItem(items, "Album", 0, Bytes{'k', 'e', 'p', 't'});
    const auto size = static_cast<std::uint32_t>(items.size() + 32);
    AppendFooter(file, size, 0xA0000000u);
    file.insert(file.end(), items.begin(), items.end());
    AppendFooter(file, size, 0x80000000u);
    return file;
}

void KillWritesOf(std::size_t pictureBytes, bool restores, int rounds) {
    ScratchDir dir;
    std::vector<Bytes> states{WithPicture(pictureBytes)};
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
