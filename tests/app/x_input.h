// X input as the window system delivers it, sent by xdotool on the test's own display.
#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace twtest {

inline bool Xdo(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// A left click at a widget's point, Ctrl held when asked.
inline bool ClickAt(QWidget* widget, QPoint point, bool ctrl = false) {
    const QPoint at = widget->mapToGlobal(point);
    // No --sync: it waits for a motion that never comes when the pointer is there already; the
    // server takes the move before the click anyway.
    QStringList args{"mousemove", QString::number(at.x()), QString::number(at.y())};
    if (ctrl)
        args << "keydown"
             << "ctrl";
    args << "click"
         << "1";
    if (ctrl)
        args << "keyup"
             << "ctrl";
    return Xdo(args);
}
inline bool ClickMiddle(QWidget* widget) {
    return ClickAt(widget, widget->rect().center());
}

} // namespace twtest
