// The writer of the FLAC and Ogg kill-loop test: runs the steps of killtest::Step on the file in
// turn and writes one byte to standard output after each step that succeeded ("x"), or "F" and
// exits 1 on a failure; with --pictures the steps of killtest::PictureStep. Usage:
// xiph_kill_writer FILE [--restores|--pictures]
#include <cstring>

#include "xiph_kill_sequence.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[2], "--pictures") == 0)
        return killtest::RunSteps(killtest::kPictureSteps, [&](int i) {
            return killtest::PictureStep(argv[1], i) == xiph::Result::Ok;
        });
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--restores") != 0))
        return 2;
    const bool restores = argc == 3;
    xiph::TagRegion first;
    if (restores && !xiph::CaptureTagRegion(argv[1], killtest::ContainerOf(argv[1]), &first).ok())
        return 1;
    return killtest::RunSteps(killtest::Steps(restores), [&](int i) {
        return killtest::Step(argv[1], i, restores, first) == xiph::Result::Ok;
    });
}
