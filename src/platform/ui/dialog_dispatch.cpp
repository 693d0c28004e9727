// Message routing: a notification or command through the message map to its handler, the
// dialog keys (Enter, Escape, F1, Alt+Space), dropped files, painting and the first focus.
#include "platform/ui/dialog.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

#include "platform/fs/fs.h"
#include "platform/ui/edit_widget.h"
#include "platform/ui/internal.h"
#include "platform/ui/services.h"

namespace ui {

namespace detail {

void Guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const fs::FileException& e) {
        ui::MessageBox(e.what(), MessageIcon::Stop);
    }
}

void DialogImpl::Dispatch(Notification& n, bool fromControl) {
    // Notifications that a data transfer causes in the controls are not handled.
    if (!widget || (fromControl && exchanging > 0))
        return;
    for (const MessageEntry& e : owner.GetMessageMap()) {
        if (e.id == n.id && e.event == n.event) {
            Guarded([&] { e.handler(owner, n); });
            return;
        }
    }
    if (n.event == Event::Command && n.id == IDOK)
        Guarded([&] { owner.OnOK(); });
    else if (n.event == Event::Command && n.id == IDCANCEL)
        Guarded([&] { owner.OnCancel(); });
    else if (n.event == Event::SysCommand)
        Guarded([&] { owner.DefaultSysCommand(n.command); });
}

void DialogImpl::Command(int id) {
    Notification n;
    n.id = id;
    n.event = Event::Command;
    Dispatch(n, false);
}

void DialogImpl::SysCommand(unsigned command) {
    Notification n;
    n.id = 0;
    n.event = Event::SysCommand;
    n.command = command;
    Dispatch(n, false);
}

bool DialogImpl::HandleEvent(QEvent* e) {
    if (e->type() != CommandEventType())
        return false;
    auto* c = static_cast<CommandEvent*>(e);
    if (c->system)
        SysCommand(static_cast<unsigned>(c->id));
    else
        Command(c->id);
    return true;
}

bool DialogImpl::RouteKey(QObject* target, QKeyEvent* e) {
    // A panel leaves the dialog keys to the window that hosts it.
    if (child || !widget)
        return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    switch (e->key()) {
    case Qt::Key_F1: {
        Notification n;
        n.id = 0;
        n.event = Event::HelpInfo;
        Dispatch(n, false);
        return true;
    }
    case Qt::Key_Space:
        if (mods != Qt::AltModifier)
            return false;
        ShowSystemMenu();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods & (Qt::AltModifier | Qt::ControlModifier))
            return false;
        Enter(target);
        return true;
    case Qt::Key_Escape:
        if (mods != Qt::NoModifier)
            return false;
        Command(IDCANCEL);
        return true;
    case Qt::Key_I:
    case Qt::Key_L:
    case Qt::Key_Z:
    case Qt::Key_Y: {
        // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y are the window's accelerators, except in a text box,
        // which keeps its own undo; Ctrl+I and Ctrl+L are the window's everywhere.
        const bool shift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
        const bool undoKey = e->key() == Qt::Key_Z || e->key() == Qt::Key_Y;
        const bool textBox =
            qobject_cast<QLineEdit*>(target) || qobject_cast<QAbstractSpinBox*>(target);
        if ((mods != Qt::ControlModifier && !(shift && e->key() == Qt::Key_Z)) ||
            !Handles(Event::Accelerator) || (undoKey && textBox))
            return false;
        Notification n;
        n.id = 0;
        n.event = Event::Accelerator;
        n.key = e->key() == Qt::Key_Z   ? 'Z'
                : e->key() == Qt::Key_Y ? 'Y'
                : e->key() == Qt::Key_I ? 'I'
                                        : 'L';
        n.ctrl = true;
        n.shift = shift;
        Dispatch(n, false);
        return true;
    }
    default:
        return false;
    }
}

void DialogImpl::Enter(QObject* target) {
    // A push button with the focus takes Enter; else the default push button; else IDOK.
    const std::span<const ControlTemplate> t = owner.Template().controls;
    QObject* focus = target;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i] == focus && t[i].kind == ControlKind::PushButton) {
            if (controls[i]->isEnabled())
                Command(t[i].id);
            return;
        }
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (t[i].kind == ControlKind::PushButton && (t[i].style & kDefaultButton)) {
            if (controls[i]->isEnabled())
                Command(t[i].id);
            return;
        }
    }
    Command(IDOK);
}

void DialogImpl::OnCloseBox() {
    SysCommand(SC_CLOSE);
}

bool DialogImpl::Handles(Event event) const {
    for (const MessageEntry& e : owner.GetMessageMap())
        if (e.event == event)
            return true;
    return false;
}

void DialogImpl::DropFiles(std::vector<std::string> paths) {
    Notification n;
    n.id = 0;
    n.event = Event::DropFiles;
    n.paths = std::move(paths);
    Dispatch(n, false);
}

bool DialogImpl::OnPaint() {
    if (!Handles(Event::Paint))
        return false;
    inPaint = true;
    Notification n;
    n.id = 0;
    n.event = Event::Paint;
    Dispatch(n, false);
    inPaint = false;
    return true;
}

void DialogImpl::FocusFirstTabStop() {
    for (QWidget* c : controls) {
        if (c->isEnabled() && !c->isHidden() && (c->focusPolicy() & Qt::TabFocus)) {
            c->setFocus(Qt::TabFocusReason);
            if (auto* e = dynamic_cast<EditWidget*>(c))
                e->selectAll();
            return;
        }
    }
}

} // namespace detail

} // namespace ui
