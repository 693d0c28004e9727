// The controls of a template: one widget per entry, its notifications, and the lookup by ID.
#include "platform/ui/dialog.h"

#include <algorithm>
#include <span>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <qdrawutil.h>

#include "platform/ui/edit_widget.h"
#include "platform/ui/internal.h"
#include "platform/ui/list_view.h"

namespace ui {

namespace detail {

namespace {

Qt::FocusPolicy FocusFor(ControlKind kind, std::uint32_t style) {
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::CheckBox:
    case ControlKind::PushButton:
    case ControlKind::ComboBox:
    case ControlKind::ListBox:
    case ControlKind::ListView:
        return (style & kNoTabStop) ? Qt::ClickFocus : Qt::StrongFocus;
    default:
        return Qt::NoFocus;
    }
}

// A slot that sends the control's notification of one event.
auto Notifier(DialogImpl* impl, int id, Event event) {
    return [impl, id, event] {
        Notification n;
        n.id = id;
        n.event = event;
        impl->Dispatch(n, true);
    };
}

// A group box drawn as the template's positions assume: an etched frame whose top line runs
// through the middle of the caption. Qt's styles may put the caption above the frame instead,
// which moves the line down onto the controls placed just below the box's top.
class GroupBoxWidget : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette(), true, 1,
                       0, nullptr);
        if (title().isEmpty())
            return;
        const int indent = metrics.horizontalAdvance(QLatin1Char('0'));
        const int gap = 2;
        QRect caption(indent, 0, metrics.horizontalAdvance(title()) + 2 * gap, metrics.height());
        caption = caption.intersected(rect().adjusted(0, 0, -indent, 0));
        painter.fillRect(caption, palette().window());
        style()->drawItemText(&painter, caption.adjusted(gap, 0, 0, 0),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, palette(),
                              isEnabled(), title(), QPalette::WindowText);
    }
};

// The template's text without its mnemonic marks ("&&" stands for one '&').
std::string WithoutMnemonics(const char* text) {
    std::string out;
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '&') {
            if (c[1] != '&')
                continue;
            ++c;
        }
        out += *c;
    }
    return out;
}

// The height a control takes on its line: a combo box's template height includes its list.
int LineHeight(const ControlTemplate& c) {
    return c.kind == ControlKind::ComboBox ? std::min(c.cy, 14) : c.cy;
}

bool Inside(const ControlTemplate& inner, const ControlTemplate& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.cx <= outer.x + outer.cx &&
           inner.y + LineHeight(inner) <= outer.y + outer.cy;
}

// The smallest group box around the control; -1 for none.
int EnclosingGroup(std::span<const ControlTemplate> t, std::size_t i) {
    int group = -1;
    for (std::size_t j = 0; j < t.size(); ++j) {
        if (j == i || t[j].kind != ControlKind::GroupBox || !Inside(t[i], t[j]))
            continue;
        if (group < 0 || t[j].cx * t[j].cy < t[group].cx * t[group].cy)
            group = static_cast<int>(j);
    }
    return group;
}

// The name a screen reader gives control i: its own caption; else the label nearest to its left
// on the same line, within the same group box (the main window's labels come after their fields
// in tab order, so position, not order, pairs them); else the caption of the group box around it;
// else the template's text. A name the template gives comes first.
std::string AccessibleName(std::span<const ControlTemplate> t, std::size_t i) {
    const ControlTemplate& c = t[i];
    std::string name = WithoutMnemonics(c.text);
    if (c.accessibleName)
        return c.accessibleName;
    if (c.kind == ControlKind::CheckBox && !name.empty())
        return name;
    const int group = EnclosingGroup(t, i);
    const int top = c.y;
    const int bottom = c.y + LineHeight(c);
    int label = -1;
    for (std::size_t j = 0; j < t.size(); ++j) {
        const ControlTemplate& s = t[j];
        if (s.kind != ControlKind::StaticText || !s.text || !*s.text || s.x + s.cx > c.x + 1 ||
            s.y >= bottom || s.y + s.cy <= top || EnclosingGroup(t, j) != group)
            continue;
        if (label < 0 || s.x + s.cx > t[label].x + t[label].cx)
            label = static_cast<int>(j);
    }
    if (label >= 0)
        return WithoutMnemonics(t[label].text);
    if (group >= 0 && t[group].text && *t[group].text)
        return WithoutMnemonics(t[group].text);
    return name;
}

} // namespace

