// Plays the user's part in the folder chooser: while a ChooserDriver lives, every file dialog
// that shows runs its action, which should end the dialog (Open, Cancel, a key). Helpers reach
// the dialog's own controls and the panel's.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_bridge.h"
#include "support/gui_helpers.h"

namespace twtest {

class ChooserDriver {
public:
    using Action = std::function<void(QFileDialog& dialog, const ui::Window& window)>;
    explicit ChooserDriver(Action action) : action_(std::move(action)) {
        ui::SetFileDialogDriver([this](ui::Window window) {
            ++shown;
            auto* dialog = qobject_cast<QFileDialog*>(ui::ToQt(window));
            ASSERT_NE(dialog, nullptr);
            // Typing reaches a box only once the dialog is the active window.
            EXPECT_TRUE(WaitFor([dialog] { return dialog->isActiveWindow(); }));
            action_(*dialog, window);
            // An action that left the dialog open fails the test instead of hanging it.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the action left the folder chooser open";
                dialog->reject();
            }
        });
    }
    ~ChooserDriver() { ui::SetFileDialogDriver({}); }
    ChooserDriver(const ChooserDriver&) = delete;
    ChooserDriver& operator=(const ChooserDriver&) = delete;

    int shown = 0; // dialogs that showed
private:
    Action action_;
};

inline QLineEdit* NameBox(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

inline QAbstractButton* DialogButton(QFileDialog& dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box ? box->button(which) : nullptr;
}

inline void PressOpen(QFileDialog& dialog) {
    Click(DialogButton(dialog, QDialogButtonBox::Open));
}

inline void PressCancel(QFileDialog& dialog) {
    Click(DialogButton(dialog, QDialogButtonBox::Cancel));
}

// A control of the panel, by ID.
inline QWidget* PanelControl(const ui::Window& window, int id) {
    return ui::ToQt(window.GetDlgItem(id));
}

// The view of the folder's entries that the dialog shows: its list or its detail view.
inline QAbstractItemView* EntryView(QFileDialog& dialog) {
    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (list && list->isVisible())
        return list;
    auto* detail = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
    if (!detail || !detail->isVisible())
        ADD_FAILURE() << "the dialog shows no view of its entries";
    return detail;
}

// The entry of the folder shown, once the dialog has read it.
inline QModelIndex ListedEntry(QFileDialog& dialog, const QString& name) {
    auto* model = dialog.findChild<QFileSystemModel*>();
    QAbstractItemView* view = EntryView(dialog);
    if (!model || !view) {
        ADD_FAILURE() << "the dialog has no list";
        return {};
    }
    const QString path = dialog.directory().filePath(name);
    QModelIndex index;
    const bool listed = WaitFor([&] {
        index = model->index(path);
        return index.isValid() && index.parent() == view->rootIndex();
    });
    if (!listed)
        ADD_FAILURE() << "not listed: " << path.toStdString();
    return index;
}

inline void ClickEntry(QFileDialog& dialog, const QString& name) {
    QAbstractItemView* view = EntryView(dialog);
    const QModelIndex index = ListedEntry(dialog, name);
    if (!view || !index.isValid())
        return;
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(index).center());
}

// A double click on a folder enters it (a click first: see the QTest notes).
inline void EnterFolder(QFileDialog& dialog, const QString& name) {
    QAbstractItemView* view = EntryView(dialog);
    const QModelIndex index = ListedEntry(dialog, name);
    if (!view || !index.isValid())
        return;
    view->scrollTo(index);
    const QPoint spot = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, spot);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, spot);
}

} // namespace twtest
