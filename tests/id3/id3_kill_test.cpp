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
#include "support/scratch_dir.h"

namespace {

using twtest::Bytes;
using twtest::ScratchDir;

struct Writer {
    pid_t pid = -1;
    int out = -1; // the read end of its standard output
};

// The sequences of writes killed: titles, titles with restores, pictures.
enum class Sequence { Titles, Restores, Pictures };

Writer StartWriter(const std::string& path, Sequence sequence) {
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        const char* option = sequence == Sequence::Restores   ? "--restores"
                             : sequence == Sequence::Pictures ? "--pictures"
                                                              : nullptr;
        ::execl(TW_KILL_WRITER, TW_KILL_WRITER, path.c_str(), option, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Waits for the writer to end; returns what it wrote (one byte per finished write).
std::string Finish(const Writer& w, int* status) {
    std::string done;
    char buffer[64];
    for (ssize_t n; (n = ::read(w.out, buffer, sizeof buffer)) > 0;)
        done.append(buffer, static_cast<std::size_t>(n));
    ::close(w.out);
    ::waitpid(w.pid, status, 0);
    return done;
}

// Removes everything in the folder but the file itself: what a killed write left beside it.
int RemoveLeftovers(const std::string& folder, const std::string& keep) {
    int removed = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().string() != keep) {
            std::filesystem::remove_all(e.path());
            ++removed;
        }
    }
    return removed;
}

void KillAtRandomMoments(std::size_t pictureBytes, bool titleLast, Sequence sequence, int rounds) {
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

    // The writer passes through the same states when it is not killed; how long it takes sets
    // the range of the kill moments.
    const std::string folder = dir.Folder("work");
    const std::string path = folder + "/file.mp3";
    twtest::WriteBytes(path, start);
    const auto begin = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(Finish(StartWriter(path, sequence), &status),
              std::string(static_cast<std::size_t>(steps), 'x'));
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - begin)
                           .count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(twtest::ReadBytes(path) == states.back()) << "the writer's states differ";

    std::printf("%lld us for the whole sequence\n", static_cast<long long>(whole));
    std::mt19937 random(20261226);
    int leftovers = 0;
    for (int round = 0; round < rounds; ++round) {
        twtest::WriteBytes(path, start);
        const Writer w = StartWriter(path, sequence);
        ::usleep(static_cast<useconds_t>(random() % static_cast<std::uint64_t>(whole + 1)));
        ::kill(w.pid, SIGKILL);
        const std::string done = Finish(w, &status);
        ASSERT_EQ(done.find('F'), std::string::npos) << "a write failed, round " << round;
        const Bytes now = twtest::ReadBytes(path);
        // Finished steps are counted only once their byte is out: the next may be done too.
        const std::size_t n = done.size();
        const bool before = states[n] == now, after = n + 1 < states.size() && states[n + 1] == now;
        ASSERT_TRUE(before || after)
            << "round " << round << " after " << n << " steps: the file is neither old nor new";
        leftovers += RemoveLeftovers(folder, path);
    }
    std::printf("%d kills, %d files left beside\n", rounds, leftovers);
}

TEST(KilledWrites, LeaveOldOrNewWithAOneMegabytePictureAfterTheTitle) {
    KillAtRandomMoments(std::size_t{1} << 20, false, Sequence::Titles, 200);
}

TEST(KilledWrites, LeaveOldOrNewWithAFiveMegabytePictureAfterTheTitle) {
    KillAtRandomMoments(std::size_t{5} << 20, false, Sequence::Titles, 100);
}

// A region put back is as safe: with the picture before the title, and small enough to be kept.
TEST(KilledWrites, AndRestoresLeaveOldOrNew) {
    KillAtRandomMoments(std::size_t{512} << 10, true, Sequence::Restores, 100);
}

// Pictures set, replaced and removed beside a picture the file already has.
TEST(KilledWrites, OfPicturesLeaveOldOrNew) {
    KillAtRandomMoments(std::size_t{256} << 10, false, Sequence::Pictures, 150);
}

} // namespace
