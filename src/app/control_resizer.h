// Moves and stretches the child controls of one parent window when the parent's client area
// changes size. Each control carries anchor flags saying which of its edges follow the change.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/window.h"

// Anchor flags, combinable; their effects add up.
inline constexpr std::uint32_t RZ_MOVE_X = 1; // left and right edges move by dx
inline constexpr std::uint32_t RZ_MOVE_Y = 2; // top and bottom edges move by dy
inline constexpr std::uint32_t RZ_SIZE_X = 4; // the right edge moves by dx
inline constexpr std::uint32_t RZ_SIZE_Y = 8; // the bottom edge moves by dy

class CControlResizer {
public:
    // The parent may be a null window; Attach must run before the first layout pass.
    explicit CControlResizer(ui::Window parent = ui::Window());
    virtual ~CControlResizer();
    CControlResizer(const CControlResizer&) = delete;
    CControlResizer& operator=(const CControlResizer&) = delete;

    // Follows this parent; its current client size becomes the design and the previous size.
    void Attach(ui::Window parent);
    // FALSE, storing nothing, for a null control or while there is no parent.
    int AddControl(ui::Window control, std::uint32_t flags);
    // Registers the parent's child control with that ID; FALSE when there is none.
    int AddControl(int id, std::uint32_t flags);
    // The layout pass: moves every control by the change since the previous pass, then records
    // the current client size. Does nothing at all without a parent.
    virtual void ResizeAll();
    // Records the parent's current client size as the previous size.
    virtual void TakeCurrentSize();
    // Deletes the entries, last first; the controls are not touched.
    void RemoveAll();

    // The change in one direction for new size, previous size and design size. Clamped mode
    // (mode 0) never lets a control go above or left of its design position.
    static constexpr int Delta(int mode, int newSize, int prevSize, int designSize) {
        if (mode != 0)
            return newSize - prevSize;
        return std::max(newSize, designSize) - std::max(prevSize, designSize);
    }
    // Applies the anchor flags to a rectangle: size Y, size X, move Y, move X, in that order.
    static constexpr ui::Rect ApplyFlags(ui::Rect r, std::uint32_t flags, int dx, int dy) {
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

    ui::Window m_pParent; // null: none
    std::int32_t m_nPrevWidth = 0;
    std::int32_t m_nPrevHeight = 0;
    std::int32_t m_nDesignWidth = 0;
    std::int32_t m_nDesignHeight = 0;
    std::int32_t m_nMode = 0; // 0: clamped; any other value: free

    struct Entry {
        ui::Window hWnd;
        std::uint32_t nFlags;
    };
    std::vector<std::unique_ptr<Entry>> m_arrControls; // registration order
};
