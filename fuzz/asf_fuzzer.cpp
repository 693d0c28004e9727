// libFuzzer entry: arbitrary bytes as a .wma file, opened, read and written.
#include <cstddef>
#include <cstdint>

#include "asf_fuzz_one.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzAsfOne(data, size);
    return 0;
}
