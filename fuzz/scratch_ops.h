// The file operations of the fuzz targets' writes, counted, and the rule of in-place writes
// checked on them. Header-only; shared by the fuzz targets, their replay tests and tests that
// count a write's operations.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/fs/safe_write.h"

namespace fuzz_scratch {

// Scratch files need no fsync; skipping it keeps the fuzzers fast. The writes and renames are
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

// What breaks the rule that a write changing the file in place does so with one pwrite within
// one aligned 4 KiB block (anything larger goes through a new file renamed over the old one),
// and that one changing nothing writes nothing; null when it is kept.
inline const char* InPlaceFault(const ScratchOps& ops, const std::vector<std::uint8_t>& before,
                                const std::vector<std::uint8_t>& after) {
    if (ops.renames > 0)
        return nullptr;
    if (before == after)
        return ops.writes != 0 ? "a write that changed nothing wrote" : nullptr;
    if (ops.writes != 1)
        return "an in-place write was not one pwrite";
    if (ops.first / 4096 != (ops.last - 1) / 4096)
        return "an in-place write crossed an aligned 4 KiB block";
    return nullptr;
}

} // namespace fuzz_scratch
