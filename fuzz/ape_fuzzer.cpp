// libFuzzer entry for the APE layer: arbitrary bytes as a WavPack, Monkey's Audio, Musepack or
// TrueAudio file (a scratch copy), read, written twice and its first tags put back; the checks
// are in ape_fuzz_one.cpp.
#include <cstddef>
#include <cstdint>

#include "ape_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzApeOne(data, size);
    return 0;
}
