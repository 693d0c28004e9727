// libFuzzer entry for the FLAC and Ogg layer: arbitrary bytes as a FLAC and as an Ogg file (a
// scratch copy), read, written twice and the first tag region put back (xiph_fuzz_one.cpp).
#include <cstddef>
#include <cstdint>

#include "xiph_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzXiphOne(data, size);
    return 0;
}
