#include "support/gui_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "platform/ui/qt_bridge.h"

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace twtest {

QWidget* Widget(const ui::Window& window) {
    return ui::ToQt(window);
}

QWidget* Control(const ui::Dialog& dialog, int id) {
    return ui::ToQt(dialog.GetDlgItem(id));
}

namespace {

QWidget* Need(QWidget* widget, const char* what) {
    if (!widget)
        ADD_FAILURE() << "no widget for " << what;
    return widget;
}

QTableView* List(const ui::Dialog& dialog, int listId) {
    auto* view = qobject_cast<QTableView*>(Control(dialog, listId));
    if (!view)
        ADD_FAILURE() << "control " << listId << " is not a report list";
    return view;
}

} // namespace

QPoint ClickSpot(QWidget* widget) {
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
    }
    return widget->rect().center();
}

void Click(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    if (!Need(widget, "a click"))
        return;
    QTest::mouseClick(widget, button, modifiers, ClickSpot(widget));
}

void Click(const ui::Dialog& dialog, int id, Qt::MouseButton button) {
    Click(Control(dialog, id), button);
}

void Type(QWidget* widget, const QString& text) {
    if (!Need(widget, "typing"))
        return;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString one(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            one += text.at(++i);
        const char16_t c = one.at(0).unicode();
        // Key codes for ASCII letters and digits, so key handlers see them as typed.
        int key = Qt::Key_unknown;
        if (c >= u'a' && c <= u'z')
            key = Qt::Key_A + (c - u'a');
        else if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ')
            key = c;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, one);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &press);
        QApplication::sendEvent(widget, &release);
    }
}

void Type(const ui::Dialog& dialog, int id, const QString& text) {
    Type(Control(dialog, id), text);
}

void PressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (Need(widget, "a key press"))
        QTest::keyClick(widget, key, modifiers);
}

void PressKey(const ui::Dialog& dialog, int id, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    PressKey(Control(dialog, id), key, modifiers);
}

void ClickRow(const ui::Dialog& dialog, int listId, int row, Qt::MouseButton button,
              Qt::KeyboardModifiers modifiers) {
    QTableView* view = List(dialog, listId);
    if (!view)
        return;
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    // The first cell: a whole row of many columns has its middle off screen.
    QTest::mouseClick(view->viewport(), button, modifiers, view->visualRect(index).center());
}

void DoubleClickRow(const ui::Dialog& dialog, int listId, int row) {
    QTableView* view = List(dialog, listId);
    if (!view)
        return;
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QPoint spot = view->visualRect(index).center();
    // QTest sends only the double-click event; a real double click starts with a click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, spot);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, spot);
}

namespace {

bool EmptySpot(QTableView* view, QPoint& spot) {
    const QRect area = view->viewport()->rect();
    for (const QPoint p :
         {QPoint(area.left() + 3, area.bottom() - 3), QPoint(area.right() - 3, area.bottom() - 3),
          QPoint(area.right() - 3, area.top() + 3)}) {
        if (!view->indexAt(p).isValid()) {
            spot = p;
            return true;
        }
    }
    return false;
}

} // namespace

bool ClickListEmptyArea(const ui::Dialog& dialog, int listId, Qt::MouseButton button) {
    QTableView* view = List(dialog, listId);
    QPoint spot;
    if (!view || !EmptySpot(view, spot))
        return false;
    QTest::mouseClick(view->viewport(), button, Qt::NoModifier, spot);
    return true;
}

bool DoubleClickListEmptyArea(const ui::Dialog& dialog, int listId) {
    QTableView* view = List(dialog, listId);
    QPoint spot;
    if (!view || !EmptySpot(view, spot))
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, spot);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, spot);
    return true;
}

void ClickHeader(const ui::Dialog& dialog, int listId, int column, Qt::MouseButton button) {
    QTableView* view = List(dialog, listId);
    if (!view)
        return;
    QHeaderView* header = view->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), button, Qt::NoModifier, QPoint(x, header->height() / 2));
}

bool WaitFor(const std::function<bool()>& predicate, int timeoutMs) {
    return QTest::qWaitFor(predicate, timeoutMs);
}

bool DeliverPostedEvents(int timeoutMs) {
    bool arrived = false;
    QMetaObject::invokeMethod(
        qApp, [&arrived] { arrived = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&arrived] { return arrived; }, timeoutMs);
}

int RunModal(ui::Dialog& dialog, const std::function<void(ui::Dialog&)>& action, int timeoutMs) {
    bool acted = false;
    bool forced = false;
    QElapsedTimer clock;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* window = ui::ToQt(dialog);
        if (!acted) {
            if (!window || !window->isVisible())
                return;
            acted = true;
            poll.stop();
            action(dialog);
            clock.start();
            poll.start();
            return;
        }
        if (window && window->isVisible() && clock.elapsed() > timeoutMs) {
            forced = true;
            dialog.EndDialog(-1);
        }
    });
    poll.start();
    const int result = dialog.DoModal();
    poll.stop();
    if (!acted)
        ADD_FAILURE() << "the dialog was never shown";
    if (forced)
        ADD_FAILURE() << "the action left the dialog open; it was ended with -1";
    return result;
}

QStringList VisibleTopLevels() {
    QStringList titles;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            titles << (top->windowTitle().isEmpty()
                           ? QString::fromLatin1(top->metaObject()->className())
                           : top->windowTitle());
    return titles;
}

MessageBoxRecorder::MessageBoxRecorder() {
    ui::SetMessageBoxRecorder([this](const ui::MessageBoxRecord& r) { records.push_back(r); });
    ui::SetYesNoRecorder([this](const ui::MessageBoxRecord& r) {
        questions.push_back(r);
        return answer;
    });
    ui::SetYesNoCancelRecorder([this](const ui::MessageBoxRecord& r) {
        yesNoCancel.push_back(r);
        return yesNoCancelAnswer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    ui::SetMessageBoxRecorder({});
    ui::SetYesNoRecorder({});
    ui::SetYesNoCancelRecorder({});
}

namespace {

void Flatten(std::span<const ui::MenuItem> items, PopupMenuRecorder::Call& call) {
    for (const ui::MenuItem& item : items) {
        call.commands.push_back(item.IsSeparator() ? 0 : item.command);
        call.texts.emplace_back(item.IsSeparator() ? "" : item.text);
    }
}

} // namespace

PopupMenuRecorder::PopupMenuRecorder() {
    ui::SetPopupMenuRecorder([this](const ui::MenuTemplate& menu, int submenu, ui::Point pos) {
        Call call{menu.id, submenu, pos, {}, {}};
        if (submenu >= 0 && submenu < static_cast<int>(menu.items.size()))
            Flatten(menu.items[submenu].submenu, call);
        calls.push_back(std::move(call));
        return answer;
    });
}

PopupMenuRecorder::~PopupMenuRecorder() {
    ui::SetPopupMenuRecorder({});
}

void GuiTest::TearDown() {
    QCoreApplication::processEvents();
    const QStringList left = VisibleTopLevels();
    EXPECT_TRUE(left.isEmpty()) << "windows left open: " << left.join(", ").toStdString();
    for (QWidget* top : QApplication::topLevelWidgets())
        top->hide();
    ui::TakeQuitRequest();
    EXPECT_EQ(ui::WaitCursorCount(), 0) << "the wait cursor was left on";
    while (ui::WaitCursorCount() > 0)
        ui::EndWaitCursor();
}

} // namespace twtest
