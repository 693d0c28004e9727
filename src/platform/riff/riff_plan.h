// How a new form reaches the file: the new file described as stretches (new bytes, or bytes of
// the old file kept), written in place when it has the old size, keeps every old stretch at
// its place and changes one aligned 4 KiB block only, else as a new file renamed over the old.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/fs/safe_write.h"
#include "platform/riff/riff_chunks.h"

namespace riff::detail {

struct Stretch {
    bool kept = false;
    std::vector<std::uint8_t> bytes;  // new bytes
    std::uint64_t from = 0, size = 0; // kept: the old file's bytes [from, from + size)
};

using Plan = std::vector<Stretch>;

inline Stretch NewBytes(std::vector<std::uint8_t> bytes) {
    Stretch s;
    s.size = bytes.size();
    s.bytes = std::move(bytes);
    return s;
}

inline Stretch Kept(std::uint64_t from, std::uint64_t size) {
    Stretch s;
    s.kept = true;
    s.from = from;
    s.size = size;
    return s;
}

// Writes the plan to the open file (after checking that it is unchanged). Nothing differs:
// nothing written. The form's size field is the caller's (in the plan's bytes).
Result WritePlan(safe_write::File& f, const FileReader& reader, const Plan& plan,
                 safe_write::FileOps& ops, Problem* problem);

inline Result FromSafeWrite(safe_write::Error e) {
    return safe_write::ResultOf<Result>(e);
}

} // namespace riff::detail
