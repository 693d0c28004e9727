#include "app/resizer_arithmetic.h"

#include <algorithm>

int ResizeDelta(int mode, int newSize, int prevSize, int designSize) {
    if (mode != 0)
        return newSize - prevSize;
    return std::max(newSize, designSize) - std::max(prevSize, designSize);
}

ui::Rect ApplyAnchorFlags(ui::Rect r, std::uint32_t flags, int dx, int dy) {
    if (flags & RZ_SIZE_Y)
        r.bottom += dy;
    if (flags & RZ_SIZE_X)
        r.right += dx;
    if (flags & RZ_MOVE_Y) {
        r.top += dy;
        r.bottom += dy;
    }
    if (flags & RZ_MOVE_X) {
        r.left += dx;
        r.right += dx;
    }
    return r;
}
