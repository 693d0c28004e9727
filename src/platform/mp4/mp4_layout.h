// What the MP4 layer's read and write share: big-endian fields, box headers, and a file's
// layout as this layer sees it (its top-level boxes, its moov read whole, the item list in it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/mp4/mp4.h"

namespace mp4::detail {

// An in-place write changes bytes of one aligned block of this size only.
inline constexpr std::uint64_t kBlock = 4096;

inline std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint64_t Be64(const std::uint8_t* p) {
    return std::uint64_t{Be32(p)} << 32 | Be32(p + 4);
}
inline void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
inline void Put64(std::uint8_t* p, std::uint64_t v) {
    Put32(p, static_cast<std::uint32_t>(v >> 32));
    Put32(p + 4, static_cast<std::uint32_t>(v));
}
// A box type from its four characters ("\xa9nam" for ©nam).
constexpr std::uint32_t TypeOf(const char (&s)[5]) {
    return std::uint32_t{static_cast<std::uint8_t>(s[0])} << 24 |
           std::uint32_t{static_cast<std::uint8_t>(s[1])} << 16 |
           std::uint32_t{static_cast<std::uint8_t>(s[2])} << 8 | static_cast<std::uint8_t>(s[3]);
}

// A box: where it starts, its whole size, its type and the size of its header (8, or 16 with a
// 64-bit size).
struct Box {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t header = 8;
    std::uint64_t end() const { return offset + size; }
    std::uint64_t body() const { return offset + header; }
};

// The box whose header starts at data (avail bytes there), at file offset offset, inside a
// parent that ends at limit. A size of 0 runs to limit when toEndAllowed. False when the header
// does not fit or the box is smaller than its header or runs past limit.
bool ParseBox(const std::uint8_t* data, std::size_t avail, std::uint64_t offset,
              std::uint64_t limit, bool toEndAllowed, Box* box);

// A chunk offset table (stco: 32-bit entries, co64: 64-bit): where its entries start in the
// file and how many there are.
struct ChunkTable {
    std::uint64_t entries = 0;
    std::uint32_t count = 0;
    bool wide = false;
};

// An item of the list with the place of its box.
struct ItemBox {
    Box box;
    Item item;
};

struct Layout {
    std::uint64_t fileSize = 0;
    std::vector<Box> top;
    std::size_t moovIndex = 0;
    Box moov;
    std::vector<std::uint8_t> moovBytes; // the whole moov box
    bool fragmented = false;             // a moof box at the top level
    // The containers that exist on the way to the list: moov, then udta and meta when present.
    std::vector<Box> path;
    std::uint32_t metaPrefix = 4; // bytes between meta's header and its first child
    bool hasList = false;
    // The ilst box; without one its size is 0 and its offset where a new one goes (the end of
    // the last container of path).
    Box list;
    std::vector<ItemBox> items;
    std::vector<ChunkTable> chunks;
    AudioInfo audio;
    // The covr items' values were read up to their first kCoverStart bytes (the rest zeros in
    // moovBytes). Such a layout is never written.
    bool coversSkipped = false;

    // The bytes of moov at a file offset inside it.
    const std::uint8_t* At(std::uint64_t offset) const {
        return moovBytes.data() + (offset - moov.offset);
    }
};

// Reads the top-level box headers and moov of the open file, and parses moov: the item list
// (which must parse completely), the chunk offset tables and the audio details. why names what
// is wrong for NotMp4 and Malformed. Without covers, a large moov is read without the bodies
// of its covr items (see Layout::coversSkipped).
Result ReadLayout(int fd, std::uint64_t fileSize, Layout* layout, const char** why, int* error,
                  bool covers = true);

} // namespace mp4::detail
