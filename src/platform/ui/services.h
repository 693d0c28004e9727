// Framework services outside any one dialog: message boxes, the wait cursor, popup menus, the
// event pump for long commands, and the application object.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace ui {

enum class MessageIcon { None, Information, Exclamation, Stop, Question };

// A modal box with an OK button, captioned with the application name. Returns IDOK.
int MessageBox(const std::string& text, MessageIcon icon = MessageIcon::Exclamation);

struct MessageBoxRecord {
    std::string caption;
    std::string text;
    MessageIcon icon;
};
// Tests install a recorder; while one is installed no box is shown. An empty function removes it.
void SetMessageBoxRecorder(std::function<void(const MessageBoxRecord&)> recorder);

// A modal box with Yes and No buttons (No the default; Escape is No), with the question icon.
// Returns IDYES or IDNO.
int MessageBoxYesNo(const std::string& text);
// Tests install a recorder that answers instead (IDYES or IDNO); while one is installed no box
// is shown. An empty function removes it.
void SetYesNoRecorder(std::function<int(const MessageBoxRecord&)> recorder);

// A modal box with Yes, No and Cancel buttons (No the default; Escape is Cancel), with the
// question icon. Returns IDYES, IDNO or IDCANCEL (also when a quit request is pending).
int MessageBoxYesNoCancel(const std::string& text);
// Tests install a recorder that answers instead (IDYES, IDNO; anything else is IDCANCEL); while
// one is installed no box is shown. An empty function removes it.
void SetYesNoCancelRecorder(std::function<int(const MessageBoxRecord&)> recorder);

// Counted wait cursor: shown while the count is above 0.
void BeginWaitCursor();
void EndWaitCursor();
int WaitCursorCount();
class WaitCursor {
public:
    WaitCursor() { BeginWaitCursor(); }
    ~WaitCursor() { EndWaitCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

Point GetCursorPos(); // mouse pointer, screen coordinates

// Shows submenu `submenu` of the menu at the screen point until the user chooses or dismisses
// it. A chosen command reaches owner as Event::Command after the menu has closed.
void TrackPopupMenu(const MenuTemplate& menu, int submenu, Point screenPos, Dialog& owner);
// The same with greyed items: enabled says which commands can be chosen.
void TrackPopupMenu(const MenuTemplate& menu, int submenu, Point screenPos, Dialog& owner,
                    const std::function<bool(unsigned command)>& enabled);
// Tests install a chooser: it gets what would be shown and returns the command (0: dismissed).
void SetPopupMenuRecorder(
    std::function<int(const MenuTemplate& menu, int submenu, Point screenPos)> chooser);
// While a test chooser runs: whether the menu shows the command enabled.
bool PopupMenuItemEnabled(int command);

// What PumpPendingEvents does with the user's input to `window` and its children.
enum class PumpInput {
    Deliver,          // delivered as usual (an Escape key press after onEscape has run)
    HoldExceptEscape, // dropped, except an Escape key press, which only runs onEscape
};

// For a long command: delivers the events waiting for `window` and its children, drops those for
// any other window (their repaints wait for the end of the pump), and calls onEscape for an
// Escape key press before it is delivered, once per press, whether it comes from the window
// system or straight to a widget. While that key is held, its repeats go nowhere, also after the
// pump, until it is released and pressed again. Returns true when a quit request was met; the
// request is then posted again for the modal loop.
bool PumpPendingEvents(Dialog& window, const std::function<void()>& onEscape,
                       PumpInput input = PumpInput::Deliver);

// Ends the running modal loops with this exit code (the quit message). The request stays
// pending, so a modal loop started afterwards ends at once, until it is taken.
void PostQuitMessage(int exitCode);
// Takes a pending quit request: true and its exit code when there was one. RunApplication
// ends with this; tests use it to start clean.
bool TakeQuitRequest(int* exitCode = nullptr);

// The application object: one static instance. RunApplication makes the GUI, calls InitInstance
// and returns the exit code.
class Application {
public:
    Application();
    virtual ~Application();
    virtual bool InitInstance() = 0;

    static Application* Instance();
    Dialog* m_pMainWnd = nullptr;
    const std::vector<std::string>& Arguments() const { return args_; }

private:
    friend int RunApplication(int argc, char** argv);
    std::vector<std::string> args_;
};
int RunApplication(int argc, char** argv);

// The executable's base name (captions message boxes) and full path.
std::string AppName();
std::string ExecutablePath();

} // namespace ui
