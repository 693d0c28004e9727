#include "app/control_resizer.h"

CControlResizer::CControlResizer(ui::Window parent) : m_pParent(parent) {}

CControlResizer::~CControlResizer() {
    RemoveAll();
}

void CControlResizer::Attach(ui::Window parent) {
    m_pParent = parent;
    const ui::Rect client = m_pParent.GetClientRect();
    m_nDesignWidth = client.right;
    m_nDesignHeight = client.bottom;
    TakeCurrentSize();
}

int CControlResizer::AddControl(ui::Window control, std::uint32_t flags) {
    if (control.IsNull() || m_pParent.IsNull())
        return 0;
    m_arrControls.push_back(std::make_unique<Entry>(Entry{control, flags}));
    return 1;
}

int CControlResizer::AddControl(int id, std::uint32_t flags) {
    if (m_pParent.IsNull())
        return 0;
    return AddControl(m_pParent.GetDlgItem(id), flags);
}

void CControlResizer::ResizeAll() {
    if (m_pParent.IsNull())
        return;
    for (const auto& entry : m_arrControls) {
        const ui::Rect screen = entry->hWnd.GetWindowRect();
        const ui::Rect client = m_pParent.GetClientRect();
        const int dx = ResizeDelta(m_nMode, client.right, m_nPrevWidth, m_nDesignWidth);
        const int dy = ResizeDelta(m_nMode, client.bottom, m_nPrevHeight, m_nDesignHeight);
        const ui::Rect moved =
            m_pParent.ScreenToClient(ApplyAnchorFlags(screen, entry->nFlags, dx, dy));
        entry->hWnd.MoveWindow(moved, true);
    }
    TakeCurrentSize();
}

void CControlResizer::TakeCurrentSize() {
    if (m_pParent.IsNull())
        return;
    const ui::Rect client = m_pParent.GetClientRect();
    m_nPrevWidth = client.right - client.left;
    m_nPrevHeight = client.bottom - client.top;
}

void CControlResizer::RemoveAll() {
    while (!m_arrControls.empty())
        m_arrControls.pop_back();
}
