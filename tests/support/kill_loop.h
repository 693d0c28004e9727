// Writes killed at random moments, for any format's writer: a writer process runs a sequence of
// writes on a file (writing one byte to standard output after each that succeeded, "x", or "F"
// on a failure) and is sent SIGKILL at a random moment. Every time, the file must be exactly
// one of the states the sequence passes through: the one before the write under way or the one
// after it, never a mix. Header-only and free of Qt.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files.h"

namespace killtest {

struct Writer {
    pid_t pid = -1;
    int out = -1; // the read end of its standard output
};

// Starts `program path [option]`.
inline Writer StartWriter(const char* program, const std::string& path, const char* option) {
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
        ::execl(program, program, path.c_str(), option, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Waits for the writer to end; returns what it wrote (one byte per finished write).
inline std::string Finish(const Writer& w, int* status) {
    std::string done;
    char buffer[64];
    for (ssize_t n; (n = ::read(w.out, buffer, sizeof buffer)) > 0;)
        done.append(buffer, static_cast<std::size_t>(n));
    ::close(w.out);
    ::waitpid(w.pid, status, 0);
    return done;
}

// Removes everything in the folder but the file itself: what a killed write left beside it.
inline int RemoveLeftovers(const std::string& folder, const std::string& keep) {
    int removed = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().string() != keep) {
            std::filesystem::remove_all(e.path());
            ++removed;
        }
    }
    return removed;
}

// Runs `program path option` on path (alone in folder) from states[0], once whole (it must pass
// through states to the last) and then rounds times killed at a random moment within the time
// the whole run took, checking the file each time.
inline void KillAtRandomMoments(const char* program, const char* option, const std::string& folder,
                                const std::string& path, const std::vector<twtest::Bytes>& states,
                                int rounds) {
    const std::size_t steps = states.size() - 1;
    twtest::WriteBytes(path, states.front());
    const auto begin = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(Finish(StartWriter(program, path, option), &status), std::string(steps, 'x'));
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - begin)
                           .count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(twtest::ReadBytes(path) == states.back()) << "the writer's states differ";

    std::printf("%lld us for the whole sequence\n", static_cast<long long>(whole));
    std::mt19937 random(20261226);
    int leftovers = 0;
    for (int round = 0; round < rounds; ++round) {
        twtest::WriteBytes(path, states.front());
        const Writer w = StartWriter(program, path, option);
        ::usleep(static_cast<useconds_t>(random() % static_cast<std::uint64_t>(whole + 1)));
        ::kill(w.pid, SIGKILL);
        const std::string done = Finish(w, &status);
        ASSERT_EQ(done.find('F'), std::string::npos) << "a write failed, round " << round;
        const twtest::Bytes now = twtest::ReadBytes(path);
        // Finished steps are counted only once their byte is out: the next may be done too.
        const std::size_t n = done.size();
        const bool before = states[n] == now, after = n + 1 < states.size() && states[n + 1] == now;
        ASSERT_TRUE(before || after)
            << "round " << round << " after " << n << " steps: the file is neither old nor new";
        leftovers += RemoveLeftovers(folder, path);
    }
    std::printf("%d kills, %d files left beside\n", rounds, leftovers);
}

} // namespace killtest