QIcon LoadQIcon(int resourceId) {
    QIcon icon;
    for (int size : {16, 32}) {
        const QString path = QStringLiteral(":/icons/%1/%2.png").arg(resourceId).arg(size);
        if (QFile::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    return icon;
}

ProgressWidget::ProgressWidget(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    Show();
}

void ProgressWidget::Show() {
    if (upper > lower) {
        setRange(0, upper - lower);
        setValue(std::clamp(pos, lower, upper) - lower);
    } else {
        setRange(0, 1);
        setValue(0);
    }
}

QWidget* DialogImpl::CreateControl(const ControlTemplate& t, QWidget* parent) {
    const QString text = QString::fromUtf8(t.text ? t.text : "");
    const int id = t.id;
    QWidget* w = nullptr;
    switch (t.kind) {
    case ControlKind::Edit: {
        auto* e = new EditWidget(parent);
        e->setReadOnly(t.style & kReadOnly);
        e->digitsOnly = t.style & kDigitsOnly;
        e->autoScroll = t.style & kAutoHScroll;
        e->setText(text);
        e->setCursorPosition(0);
        QObject::connect(e, &QLineEdit::textChanged, e, Notifier(this, id, Event::EditChange));
        w = e;
        break;
    }
    case ControlKind::CheckBox:
    case ControlKind::PushButton: {
        QAbstractButton* b;
        if (t.kind == ControlKind::CheckBox) {
            b = new QCheckBox(text, parent);
        } else {
            auto* p = new QPushButton(text, parent);
            p->setAutoDefault(false);
            p->setDefault(t.style & kDefaultButton);
            b = p;
        }
        QObject::connect(b, &QAbstractButton::clicked, b, Notifier(this, id, Event::Command));
        w = b;
        break;
    }
    case ControlKind::GroupBox:
        w = new GroupBoxWidget(text, parent);
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        break;
    case ControlKind::StaticText: {
        auto* l = new QLabel(text, parent);
        // Like the platform's statics, labels let the mouse through to what lies below.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(true);
        w = l;
        break;
    }
    case ControlKind::StaticIcon: {
        auto* l = new QLabel(parent);
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QIcon qi = LoadQIcon(t.iconId);
        if (!qi.isNull())
            l->setPixmap(qi.pixmap(32, 32));
        w = l;
        break;
    }
    case ControlKind::ComboBox: {
        auto* c = new QComboBox(parent);
        // A list below the box, as tall as the template says (set below), rather than a style's
        // own popup over the box, which may be as tall as the screen.
        c->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
        QObject::connect(c, &QComboBox::activated, c, Notifier(this, id, Event::SelChange));
        w = c;
        break;
    }
    case ControlKind::ListBox: {
        auto* l = new ListBoxWidget(parent);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setVerticalScrollBarPolicy((t.style & kVScroll) ? Qt::ScrollBarAsNeeded
                                                           : Qt::ScrollBarAlwaysOff);
        if (t.style & kNotify)
            QObject::connect(l->selectionModel(), &QItemSelectionModel::selectionChanged, l,
                             [l, send = Notifier(this, id, Event::SelChange)] {
                                 if (!l->programmatic)
                                     send();
                             });
        w = l;
        break;
    }
    case ControlKind::ListView: {
        auto* l = new ListViewWidget(parent);
        l->controlId = id;
        l->notify = [this](Notification& n) { Dispatch(n, true); };
        w = l;
        break;
    }
    case ControlKind::ProgressBar:
        w = new ProgressWidget(parent);
        break;
    }

    int x = MulDiv(t.x, baseX, 4);
    int y = MulDiv(t.y, baseY, 8);
    int cx = MulDiv(t.cx, baseX, 4);
    int cy = MulDiv(t.cy, baseY, 8);
    if (t.kind == ControlKind::ComboBox) {
        // The template's height includes the drop-down list; the box itself is one line.
        auto* c = static_cast<QComboBox*>(w);
        const int boxHeight = c->sizeHint().height();
        const int itemHeight = std::max(c->fontMetrics().height(), 1);
        c->setMaxVisibleItems(std::max((cy - boxHeight) / itemHeight, 1));
        cy = boxHeight;
    } else if (t.kind == ControlKind::StaticIcon) {
        cx = cy = 32;
    }
    w->setGeometry(x, y, cx, cy);
    w->setFocusPolicy((t.style & kTabStop) && FocusFor(t.kind, 0) != Qt::NoFocus
                          ? Qt::StrongFocus
                          : FocusFor(t.kind, t.style));
    if (auto* l = qobject_cast<ListViewWidget*>(w))
        l->verticalHeader()->setDefaultSectionSize(l->fontMetrics().height() + 3);

    WidgetInfo info;
    info.type = WidgetType::Control;
    info.kind = t.kind;
    info.id = id;
    info.style = t.style;
    info.dialog = this;
    info.raw = t.text ? t.text : "";
    info.shown = text;
    Register(w, info);
    w->installEventFilter(widget);
    return w;
}

void DialogImpl::WidenClippedTexts() {
    // The fallback font may draw a label wider than the template's font did. Such a label or
    // check box grows to the right, as far as its text needs and no other control is in the way,
    // rather than cutting its text off. A label that shows no text is not in the way; this runs
    // again once initialisation has set the labels' texts.
    const std::span<const ControlTemplate> t = owner.Template().controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const ControlKind kind = t[i].kind;
        if (kind != ControlKind::StaticText && kind != ControlKind::CheckBox)
            continue;
        QWidget* w = controls[i];
        const QString text = kind == ControlKind::StaticText
                                 ? static_cast<QLabel*>(w)->text()
                                 : static_cast<QAbstractButton*>(w)->text();
        if (text.isEmpty() || text.contains(QLatin1Char('\n')))
            continue;
        const int needed = kind == ControlKind::StaticText
                               ? w->fontMetrics().horizontalAdvance(text) + 1
                               : w->sizeHint().width();
        if (needed <= w->width())
            continue;
        QRect wanted = w->geometry();
        wanted.setWidth(needed);
        int right = wanted.right();
        for (std::size_t j = 0; j < controls.size(); ++j) {
            const QRect other = controls[j]->geometry();
            if (j == i || t[j].kind == ControlKind::GroupBox || !other.intersects(wanted) ||
                other.left() <= w->geometry().left())
                continue;
            if (t[j].kind == ControlKind::StaticText &&
                static_cast<QLabel*>(controls[j])->text().isEmpty())
                continue;
            right = std::min(right, other.left() - 1);
        }
        if (right > w->geometry().right())
            w->setGeometry(w->x(), w->y(), right - w->x() + 1, w->height());
    }
    WidenCrowdedButtons();
}

void DialogImpl::NameControls() {
    const std::span<const ControlTemplate> t = owner.Template().controls;
    for (std::size_t i = 0; i < controls.size() && i < t.size(); ++i) {
        switch (t[i].kind) {
        case ControlKind::Edit:
        case ControlKind::CheckBox:
        case ControlKind::ComboBox:
        case ControlKind::ListBox:
        case ControlKind::ListView:
            controls[i]->setAccessibleName(FromUtf8(AccessibleName(t, i)));
            break;
        default:
            break;
        }
    }
}

void DialogImpl::WidenCrowdedButtons() {
    // A push button whose caption the fallback font draws over its frame grows the same amount
    // to each side, within the free space around it (and within a group box around it).
    const std::span<const ControlTemplate> t = owner.Template().controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (t[i].kind != ControlKind::PushButton || !controls[i]->parentWidget())
            continue;
        QWidget* w = controls[i];
        QString caption = static_cast<QAbstractButton*>(w)->text();
        caption.remove(QLatin1Char('&'));
        const QFontMetrics metrics = w->fontMetrics();
        const int needed =
            metrics.horizontalAdvance(caption) + metrics.horizontalAdvance(QStringLiteral("00"));
        const QRect at = w->geometry();
        if (caption.isEmpty() || needed <= at.width())
            continue;
        const int extra = needed - at.width();
        QRect wanted = at.adjusted(-extra / 2, 0, extra - extra / 2, 0);
        int left = std::max(wanted.left(), 0);
        int right = std::min(wanted.right(), w->parentWidget()->width() - 1);
        for (std::size_t j = 0; j < controls.size(); ++j) {
            const QRect other = controls[j]->geometry();
            if (j == i)
                continue;
            if (t[j].kind == ControlKind::GroupBox) {
                if (other.contains(at)) {
                    left = std::max(left, other.left() + 2);
                    right = std::min(right, other.right() - 2);
                }
                continue;
            }
            if (!other.intersects(wanted))
                continue;
            if (other.left() >= at.right())
                right = std::min(right, other.left() - 1);
            else if (other.right() <= at.left())
                left = std::max(left, other.right() + 1);
        }
        // As far as the space allows on each side, without moving the button's centre.
        const int grow = std::max(std::min(at.left() - left, right - at.right()), 0);
        if (grow > 0)
            w->setGeometry(at.adjusted(-grow, 0, grow, 0));
    }
}

QWidget* DialogImpl::Control(int id) const {
    const std::span<const ControlTemplate> t = owner.Template().controls;
    for (std::size_t i = 0; i < controls.size() && i < t.size(); ++i)
        if (t[i].id == id)
            return controls[i];
    return nullptr;
}

} // namespace detail

} // namespace ui
