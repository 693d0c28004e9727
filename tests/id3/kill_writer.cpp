// The writer of the kill-loop test: runs the steps of killtest::Step on the file in turn and
// writes one byte to standard output after each step that succeeded ("x"), or "F" and exits 1
// on a failure; with --pictures the steps of killtest::PictureStep. Usage: id3_kill_writer FILE
// [--restores|--pictures]
#include <cstring>

#include "kill_sequence.h"
#include "platform/id3/id3.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3)
        return 2;
    if (argc == 3 && std::strcmp(argv[2], "--pictures") == 0)
        return killtest::RunSteps(killtest::kPictureSteps, [&](int i) {
            return killtest::PictureStep(argv[1], i) == id3::Result::Ok;
        });
    if (argc == 3 && std::strcmp(argv[2], "--restores") != 0)
        return 2;
    const bool restores = argc == 3;
    id3::TagRegion first;
    if (restores && id3::CaptureTagRegion(argv[1], &first) != id3::Result::Ok)
        return 1;
    return killtest::RunSteps(killtest::Steps(restores), [&](int i) {
        return killtest::Step(argv[1], i, restores, first) == id3::Result::Ok;
    });
}
