// Modal dialogs built from templates, message maps and data exchange.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/templates.h"
#include "platform/ui/window.h"

namespace ui {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// System commands (low four bits clear).
inline constexpr unsigned SC_SIZE = 0xF000;
inline constexpr unsigned SC_MINIMIZE = 0xF020;
inline constexpr unsigned SC_MAXIMIZE = 0xF030;
inline constexpr unsigned SC_CLOSE = 0xF060;
inline constexpr unsigned SC_RESTORE = 0xF120;

// Virtual-key codes carried by key notifications: letters and digits as their upper-case ASCII.
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_F1 = 0x70;
inline constexpr int VK_F5 = 0x74;

enum class Event {
    Command,         // button click (BN_CLICKED) or menu command, by control/command ID
    EditChange,      // EN_CHANGE
    SelChange,       // CBN_SELCHANGE / LBN_SELCHANGE
    ItemChanged,     // LVN_ITEMCHANGED: a row's selected or focused state changed
    Click,           // NM_CLICK
    DblClk,          // NM_DBLCLK
    RClick,          // NM_RCLICK
    KeyDown,         // LVN_KEYDOWN
    HeaderItemClick, // HDN_ITEMCLICK; its ID is 0, the header's
    SysCommand,      // ID 0
    Paint,           // ID 0
    Size,            // ID 0
    HelpInfo,        // ID 0; F1 anywhere in the window
    DropFiles,       // ID 0; local files or folders dropped on the window
    Accelerator,     // ID 0; Ctrl+Z, Ctrl+Shift+Z (shift) and Ctrl+Y (key 'Z' or 'Y', ctrl)
                     // outside a text box, which keeps its own undo; Ctrl+I (key 'I') and
                     // Ctrl+L (key 'L') anywhere
};

inline constexpr int kMouseLeft = 0;
inline constexpr int kMouseRight = 1;
inline constexpr int kMouseMiddle = 2;

// Size types of Event::Size.
inline constexpr int SIZE_RESTORED = 0;
inline constexpr int SIZE_MINIMIZED = 1;
inline constexpr int SIZE_MAXIMIZED = 2;

// What a handler learns about the event; fields that do not apply keep their defaults.
struct Notification {
    int id = 0;
    Event event = Event::Command;
    int item = -1;         // row of a list notification, -1 for none (empty area)
    unsigned oldState = 0; // ItemChanged: the row's states before and after
    unsigned newState = 0;
    int key = 0;             // KeyDown: virtual-key code
    bool ctrl = false;       // KeyDown: Ctrl was down with that key
    bool shift = false;      // Accelerator: Shift was down too
    int column = -1;         // HeaderItemClick
    int button = kMouseLeft; // HeaderItemClick
    unsigned command = 0;    // SysCommand
    int sizeType = 0;        // Size
    int cx = 0;
    int cy = 0;
    std::vector<std::string> paths; // DropFiles: the local paths, as the file system's bytes
    long result = 0;                // notification result / handler's return value
};

class Dialog;
using HandlerFn = void (*)(Dialog&, Notification&);

struct MessageEntry {
    int id;
    Event event;
    HandlerFn handler;
};

namespace detail {
template <class T> struct MemberClass;
template <class C, class R, class... A> struct MemberClass<R (C::*)(A...)> { using type = C; };

template <auto Method> void Invoke(Dialog& dialog, Notification& n) {
    using C = typename MemberClass<decltype(Method)>::type;
    C& self = static_cast<C&>(dialog);
    if constexpr (std::is_invocable_v<decltype(Method), C&, Notification&>) {
        if constexpr (std::is_void_v<std::invoke_result_t<decltype(Method), C&, Notification&>>)
            (self.*Method)(n);
        else
            n.result = static_cast<long>((self.*Method)(n));
    } else {
        if constexpr (std::is_void_v<std::invoke_result_t<decltype(Method), C&>>)
            (self.*Method)();
        else
            n.result = static_cast<long>((self.*Method)());
    }
}
struct DialogImpl;
DialogImpl* ImplOf(const Dialog& dialog); // for the framework's own sources
} // namespace detail

// One message-map entry: On<&CMyDlg::OnThing>(IDC_THING, Event::Command). The handler takes
// nothing or a Notification&, and may return a value, which becomes n.result.
template <auto Method> constexpr MessageEntry On(int id, Event event) {
    return {id, event, &detail::Invoke<Method>};
}

// Data exchange between members and controls. Calls after a failed check do nothing.
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate);
    const bool m_bSaveAndValidate;

    void Control(int id, Window& control); // attaches the control object to control id
    // Exchanges the text; maxChars > 0 is a maximum in characters (checked when saving) that also
    // becomes the edit's typing limit in both directions. -1: no maximum.
    void Text(int id, std::string& value, int maxChars = -1);
    void Check(int id, int& value);
    bool Failed() const { return failed_; }

