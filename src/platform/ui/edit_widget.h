// The single-line edit behind ui::Edit. Its typing limit and, without auto-scroll, the visible
// width restrict what the user types, pastes or drops; text set by program is never cut.
#pragma once

#include <QLineEdit>

namespace ui::detail {

class EditWidget : public QLineEdit {
public:
    static constexpr int kDefaultLimit = 32767;
    static constexpr int kMaximumLimit = 0x7FFFFFFE;

    explicit EditWidget(QWidget* parent);

    int limit = kDefaultLimit; // characters (code points)
    bool digitsOnly = false;
    bool autoScroll = true;

    // The part of text that may replace the selection at the cursor: as much as the limit
    // and, without auto-scroll, the visible width allow; empty when nothing fits.
    QString Fitting(const QString& text) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // Dragged local files and folders are the window's (a dialog that takes them), never text
    // here.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool Fits(const QString& text) const;
    void InsertLimited(const QString& text);
    void PasteLimited(bool selectionClipboard);
};

// Code points in a QString (surrogate pairs count once).
int CodePoints(const QString& text);

} // namespace ui::detail
