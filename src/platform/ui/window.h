// Window handles and the control classes. A handle is a small value that names a widget owned by
// a dialog; it is "null" until it is attached (by data exchange or GetDlgItem). No Qt type appears
// here: the widget is an opaque pointer that only the framework's sources look inside.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/geometry.h"

namespace ui {

namespace detail {
struct Widget; // opaque: the framework's widget behind a handle
}

class Window {
public:
    Window() = default;
    explicit Window(detail::Widget* w) : w_(w) {}

    bool IsNull() const { return w_ == nullptr; }
    explicit operator bool() const { return w_ != nullptr; }
    detail::Widget* Handle() const { return w_; }
    void Attach(detail::Widget* w) { w_ = w; }

    int GetDlgCtrlID() const;        // 0 for a null handle
    Window GetDlgItem(int id) const; // a child control with that ID, or a null handle
    Rect GetClientRect() const;      // left and top are 0
    Rect GetWindowRect() const;      // in screen coordinates
    Rect ScreenToClient(const Rect& r) const;
    Point ScreenToClient(Point p) const;
    // In the parent's client coordinates (a top-level window: its frame, in screen coordinates).
    void MoveWindow(const Rect& clientRect, bool repaint = true) const;
    std::string GetWindowText() const;
    void SetWindowText(const std::string& text) const;
    // Returns true when the window was disabled before the call (as Win32 EnableWindow does).
    bool EnableWindow(bool enable) const;
    bool IsWindowEnabled() const;
    bool IsWindowVisible() const;
    void SetFocus() const;
    bool HasFocus() const; // the keyboard focus is on this very window
    void Invalidate(bool erase = true) const;
    void UpdateWindow() const; // paint what is pending now

    friend bool operator==(const Window& a, const Window& b) { return a.w_ == b.w_; }

protected:
    detail::Widget* w_ = nullptr;
};

class Edit : public Window {
public:
    using Window::Window;
    // Typing limit in characters; restricts typing and pasting only, never text set by program.
    void SetLimitText(int maxChars) const;
    int GetLimitText() const;
    void SetSel(int start, int end) const; // (0, -1) selects all
    void GetSel(int& start, int& end) const;
    bool IsReadOnly() const;
};

class Button : public Window {
public:
    using Window::Window;
    enum { kUnchecked = 0, kChecked = 1, kIndeterminate = 2 };
    int GetCheck() const;
    void SetCheck(int state) const;
};

// A drop-down list. With kSorted, AddString inserts by case-insensitive byte order.
class ComboBox : public Window {
public:
    using Window::Window;
    static constexpr int kErr = -1;
    int AddString(const std::string& text) const; // position, or kErr
    int InsertString(int index, const std::string& text) const;
    int SetItemData(int index, std::uintptr_t data) const; // kErr for a bad index
    std::uintptr_t GetItemData(int index) const;           // kErr, converted, for a bad index
    int GetCount() const;
    int GetCurSel() const;          // kErr when nothing is selected
    int SetCurSel(int index) const; // the index, or kErr (index -1 clears the selection)
    // First entry from the one after startAfter, wrapping around, whose text begins with prefix,
    // ignoring ASCII case; selects it. startAfter -1 searches from the top. Returns it or kErr.
    int SelectString(int startAfter, const std::string& prefix) const;
    std::string GetLBText(int index) const;
    void ResetContent() const;
    // Selections made by these calls never send a selection-change event.
};

class ListBox : public Window {
public:
    using Window::Window;
    static constexpr int kErr = -1;
    int AddString(const std::string& text) const;
    int InsertString(int index, const std::string& text) const; // -1 appends
    int DeleteString(int index) const;                          // remaining count, or kErr
    std::string GetText(int index) const;
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index) const;
    void ResetContent() const;
};

class ProgressBar : public Window {
public:
    using Window::Window;
    // Both ends are taken modulo 65536, as 16-bit halves of one parameter.
    void SetRange(int lower, int upper) const;
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos) const; // previous position
    int GetPos() const;
    int SetStep(int step) const; // previous step
    // Advances by the step; past the maximum the bar starts over from the minimum.
    int StepIt() const; // previous position
};

// List view item states, next-item flags, column format and extended styles.
inline constexpr unsigned LVIS_FOCUSED = 0x0001;
inline constexpr unsigned LVIS_SELECTED = 0x0002;
inline constexpr unsigned LVNI_ALL = 0x0000;
inline constexpr unsigned LVNI_FOCUSED = 0x0001;
inline constexpr unsigned LVNI_SELECTED = 0x0002;
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr unsigned LVS_EX_GRIDLINES = 0x0001;
inline constexpr unsigned LVS_EX_HEADERDRAGDROP = 0x0010;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr unsigned LVS_EX_FLATSB = 0x0100;

// A report-view list: rows of text cells plus one pointer-sized item data per row. Cells keep the
// exact bytes they were given (the view shows a converted copy), so paths that are not valid
// UTF-8 survive a round trip.
class ListView : public Window {
public:
    using Window::Window;
    using CompareFunc = int (*)(std::uintptr_t lhs, std::uintptr_t rhs, std::uintptr_t param);

    unsigned GetExtendedStyle() const;
    void SetExtendedStyle(unsigned styles) const;
    int InsertColumn(int column, const std::string& heading, int format, int width) const;
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    std::string GetColumnHeading(int column) const;
    // The header's sort arrow on the column, up for ascending; -1 shows none (the start).
    void SetSortIndicator(int column, bool ascending) const;
    int GetSortIndicatorColumn() const; // -1 when none shows
    bool IsSortIndicatorAscending() const;

    int GetItemCount() const;
    int InsertItem(int index, const std::string& label) const; // new row's index, or -1
    bool DeleteAllItems() const;
    bool SetItemText(int row, int column, const std::string& text) const;
    std::string GetItemText(int row, int column) const; // "" for a row or column that is not there
    bool SetItemData(int row, std::uintptr_t data) const;
    std::uintptr_t GetItemData(int row) const; // 0 for a row that is not there
    // row -1 applies the state to every row. Only the bits in mask change.
    bool SetItemState(int row, unsigned state, unsigned mask) const;
    unsigned GetItemState(int row, unsigned mask) const;
    // Next row after start (-1: from the first) that has all states of flags; -1 when none.
    int GetNextItem(int start, unsigned flags) const;
    int GetSelectedCount() const;
    // Exact label (column 0) search ignoring ASCII case, from the row after start (-1: from the
    // first), without wrapping; -1 when none.
    int FindItemExact(int start, const std::string& label) const;
    // Sorts rows by the callback over their item data; selection and focus travel with their rows.
    bool SortItems(CompareFunc compare, std::uintptr_t param) const;
    bool EnsureVisible(int row) const;
};

} // namespace ui
