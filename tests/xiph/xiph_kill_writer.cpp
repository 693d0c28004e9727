// The writer of the FLAC and Ogg kill-loop test: runs the steps of killtest::Step on the file in
// turn and writes one byte to standard output after each step that succeeded ("x"), or "F" and
// exits 1 on a failure. Usage: xiph_kill_writer FILE [--restores]
#include <unistd.h>

#include <cstring>

#include "xiph_kill_sequence.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--restores") != 0))
        return 2;
    const bool restores = argc == 3;
    xiph::TagRegion first;
    if (restores && !xiph::CaptureTagRegion(argv[1], killtest::ContainerOf(argv[1]), &first).ok())
        return 1;
    for (int i = 0; i < killtest::Steps(restores); ++i) {
        const bool ok = killtest::Step(argv[1], i, restores, first) == xiph::Result::Ok;
        if (::write(1, ok ? "x" : "F", 1) != 1 || !ok)
            return 1;
    }
    return 0;
}
