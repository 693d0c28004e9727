// What the writing fuzz targets check of how a write reached the file: file operations that
// skip the fsync of scratch files and count the writes and renames, and the rule of in-place
// writes. Header-only; aborts with a message when a check fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/fs/safe_write.h"

namespace fuzz_writes {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Scratch files need no fsync. Writes and renames are counted, for the rule of in-place writes.
class ScratchOps : public safe_write::FileOps {
public:
    int Sync(int) override { return 0; }
    ssize_t PWrite(int fd, const void* data, std::size_t size, off_t offset) override {
        ++writes;
        first = static_cast<std::uint64_t>(offset);
        last = first + size;
        return FileOps::PWrite(fd, data, size, offset);
    }
    int Rename(const char* from, const char* to) override {
        ++renames;
        return FileOps::Rename(from, to);
    }
    int writes = 0, renames = 0;
    std::uint64_t first = 0, last = 0;
};

// A write that changed the file in place did so with one pwrite within one aligned 4 KiB block
// (anything larger goes through a new file renamed over the old one).
inline void CheckInPlaceRule(const ScratchOps& ops, const std::vector<std::uint8_t>& before,
                             const std::vector<std::uint8_t>& after) {
    if (ops.renames > 0)
        return;
    if (before == after) {
        if (ops.writes != 0)
            Fail("a write that changed nothing wrote");
        return;
    }
    if (ops.writes != 1)
        Fail("an in-place write was not one pwrite");
    if (ops.first / 4096 != (ops.last - 1) / 4096)
        Fail("an in-place write crossed an aligned 4 KiB block");
}

} // namespace fuzz_writes
