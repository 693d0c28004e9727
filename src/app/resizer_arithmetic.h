// The layout helper's arithmetic: how far a control moves when its parent changes size, and
// which of its edges follow. Plain functions, free of the window.
#pragma once

#include <cstdint>

#include "platform/ui/geometry.h"

// Anchor flags, combinable; their effects add up.
inline constexpr std::uint32_t RZ_MOVE_X = 1; // left and right edges move by dx
inline constexpr std::uint32_t RZ_MOVE_Y = 2; // top and bottom edges move by dy
inline constexpr std::uint32_t RZ_SIZE_X = 4; // the right edge moves by dx
inline constexpr std::uint32_t RZ_SIZE_Y = 8; // the bottom edge moves by dy

// The change in one direction for new size, previous size and design size. Clamped mode
// (mode 0) never lets a control go above or left of its design position.
int ResizeDelta(int mode, int newSize, int prevSize, int designSize);

// Applies the anchor flags to a rectangle: size Y, size X, move Y, move X, in that order.
ui::Rect ApplyAnchorFlags(ui::Rect r, std::uint32_t flags, int dx, int dy);
