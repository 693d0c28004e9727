// One fuzz input for the WAV/AIFF layer, shared by the libFuzzer target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the bytes to a scratch file, reads it, writes it twice (a change that grows the tags
// and one that may fit in place), puts the first tag region back, and checks what each left.
// Aborts with a message on stderr when a check fails.
void FuzzRiffOne(const std::uint8_t* data, std::size_t size);
