// The framework's inner parts, shared by its sources: the registry that turns handles into
// widgets, the dialog's implementation, the host widgets of dialogs and panels, and the state
// of modal loops and the quit request. Only platform/ui includes this header.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/services.h"

class QKeyEvent;
class QMimeData;

namespace ui::detail {

struct DialogImpl;

enum class WidgetType { Dialog, Control, Foreign };

struct WidgetInfo {
    WidgetType type = WidgetType::Foreign;
    ControlKind kind = ControlKind::StaticText;
    int id = 0;
    std::uint32_t style = 0;
    DialogImpl* dialog = nullptr; // the dialog that built it; for a dialog, its own
    std::string raw;              // text last set by program, byte for byte
    QString shown;                // what that text became on screen
};

// UTF-8 bytes to Qt text and back, NUL bytes included.
inline QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToUtf8(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Handles are the widgets' addresses; a handle whose widget is gone yields null.
QWidget* ToWidget(const Widget* handle);
WidgetInfo* InfoOf(const QWidget* widget);
inline Widget* HandleOf(QWidget* widget) {
    return reinterpret_cast<Widget*>(widget);
}
void Register(QWidget* widget, WidgetInfo info);

// Virtual-key code of a key event (letters and digits as upper-case ASCII), 0 when unknown.
int VirtualKey(const QKeyEvent* e);

// Local files or folders are among the dragged items (a web address dragged in is none).
bool DragsLocalFiles(const QMimeData* mime);

// Rounds a * b / c to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// Events the framework posts to itself.
QEvent::Type CommandEventType();
QEvent::Type QuitEventType();
class CommandEvent : public QEvent {
public:
    CommandEvent(int command, bool sys) : QEvent(CommandEventType()), id(command), system(sys) {}
    int id;      // command ID, or the system command
    bool system; // delivered as Event::SysCommand
};

// Every modal loop the framework runs registers here, so that a quit request can end it and
// the event pump knows when a nested loop has taken over.
class ModalLoopScope {
public:
    explicit ModalLoopScope(std::function<void()> end);
    ~ModalLoopScope();
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;
};
int ModalDepth();
bool QuitPending();

// A progress bar with the 16-bit range and the stepping of the platform's control.
class ProgressWidget : public QProgressBar {
public:
    explicit ProgressWidget(QWidget* parent);
    int lower = 0;
    int upper = 100;
    int pos = 0;
    int step = 10;
    void Show();
};

// A list box that knows whether the framework itself is changing its selection.
class ListBoxWidget : public QListWidget {
public:
    using QListWidget::QListWidget;
    int programmatic = 0;
};

struct DialogImpl {
    explicit DialogImpl(Dialog& owner);
    ~DialogImpl();

    Dialog& owner;
    QWidget* widget = nullptr; // the dialog window or panel, null before it is built
    bool child = false;        // a panel inside another widget
    QFont font;
    int baseX = 0;
    int baseY = 0;
    std::vector<QWidget*> controls; // template order
    int exchanging = 0;
    bool running = false; // its modal loop runs
    bool ended = false;
    int result = IDCANCEL;
    bool inPaint = false;
    struct MenuExtra {
        unsigned command;
        std::string text; // empty with command 0: a separator
    };
    std::vector<MenuExtra> systemMenuExtras;
    QIcon icon;
    int lastSizeType = -1;
    int lastCx = -1;
    int lastCy = -1;

    void EnsureMetrics();
    void Build(QWidget* parent, bool asChild);
    void Destroy();
    QWidget* Control(int id) const;
    void Dispatch(Notification& n, bool fromControl);
    void Command(int id);
    void SysCommand(unsigned command);

    // Hooks of the host widget.
    bool HandleEvent(QEvent* e);
    bool RouteKey(QObject* target, QKeyEvent* e);
    void OnCloseBox();
    void OnStateChange();
    void SendSize();
    bool OnPaint();
    // Whether the message map has an entry for the event, whatever its ID.
    bool Handles(Event event) const;
    void DropFiles(std::vector<std::string> paths);

    void FocusFirstTabStop();
    void ShowSystemMenu();
    // Widens labels and check boxes whose text the dialog font draws wider than their template.
    void WidenClippedTexts();
    void WidenCrowdedButtons();
    // Gives each field, check box and list the name of its label (see AccessibleName).
    void NameControls();

    // The window's size in the normal state (neither maximised nor minimised), which is also its
    // minimum size, and its maximum without a maximise box. The only writer of that size.
    void SetNormalSize(QSize size);
    const QSize& NormalSize() const { return normalSize_; }

private:
    QSize normalSize_;
    QWidget* CreateControl(const ControlTemplate& t, QWidget* parent);
    void Enter(QObject* target);
};

// The implementation behind a dialog, for the framework's sources.
DialogImpl* ImplOf(const Dialog& dialog);

// The window a new modal dialog belongs to: its parent, else the main window, else whatever
// modal window is showing.
QWidget* OwnerWidget(const Dialog& dialog);

// Cuts a host widget loose from its dialog: none of its events reach the dialog any more.
void DetachHost(QWidget* host);

// Runs f; a file exception that escapes it ends the command and is shown with a stop icon.
void Guarded(const std::function<void()>& f);

QIcon LoadQIcon(int resourceId);

// Shows submenu `submenu` of menu at the screen point (the test chooser, when installed, picks
// instead) and returns the chosen command, 0 when dismissed. enabled says which commands can be
// chosen; all can when it is empty.
unsigned RunMenu(const MenuTemplate& menu, int submenu, Point screenPos,
                 const std::function<bool(unsigned)>& enabled = {});

} // namespace ui::detail
