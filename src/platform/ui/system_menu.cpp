// The window's system menu (Alt+Space): the standard commands, the entries initialisation adds
// and their default handling.
#include "platform/ui/dialog.h"

#include <QCoreApplication>

#include "platform/ui/internal.h"

namespace ui {

namespace detail {

void DialogImpl::ShowSystemMenu() {
    if (!widget || !(owner.Template().style & kSysMenu))
        return;
    std::vector<MenuItem> items = {
        {static_cast<int>(SC_RESTORE), "&Restore"},
        {static_cast<int>(SC_MINIMIZE), "Mi&nimize"},
        {static_cast<int>(SC_MAXIMIZE), "Ma&ximize"},
        {static_cast<int>(SC_CLOSE), "&Close"},
    };
    for (const MenuExtra& extra : systemMenuExtras) {
        if (extra.command == 0 && extra.text.empty())
            items.push_back({0, nullptr});
        else
            items.push_back({static_cast<int>(extra.command), extra.text.c_str()});
    }
    const MenuItem top[] = {{0, "System", items}};
    const MenuTemplate menu{0, top};
    const std::uint32_t style = owner.Template().style;
    const Qt::WindowStates state = widget->windowState();
    auto enabled = [&](unsigned command) {
        switch (command) {
        case SC_RESTORE:
            return bool(state & (Qt::WindowMinimized | Qt::WindowMaximized));
        case SC_MINIMIZE:
            return (style & kMinimizeBox) && !(state & Qt::WindowMinimized);
        case SC_MAXIMIZE:
            return (style & kMaximizeBox) && !(state & Qt::WindowMaximized);
        default:
            return true;
        }
    };
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    const unsigned command = RunMenu(menu, 0, Point{corner.x(), corner.y()}, enabled);
    if (command != 0 && widget)
        QCoreApplication::postEvent(widget, new CommandEvent(static_cast<int>(command), true));
}

} // namespace detail

void SystemMenu::AppendSeparator() const {
    if (owner_)
        detail::ImplOf(*owner_)->systemMenuExtras.push_back({0, std::string()});
}

void SystemMenu::AppendItem(unsigned command, const std::string& text) const {
    if (owner_)
        detail::ImplOf(*owner_)->systemMenuExtras.push_back({command, text});
}

SystemMenu Dialog::GetSystemMenu() {
    return SystemMenu((tpl_.style & kSysMenu) ? this : nullptr);
}

void Dialog::DefaultSysCommand(unsigned command) {
    switch (command & 0xFFF0) {
    case SC_RESTORE:
        ShowNormal();
        break;
    case SC_MINIMIZE:
        ShowMinimized();
        break;
    case SC_MAXIMIZE:
        ShowMaximized();
        break;
    case SC_CLOSE:
        if (!impl_->child)
            impl_->Command(IDCANCEL);
        break;
    default:
        break;
    }
}

} // namespace ui
