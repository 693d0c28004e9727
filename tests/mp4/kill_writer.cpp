// The writer of the MP4 kill test: runs the steps of mp4killtest::Step on the file in turn and
// writes one byte to standard output after each step that succeeded ("x"), or "F" and exits 1
// on a failure. Usage: mp4_kill_writer FILE [--restores]
#include <unistd.h>

#include <cstring>

#include "kill_sequence.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--restores") != 0))
        return 2;
    const bool restores = argc == 3;
    mp4::TagRegion first;
    if (restores && mp4::CaptureTagRegion(argv[1], &first) != mp4::Result::Ok)
        return 1;
    for (int i = 0; i < mp4killtest::Steps(restores); ++i) {
        const bool ok = mp4killtest::Step(argv[1], i, restores, first) == mp4::Result::Ok;
        if (::write(1, ok ? "x" : "F", 1) != 1 || !ok)
            return 1;
    }
    return 0;
}