private:
    Dialog& dialog_;
    bool failed_ = false;
};

// The window's system menu: Restore, Minimize, Maximize, Close, then whatever is appended.
class SystemMenu {
public:
    explicit SystemMenu(Dialog* owner) : owner_(owner) {}
    bool IsNull() const { return owner_ == nullptr; }
    void AppendSeparator() const;
    void AppendItem(unsigned command, const std::string& text) const;

private:
    Dialog* owner_;
};

// An icon from the resources (icon 128 holds 16- and 32-pixel images).
class Icon {
public:
    Icon() = default;
    static Icon Load(int resourceId); // a null icon when there is no such resource
    bool IsNull() const { return id_ == 0; }
    int Id() const { return id_; }

private:
    explicit Icon(int id) : id_(id) {}
    int id_ = 0;
};

class Dialog : public Window {
public:
    Dialog(const DialogTemplate& tpl, Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Builds the window, runs OnInitDialog, shows it and runs its modal loop.
    // Returns the code given to EndDialog, IDCANCEL for DestroyWindow or a quit request.
    int DoModal();
    // Builds a panel template (kChild) as a child widget of parent, runs OnInitDialog and shows
    // it; another template becomes a modeless window owned by parent, shown when kVisible.
    // The window lives until DestroyWindow or the destructor. False when a panel has no parent.
    bool Create(const Window& parent);
    void EndDialog(int result);
    void DestroyWindow();
    bool UpdateData(bool saveAndValidate = true);

    const DialogTemplate& Template() const { return tpl_; }
    Dialog* Parent() const { return parent_; }

    bool IsIconic() const;
    bool IsZoomed() const;
    void ShowMinimized();
    void ShowMaximized();
    void ShowNormal();
    SystemMenu GetSystemMenu(); // a null menu when the template has no system menu
    void SetIcon(const Icon& icon, bool big);
    // Paint handlers only: draws the icon at the client position.
    void DrawIcon(int x, int y, const Icon& icon);
    // Converts a rectangle in dialog units to pixels with this dialog's font.
    Rect MapDialogRect(const Rect& dialogUnits) const;
    // Posts a command to this dialog, delivered as Event::Command after the current event.
    void PostCommand(int id);

    // Default handling, for handlers that pass an event on.
    void DefaultSysCommand(unsigned command);
    void DefaultPaint();

protected:
    virtual bool OnInitDialog(); // UpdateData(false); returns true (focus to first tab stop)
    virtual void OnOK();         // UpdateData(true), then EndDialog(IDOK) on success
    virtual void OnCancel();     // EndDialog(IDCANCEL)
    virtual void DoDataExchange(DataExchange& dx);
    virtual std::span<const MessageEntry> GetMessageMap() const { return {}; }

private:
    friend struct detail::DialogImpl;
    friend detail::DialogImpl* detail::ImplOf(const Dialog& dialog);
    const DialogTemplate& tpl_;
    Dialog* parent_;
    std::unique_ptr<detail::DialogImpl> impl_;
};

} // namespace ui
