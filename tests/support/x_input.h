// X input for the tests that drive the real window on a display of their own (run through
// run-under-openbox.sh): xdotool's clicks and keys, rows of the main window's list selected by
// clicks, and an answerer for a question box that a handler shows modally.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "app/tag_editor_dlg.h"
#include "resources/resource.h"
#include "support/gui_helpers.h"

namespace twtest {

inline bool Xdo(const QStringList& args) {
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// A left click at a widget's point, Ctrl held when asked, as the window system delivers it.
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

// Clicks the main window's rows in turn, Ctrl held from the second on, each once the one before
// is the current row; returns once all of them are selected.
inline void SelectRowsThroughX(const CTagEditorDlg& dlg, std::initializer_list<int> rows) {
    auto* view = ControlAs<QTableView>(dlg, IDC_FILE_LIST);
    ASSERT_NE(view, nullptr);
    bool first = true;
    for (int row : rows) {
        const QModelIndex index = view->model()->index(row, 0);
        ASSERT_TRUE(ClickAt(view->viewport(), view->visualRect(index).center(), !first));
        first = false;
        ASSERT_TRUE(WaitFor([&] { return dlg.m_nCurrentItem == row; }));
    }
    ASSERT_TRUE(WaitFor(
        [&] { return dlg.m_listFiles.GetSelectedCount() == static_cast<int>(rows.size()); }));
}

// Answers the question box once it shows and has the keyboard: answer(box) sends the X input.
// The box is modal inside the Write Tags handler, so the answer runs from a timer.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::function<bool(QMessageBox&)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->isActiveWindow())
                return;
            timer_.stop();
            text = box->text().toStdString();
            icon = box->icon();
            defaultButton = box->standardButton(box->defaultButton());
            sent = answer_(*box);
        });
        timer_.start();
    }
    std::string text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool sent = false;

private:
    std::function<bool(QMessageBox&)> answer_;
    QTimer timer_;
};

} // namespace twtest
