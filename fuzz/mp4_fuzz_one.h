// One fuzz input for the MP4 layer, shared by the libFuzzer target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the bytes to a scratch .m4a file, reads it, writes it twice (a growing change and a
// small one), puts the first list back, and checks what each write left. Aborts with a message
// on stderr when a check fails.
void FuzzMp4One(const std::uint8_t* data, std::size_t size);
