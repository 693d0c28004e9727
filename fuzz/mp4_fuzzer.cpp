// libFuzzer entry: arbitrary bytes as an .m4a file, read, written and restored.
#include <cstddef>
#include <cstdint>

#include "mp4_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzMp4One(data, size);
    return 0;
}
