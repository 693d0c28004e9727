// The writer of the kill-loop test: runs the steps of killtest::Step on the file in turn and
// writes one byte to standard output after each step that succeeded ("x"), or "F" and exits 1
// on a failure; with --pictures the steps of killtest::PictureStep. Usage: id3_kill_writer FILE
// [--restores|--pictures]
#include <unistd.h>

#include <cstring>

#include "kill_sequence.h"
#include "platform/id3/id3.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3)
        return 2;
    if (argc == 3 && std::strcmp(argv[2], "--pictures") == 0) {
        for (int i = 0; i < killtest::kPictureSteps; ++i) {
            const bool ok = killtest::PictureStep(argv[1], i) == id3::Result::Ok;
            if (::write(1, ok ? "x" : "F", 1) != 1 || !ok)
                return 1;
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[2], "--restores") != 0)
        return 2;
    const bool restores = argc == 3;
    id3::TagRegion first;
    if (restores && id3::CaptureTagRegion(argv[1], &first) != id3::Result::Ok)
        return 1;
    for (int i = 0; i < killtest::Steps(restores); ++i) {
        const bool ok = killtest::Step(argv[1], i, restores, first) == id3::Result::Ok;
        if (::write(1, ok ? "x" : "F", 1) != 1 || !ok)
            return 1;
    }
    return 0;
}
