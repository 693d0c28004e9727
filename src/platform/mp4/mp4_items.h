// The item list as the window's fields see it: which items a field reads and writes, and the
// new list a change gives.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/mp4/mp4_layout.h"

namespace mp4::detail {

// The box bytes of an item box of the given type holding one data atom.
std::vector<std::uint8_t> ItemBytes(std::uint32_t type, std::uint32_t dataType,
                                    const std::vector<std::uint8_t>& value);
// A box: header and body.
std::vector<std::uint8_t> BoxBytes(std::uint32_t type, const std::vector<std::uint8_t>& body);

// The contents of the new ilst for the changes (only those whose text differs from the one
// shown); changed false when none does. Unsupported (with why) for a track that is not a
// number, or a number and a total.
Result EditedList(const Layout& l, const Changes& changes, const GenreNames& genres,
                  std::vector<std::uint8_t>* list, bool* changed, const char** why);

// The contents of the new ilst with the covers in one covr item, in the place of the first
// (at the end when there was none; dropped without covers), every other item byte for byte.
std::vector<std::uint8_t> ListWithCovers(const Layout& l, const Covers& covers);

} // namespace mp4::detail
