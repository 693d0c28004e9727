// Little-endian numbers in bytes, and the APE tag's layout, shared by the layer's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/ape/ape.h"

namespace ape::detail {

inline unsigned Le16(const std::uint8_t* p) {
    return static_cast<unsigned>(p[0] | (p[1] << 8));
}

inline std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline constexpr std::size_t kFooterSize = 32;
inline constexpr std::uint32_t kHasHeader = 0x80000000u;
inline constexpr std::uint32_t kHasNoFooter = 0x40000000u;
inline constexpr std::uint32_t kIsHeader = 0x20000000u;
inline constexpr std::uint32_t kVersion2 = 2000;
inline constexpr std::uint32_t kVersion1 = 1000;

// The 32 bytes of an APE tag's footer (or header).
struct Footer {
    std::uint32_t version = 0;
    std::uint32_t size = 0; // items and footer
    std::uint32_t count = 0;
    std::uint32_t flags = 0;
    bool hasHeader() const { return version == kVersion2 && (flags & kHasHeader) != 0; }
};

// Whether the 32 bytes at p are "APETAGEX" and the rest of a footer or header.
bool ParseFooter(const std::uint8_t* p, Footer* footer);

// Reads n bytes at offset (counted from the tag's start) into data; false with errno set.
using TagReader = std::function<bool(std::size_t offset, std::size_t n, std::uint8_t* data)>;

// The items of a whole tag ([header] items footer, size bytes) as stored, binary values left
// out but for their first bytes (Item::valueRead false) unless binaryValues: null when they walk
// completely, else what is wrong (a text of static storage). A read that fails: *readFailed, with
// errno set.
const char* ParseItems(const TagReader& read, std::size_t size, const Footer& footer,
                       bool binaryValues, std::vector<Item>* items, bool* readFailed);

// A whole APEv2 tag of the items: a header when asked, the footer; flags are the tag flags
// kept from the old tag (the read-only bit), without the header and footer bits.
std::vector<std::uint8_t> RenderTag(const std::vector<Item>& items, bool header,
                                    std::uint32_t flags);

} // namespace ape::detail
