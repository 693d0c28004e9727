// Helpers for GUI tests of dialogs built by platform/ui: find a control by ID, click, type and
// press keys through QTest, work a report list, wait, run a modal dialog with an action that
// ends it, and record message boxes and popup menus.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/services.h"

// Readable QString in GoogleTest failures.
void PrintTo(const QString& text, std::ostream* os);

namespace twtest {

// The widget behind a handle, a dialog or one of its controls; null when there is none.
QWidget* Widget(const ui::Window& window);
QWidget* Control(const ui::Dialog& dialog, int id);
template <class T> T* ControlAs(const ui::Dialog& dialog, int id) {
    return qobject_cast<T*>(Control(dialog, id));
}

// The spot that activates the widget, in its coordinates: a check box's box, else the middle.
QPoint ClickSpot(QWidget* widget);
// Mouse clicks at that spot.
void Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void Click(const ui::Dialog& dialog, int id, Qt::MouseButton button = Qt::LeftButton);

// Types text into the widget as key presses that carry the text (any characters).
void Type(QWidget* widget, const QString& text);
void Type(const ui::Dialog& dialog, int id, const QString& text);

void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void PressKey(const ui::Dialog& dialog, int id, Qt::Key key,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Report lists: rows by their first cell, the empty area below the rows, header sections.
void ClickRow(const ui::Dialog& dialog, int listId, int row,
              Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void DoubleClickRow(const ui::Dialog& dialog, int listId, int row);
// False when the list has no empty area to click.
bool ClickListEmptyArea(const ui::Dialog& dialog, int listId,
                        Qt::MouseButton button = Qt::LeftButton);
bool DoubleClickListEmptyArea(const ui::Dialog& dialog, int listId);
void ClickHeader(const ui::Dialog& dialog, int listId, int column,
                 Qt::MouseButton button = Qt::LeftButton);

// Processes events until predicate holds or timeoutMs passes; the predicate's last value.
bool WaitFor(const std::function<bool()>& predicate, int timeoutMs = 5000);

// Processes events until every event posted before the call has been delivered (posted events
// arrive in order, so a marker posted now arrives after them); false when the marker has not
// arrived after timeoutMs.
bool DeliverPostedEvents(int timeoutMs = 5000);

// Runs dialog.DoModal(). Once the dialog shows, action(dialog) runs; it should end the dialog
// (a click on OK, a key, EndDialog). A dialog that never shows, or stays open timeoutMs after
// the action, fails the test (the helper then ends it with -1). Returns what DoModal returned.
int RunModal(ui::Dialog& dialog, const std::function<void(ui::Dialog&)>& action,
             int timeoutMs = 5000);

// Titles of the top-level windows that are still visible.
QStringList VisibleTopLevels();

// Records message boxes instead of showing them, while it lives; Yes/No questions are recorded
// apart and answered with answer, Yes/No/Cancel questions apart again and answered with
// yesNoCancelAnswer.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
    std::vector<ui::MessageBoxRecord> records;
    std::vector<ui::MessageBoxRecord> questions;
    int answer = ui::IDNO;
    std::vector<ui::MessageBoxRecord> yesNoCancel;
    int yesNoCancelAnswer = ui::IDNO;
};

// Answers popup menus (the system menu too) instead of showing them, while it lives.
class PopupMenuRecorder {
public:
    struct Call {
        int menuId;
        int submenu;
        ui::Point position;
        std::vector<int> commands; // the submenu's commands in order, 0 for separators
        std::vector<std::string> texts;
    };
    PopupMenuRecorder();
    ~PopupMenuRecorder();
    PopupMenuRecorder(const PopupMenuRecorder&) = delete;
    PopupMenuRecorder& operator=(const PopupMenuRecorder&) = delete;
    int answer = 0; // the command chosen; 0 dismisses the menu
    std::vector<Call> calls;
};

// A fixture for GUI tests: message boxes are recorded, and after the test no top-level window
// may be left open nor the wait cursor on; a pending quit request is cleared.
class GuiTest : public ::testing::Test {
protected:
    void TearDown() override;
    MessageBoxRecorder boxes;
};

} // namespace twtest
