// Moves and stretches the child controls of one parent window when the parent's client area
// changes size. Each control carries anchor flags saying which of its edges follow the change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/resizer_arithmetic.h"
#include "platform/ui/window.h"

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
