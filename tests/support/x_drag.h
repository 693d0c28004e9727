// Drops local paths onto a widget of the program under test through the window system, as a
// user drags them from a file manager: a drag source program of its own (tw_x_drag_source) is
// pressed, moved onto the widget and released by xdotool, and the two programs do the rest by
// XDND. For the tests run through run-under-openbox.sh.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

#include "support/gui_helpers.h"
#include "support/x_input.h"

namespace twtest {

// Notes what of a drag reaches any widget of one top-level window: that it moved over it, and
// that it was dropped there.
class DragSeen : public QObject {
public:
    explicit DragSeen(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~DragSeen() override { qApp->removeEventFilter(this); }
    bool moved = false;
    bool dropped = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == window_) {
            moved = moved || e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove;
            dropped = dropped || e->type() == QEvent::Drop;
        }
        return false;
    }

private:
    QWidget* window_;
};

// Drags the paths onto the widget's point (its coordinates) and lets go there. Returns what the
// drag source reports once the drag has ended: "copy" when the target took the drop as a copy,
// "ignore" when it refused it; an empty text when the source did not start or the drag did not
// end. A drop that the target took has been handled on return (what its handler posts may still
// wait in the queue).
inline std::string DropThroughX(const std::vector<std::string>& paths, QWidget* target,
                                QPoint point) {
    // The source's window (80 by 80) in a corner of the screen that the target's window leaves
    // free, so the press lands on it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect avoid = target->window()->frameGeometry().adjusted(-8, -8, 8, 8);
    const QPoint corners[] = {{screen.right() - 100, screen.bottom() - 100},
                              {screen.left() + 20, screen.bottom() - 100},
                              {screen.right() - 100, screen.top() + 20},
                              {screen.left() + 20, screen.top() + 20}};
    QPoint corner = corners[0];
    for (const QPoint& c : corners)
        if (!QRect(c, QSize(80, 80)).intersects(avoid)) {
            corner = c;
            break;
        }
    QStringList args{QString::number(corner.x()), QString::number(corner.y())};
    for (const std::string& path : paths)
        args << QString::fromStdString(path);
    QProcess source;
    source.start(QStringLiteral(TW_X_DRAG_SOURCE), args);
    QByteArray said;
    // The rest of the line that starts with start, once the source has said it; empty before.
    const auto heard = [&](const QByteArray& start) {
        said += source.readAllStandardOutput();
        const qsizetype at = said.indexOf(start);
        const qsizetype end = at < 0 ? -1 : said.indexOf('\n', at);
        return end < 0 ? QByteArray() : said.mid(at + start.size(), end - at - start.size());
    };
    // The source runs until the drop has been handled: the target fetches the data from it.
    const auto end = [&source](std::string result) {
        source.terminate();
        if (!source.waitForFinished(5000)) {
            source.kill();
            source.waitForFinished();
        }
        return result;
    };
    if (!WaitFor([&] { return !heard("ready ").isEmpty(); }, 10000))
        return end({});
    const QList<QByteArray> ready = heard("ready ").split(' ');
    const QPoint from(ready.value(0).toInt(), ready.value(1).toInt());
    const QPoint to = target->mapToGlobal(point);
    const auto moveTo = [](QPoint p) {
        return Xdo({"mousemove", QString::number(p.x()), QString::number(p.y())});
    };

    // XDND needs motion once the drag has started: steps from the source to the target, each
    // one let through this program's event loop, then nudges on the spot until the target has
    // seen the drag there (each nudge is a new position).
    DragSeen seen(target->window());
    bool moved = moveTo(from) && Xdo({"mousedown", "1"});
    constexpr int kSteps = 12;
    for (int step = 1; moved && step <= kSteps; ++step) {
        moved = moveTo(from + (to - from) * step / kSteps);
        WaitFor([] { return false; }, 20);
    }
    for (int nudge = 0; moved && nudge < 50 && !seen.moved; ++nudge) {
        moved = moveTo(to + QPoint(nudge % 2, 0));
        WaitFor([&] { return seen.moved; }, 100);
    }
    // The target's answer to the last position reaches the source before the button goes up.
    if (moved && moveTo(to))
        WaitFor([] { return false; }, 100);
    Xdo({"mouseup", "1"});
    if (!WaitFor([&] { return !heard("dropped ").isEmpty(); }, 10000))
        return end({});
    const std::string action = heard("dropped ").toStdString();
    if (action != "ignore")
        WaitFor([&] { return seen.dropped; }, 10000);
    DeliverPostedEvents();
    return end(action);
}

} // namespace twtest
