// APE-tagged files built byte by byte for the tests of the APE layer.
#pragma once

#include <cstdint>
#include <string>

#include "support/files.h"

namespace apetest {

using twtest::Bytes;

inline void Append32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline void AppendItem(Bytes& b, const std::string& key, std::uint32_t flags, const Bytes& value) {
    Append32(b, static_cast<std::uint32_t>(value.size()));
    Append32(b, flags);
    b.insert(b.end(), key.begin(), key.end());
    b.push_back(0);
    b.insert(b.end(), value.begin(), value.end());
}

inline void AppendFooter(Bytes& b, std::uint32_t size, std::uint32_t flags) {
    const char* id = "APETAGEX";
    b.insert(b.end(), id, id + 8);
    Append32(b, 2000);
    Append32(b, size);
    Append32(b, 3);
    Append32(b, flags);
    b.insert(b.end(), 8, 0);
}

// The untagged TrueAudio fixture with an APE tag of a title, a picture of the given size and
// an album, with header and footer.
inline Bytes WithPicture(std::size_t pictureBytes) {
    Bytes file = twtest::ReadBytes(twtest::Fixture("ape/untagged.tta"));
    Bytes items;
    AppendItem(items, "Title", 0, Bytes{'s', 't', 'a', 'r', 't'});
    Bytes picture(pictureBytes);
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i * 131 + 7);
    AppendItem(items, "Cover Art (Front)", 2, picture);
    AppendItem(items, "Album", 0, Bytes{'k', 'e', 'p', 't'});
    const auto size = static_cast<std::uint32_t>(items.size() + 32);
    AppendFooter(file, size, 0xA0000000u);
    file.insert(file.end(), items.begin(), items.end());
    AppendFooter(file, size, 0x80000000u);
    return file;
}

} // namespace apetest
