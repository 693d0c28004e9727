// One fuzz input for the FLAC and Ogg layer, shared by the libFuzzer target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the bytes to a scratch file and, as each container, reads it, writes it twice (a
// growing change and a small one) and puts the first tag region back; as a FLAC file, sets and
// removes pictures and puts its first metadata back; checking what each step left. Aborts with
// a message on stderr when a check fails.
void FuzzXiphOne(const std::uint8_t* data, std::size_t size);
