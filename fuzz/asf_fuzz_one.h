// One fuzz input for the ASF metadata editor, shared by the libFuzzer target and the replay test.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the bytes to a scratch file, opens and reads it, sets one attribute and checks what
// the write left. Aborts with a message on stderr when a check fails.
void FuzzAsfOne(const std::uint8_t* data, std::size_t size);
