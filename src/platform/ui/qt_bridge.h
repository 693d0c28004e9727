// The Qt side of the framework's handles, for framework sources that build Qt widgets of their
// own (the file chooser) and for GUI tests. Only platform/ui and tests include this.
#pragma once

#include <QDialog>
#include <QWidget>

#include "platform/ui/window.h"

namespace ui {

// The widget behind a handle; null for a null handle or one whose widget is gone.
QWidget* ToQt(const Window& window);

// Makes a widget built outside the framework addressable as a Window. A non-zero id lets
// GetDlgItem on an ancestor find it. The registration ends with the widget.
Window Adopt(QWidget* widget, int id = 0);

// Runs a Qt dialog modally the way the framework runs its own: a quit request ends it, and a
// running event pump lets its events through.
int ExecModal(QDialog& dialog);

} // namespace ui
