// The tests' own walk (free of the fixture paths, for the fuzz target too) of a WAV or AIFF file's
// top-level chunks, independent of platform/riff: each chunk's identifier and whole bytes (header,
// data, pad byte), in order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace twtest {

using Bytes = std::vector<std::uint8_t>;

struct WalkedChunk {
    std::string id;
    Bytes bytes;
};

inline std::vector<WalkedChunk> WalkChunks(const Bytes& f) {
    std::vector<WalkedChunk> chunks;
    if (f.size() < 12)
        return chunks;
    const bool big = std::string(f.begin(), f.begin() + 4) == "FORM";
    std::size_t at = 12;
    while (at + 8 <= f.size()) {
        const std::uint32_t size =
            big ? std::uint32_t{f[at + 4]} << 24 | std::uint32_t{f[at + 5]} << 16 |
                      std::uint32_t{f[at + 6]} << 8 | f[at + 7]
                : std::uint32_t{f[at + 7]} << 24 | std::uint32_t{f[at + 6]} << 16 |
                      std::uint32_t{f[at + 5]} << 8 | f[at + 4];
        const std::size_t end = std::min<std::size_t>(f.size(), at + 8 + size + (size & 1));
        chunks.push_back({std::string(f.begin() + static_cast<std::ptrdiff_t>(at),
                                      f.begin() + static_cast<std::ptrdiff_t>(at + 4)),
                          Bytes(f.begin() + static_cast<std::ptrdiff_t>(at),
                                f.begin() + static_cast<std::ptrdiff_t>(end))});
        at = end;
    }
    return chunks;
}

// The chunks other than the tag chunks (ID3, and LIST of type INFO).
inline std::vector<WalkedChunk> OtherChunks(const Bytes& f) {
    std::vector<WalkedChunk> others;
    for (WalkedChunk& c : WalkChunks(f)) {
        const bool info = c.id == "LIST" && c.bytes.size() >= 12 &&
                          std::string(c.bytes.begin() + 8, c.bytes.begin() + 12) == "INFO";
        if (c.id != "ID3 " && c.id != "id3 " && !info)
            others.push_back(std::move(c));
    }
    return others;
}

inline bool operator==(const WalkedChunk& a, const WalkedChunk& b) {
    return a.id == b.id && a.bytes == b.bytes;
}

} // namespace twtest
