// libFuzzer entry for the WAV/AIFF layer: arbitrary bytes as a .wav file (see riff_fuzz_one.cpp).
#include <cstddef>
#include <cstdint>

#include "riff_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzRiffOne(data, size);
    return 0;
}
