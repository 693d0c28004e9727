// The writer of the WAV/AIFF kill-loop test: runs the steps of riffkill::Step on the file in
// turn, writing "x" after each that succeeded, or "F" and exiting 1 on a failure.
// Usage: riff_kill_writer FILE [--restores]
#include <unistd.h>

#include <cstring>

#include "riff/riff_kill_sequence.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--restores") != 0))
        return 2;
    const bool restores = argc == 3;
    riff::TagRegion first;
    if (restores && riff::CaptureTagRegion(argv[1], &first) != riff::Result::Ok)
        return 1;
    for (int i = 0; i < killtest::Steps(restores); ++i) {
        const bool ok = riffkill::Step(argv[1], i, restores, first) == riff::Result::Ok;
        if (::write(1, ok ? "x" : "F", 1) != 1 || !ok)
            return 1;
    }
    return 0;
}
