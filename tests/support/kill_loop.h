// The parts of the kill-loop tests shared by every format: a writer process started with its
// standard output on a pipe, waited for, and the files a killed write left beside the file.
// Header-only and free of Qt.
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

namespace twtest {

struct KillWriter {
    pid_t pid = -1;
    int out = -1; // the read end of its standard output
};

// Runs program with the path and, when not null, one more argument.
inline KillWriter StartKillWriter(const char* program, const std::string& path, const char* extra) {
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
        ::execl(program, program, path.c_str(), extra, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Waits for the writer to end; returns what it wrote (one byte per finished write).
inline std::string FinishKillWriter(const KillWriter& w, int* status) {
    std::string done;
    char buffer[64];
    for (ssize_t n; (n = ::read(w.out, buffer, sizeof buffer)) > 0;)
        done.append(buffer, static_cast<std::size_t>(n));
    ::close(w.out);
    ::waitpid(w.pid, status, 0);
    return done;
}

// Removes everything in the folder but the file itself: what a killed write left beside it.
inline int RemoveLeftoversBeside(const std::string& folder, const std::string& keep) {
    int removed = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().string() != keep) {
            std::filesystem::remove_all(e.path());
            ++removed;
        }
    }
    return removed;
}

// The loop: states[0] is the file before the writer's first step and states[i] the file after
// step i, as a replay without kills made them. The writer (program path [extra]) is run once
// whole (it must pass through the same states; how long it takes sets the range of the kill
// moments), then rounds times from states[0] and sent SIGKILL at a random moment: every time
// the file must be exactly the state before the step under way or the one after it.
inline void KillAtRandomMoments(const char* program, const char* extra, const std::string& path,
                                const std::vector<Bytes>& states, int rounds) {
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::size_t steps = states.size() - 1;
    WriteBytes(path, states.front());
    const auto begin = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(FinishKillWriter(StartKillWriter(program, path, extra), &status),
              std::string(steps, 'x'));
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - begin)
                           .count();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(ReadBytes(path) == states.back()) << "the writer's states differ";

    std::printf("%lld us for the whole sequence\n", static_cast<long long>(whole));
    std::mt19937 random(20261226);
    int leftovers = 0;
    for (int round = 0; round < rounds; ++round) {
        WriteBytes(path, states.front());
        const KillWriter w = StartKillWriter(program, path, extra);
        ::usleep(static_cast<useconds_t>(random() % static_cast<std::uint64_t>(whole + 1)));
        ::kill(w.pid, SIGKILL);
        const std::string done = FinishKillWriter(w, &status);
        ASSERT_EQ(done.find('F'), std::string::npos) << "a write failed, round " << round;
        const Bytes now = ReadBytes(path);
        // Finished steps are counted only once their byte is out: the next may be done too.
        const std::size_t n = done.size();
        const bool before = states[n] == now, after = n + 1 < states.size() && states[n + 1] == now;
        ASSERT_TRUE(before || after)
            << "round " << round << " after " << n << " steps: the file is neither old nor new";
        leftovers += RemoveLeftoversBeside(folder, path);
    }
    std::printf("%d kills, %d files left beside\n", rounds, leftovers);
}

} // namespace twtest
