// One fuzz input for the APE layer, shared by the libFuzzer target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the bytes to a scratch file, reads it, writes two changes (one growing, one small),
// and puts the first tag region back, checking what each left. Aborts with a message on stderr
// when a check fails.
void FuzzApeOne(const std::uint8_t* data, std::size_t size);
