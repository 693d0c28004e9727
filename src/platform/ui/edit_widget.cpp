#include "platform/ui/edit_widget.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionFrame>

#include <vector>

#include "platform/ui/internal.h"

namespace ui::detail {

int CodePoints(const QString& text) {
    int n = 0;
    for (QChar c : text)
        n += !c.isLowSurrogate();
    return n;
}

EditWidget::EditWidget(QWidget* parent) : QLineEdit(parent) {}

bool EditWidget::Fits(const QString& text) const {
    if (digitsOnly)
        for (QChar c : text)
            if (c < u'0' || c > u'9')
                return false;
    QString result = this->text();
    int start = cursorPosition();
    if (hasSelectedText()) {
        start = selectionStart();
        result.remove(start, selectedText().size());
    }
    // A field already over its limit (text set by program) takes nothing more.
    if (CodePoints(result) + CodePoints(text) > limit)
        return false;
    if (!autoScroll) {
        result.insert(start, text);
        QStyleOptionFrame option;
        initStyleOption(&option);
        QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        area = area.marginsRemoved(textMargins());
        const int horizontalMargin = 2; // QLineEdit's inner margin on each side
        if (fontMetrics().horizontalAdvance(result) > area.width() - 2 * horizontalMargin)
            return false;
    }
    return true;
}

QString EditWidget::Fitting(const QString& text) const {
    if (text.isEmpty() || Fits(text))
        return text;
    // The longest prefix, in whole code points, that fits.
    std::vector<qsizetype> ends;
    for (qsizetype i = 0; i < text.size();) {
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        ends.push_back(i);
    }
    std::size_t lo = 0;
    std::size_t hi = ends.size() - 1; // the whole text does not fit
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (Fits(text.left(ends[mid - 1])))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo ? text.left(ends[lo - 1]) : QString();
}

void EditWidget::InsertLimited(const QString& text) {
    const QString part = Fitting(text);
    if (part.isEmpty() && !text.isEmpty()) {
        QApplication::beep();
        return;
    }
    insert(part);
}

void EditWidget::PasteLimited(bool selectionClipboard) {
    if (isReadOnly())
        return;
    QString clip = QGuiApplication::clipboard()->text(selectionClipboard ? QClipboard::Selection
                                                                         : QClipboard::Clipboard);
    const qsizetype lineBreak = clip.indexOf(QLatin1Char('\n'));
    if (lineBreak >= 0)
        clip.truncate(lineBreak);
    if (clip.isEmpty())
        return;
    InsertLimited(clip);
}

void EditWidget::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste)) {
        PasteLimited(false);
        e->accept();
        return;
    }
    const QString text = e->text();
    const bool typing = !isReadOnly() && !text.isEmpty() && text.at(0).isPrint() &&
                        !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (typing && !Fits(text)) {
        QApplication::beep();
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void EditWidget::inputMethodEvent(QInputMethodEvent* e) {
    if (!e->commitString().isEmpty() && !isReadOnly()) {
        const QString part = Fitting(e->commitString());
        if (part != e->commitString())
            e->setCommitString(part, e->replacementStart(), e->replacementLength());
    }
    QLineEdit::inputMethodEvent(e);
}

void EditWidget::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu();
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            action->disconnect();
            connect(action, &QAction::triggered, this, [this] { PasteLimited(false); });
        }
    }
    menu->popup(e->globalPos());
}

void EditWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        if (!isReadOnly()) {
            setCursorPosition(cursorPositionAt(e->position().toPoint()));
            deselect();
            PasteLimited(true);
        }
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void EditWidget::dragEnterEvent(QDragEnterEvent* e) {
    if (DragsLocalFiles(e->mimeData()))
        e->ignore();
    else
        QLineEdit::dragEnterEvent(e);
}

void EditWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (DragsLocalFiles(e->mimeData()))
        e->ignore();
    else
        QLineEdit::dragMoveEvent(e);
}

void EditWidget::dropEvent(QDropEvent* e) {
    if (DragsLocalFiles(e->mimeData())) {
        e->ignore();
        return;
    }
    if (isReadOnly() || !e->mimeData()->hasText()) {
        QLineEdit::dropEvent(e);
        return;
    }
    setCursorPosition(cursorPositionAt(e->position().toPoint()));
    InsertLimited(e->mimeData()->text());
    e->acceptProposedAction();
}

} // namespace ui::detail
