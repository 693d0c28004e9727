// What the fuzz targets of the tag writers check alike: the file operations of a scratch write
// (no fsync; the writes and renames counted) and the rule of in-place writes. Header-only.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fs/safe_write.h"

namespace fuzz_checks {

// Scratch files need no fsync; skipping it keeps the fuzzer fast. The writes and renames are
// counted, for the rule of in-place writes.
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
    std::uint64_t first = 0, last = 0; // the last write's span
};

// A write that changed the file in place did so with one pwrite within one aligned 4 KiB block
// (anything larger goes through a new file renamed over the old one). fail reports a breach.
inline void CheckInPlaceRule(const ScratchOps& ops, const std::vector<std::uint8_t>& before,
                             const std::vector<std::uint8_t>& after, void (*fail)(const char*)) {
    if (ops.renames > 0)
        return;
    if (before == after) {
        if (ops.writes != 0)
            fail("a write that changed nothing wrote");
        return;
    }
    if (ops.writes != 1)
        fail("an in-place write was not one pwrite");
    if (ops.first / 4096 != (ops.last - 1) / 4096)
        fail("an in-place write crossed an aligned 4 KiB block");
}

} // namespace fuzz_checks
