// The file operations of a fuzz target's writes: no fsync on scratch files (it keeps the fuzzer
// fast), and the writes and renames counted, for the rule of in-place writes. Header-only; for
// the fuzz targets built on platform/fs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/fs/safe_write.h"

namespace fuzz_scratch {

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
// (anything larger goes through a new file renamed over the old one); one that changed nothing
// wrote nothing. Aborts with "<who> fuzz check failed: ..." otherwise.
inline void CheckInPlaceRule(const char* who, const ScratchOps& ops,
                             const std::vector<std::uint8_t>& before,
                             const std::vector<std::uint8_t>& after) {
    const char* failed = nullptr;
    if (ops.renames > 0)
        return;
    if (before == after)
        failed = ops.writes != 0 ? "a write that changed nothing wrote" : nullptr;
    else if (ops.writes != 1)
        failed = "an in-place write was not one pwrite";
    else if (ops.first / 4096 != (ops.last - 1) / 4096)
        failed = "an in-place write crossed an aligned 4 KiB block";
    if (failed != nullptr) {
        std::fprintf(stderr, "%s fuzz check failed: %s\n", who, failed);
        std::abort();
    }
}

} // namespace fuzz_scratch
