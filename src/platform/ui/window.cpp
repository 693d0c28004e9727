// Window handles and the control classes, over the widgets the framework built.
#include "platform/ui/window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <algorithm>
#include <unordered_map>

#include "platform/text/ascii.h"
#include "platform/ui/edit_widget.h"
#include "platform/ui/internal.h"
#include "platform/ui/list_view.h"
#include "platform/ui/qt_bridge.h"

namespace ui {

namespace detail {

namespace {

// Leaked on purpose: widgets may outlive static destruction at exit.
std::unordered_map<const QWidget*, WidgetInfo>& Registry() {
    static auto* registry = new std::unordered_map<const QWidget*, WidgetInfo>();
    return *registry;
}

} // namespace

QWidget* ToWidget(const Widget* handle) {
    if (!handle)
        return nullptr;
    auto* widget = reinterpret_cast<QWidget*>(const_cast<Widget*>(handle));
    return Registry().count(widget) ? widget : nullptr;
}

WidgetInfo* InfoOf(const QWidget* widget) {
    auto it = Registry().find(widget);
    return it == Registry().end() ? nullptr : &it->second;
}

void Register(QWidget* widget, WidgetInfo info) {
    const bool known = Registry().count(widget) != 0;
    Registry()[widget] = std::move(info);
    if (!known)
        QObject::connect(widget, &QObject::destroyed,
                         [widget](QObject*) { Registry().erase(widget); });
}

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long half = (c < 0 ? -c : c) / 2;
    const bool negative = (p < 0) != (c < 0);
    const long long magnitude = ((p < 0 ? -p : p) + half) / (c < 0 ? -c : c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int VirtualKey(const QKeyEvent* e) {
    const int key = e->key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_CapsLock:
        return 0x14;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Menu:
        return 0x5D;
    default:
        return 0;
    }
}

} // namespace detail

using detail::EditWidget;
using detail::FromUtf8;
using detail::InfoOf;
using detail::ListViewWidget;
using detail::ToWidget;

namespace {

constexpr int kRawRole = Qt::UserRole + 1;  // an entry's text, byte for byte
constexpr int kDataRole = Qt::UserRole + 2; // an entry's item data

template <class T> T* As(const Window& w) {
    return qobject_cast<T*>(ToWidget(w.Handle()));
}
template <> EditWidget* As<EditWidget>(const Window& w) {
    return dynamic_cast<EditWidget*>(ToWidget(w.Handle()));
}
template <> detail::ProgressWidget* As<detail::ProgressWidget>(const Window& w) {
    return dynamic_cast<detail::ProgressWidget*>(ToWidget(w.Handle()));
}
template <> detail::ListBoxWidget* As<detail::ListBoxWidget>(const Window& w) {
    return dynamic_cast<detail::ListBoxWidget*>(ToWidget(w.Handle()));
}

// The text a widget shows, for the kinds that show one.
bool CurrentText(const QWidget* w, QString& text) {
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        text = e->text();
    else if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    else if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (auto* c = qobject_cast<const QComboBox*>(w))
        text = c->currentIndex() >= 0 ? c->currentText() : QString();
    else if (w->isWindow())
        text = w->windowTitle();
    else
        return false;
    return true;
}

// Code point position to QString index, and back.
int ToQtIndex(const QString& s, int chars) {
    int i = 0;
    while (chars > 0 && i < s.size()) {
        i += (s.at(i).isHighSurrogate() && i + 1 < s.size()) ? 2 : 1;
        --chars;
    }
    return i;
}
int ToChars(const QString& s, int index) {
    return detail::CodePoints(s.left(index));
}

std::string RawText(const QAbstractItemModel* model, int row) {
    const QByteArray raw = model->index(row, 0).data(kRawRole).toByteArray();
    return std::string(raw.constData(), static_cast<std::size_t>(raw.size()));
}

// Position for a new entry of a sorted box: after every entry that does not sort after it.
int SortedPosition(const QAbstractItemModel* model, std::string_view text) {
    int lo = 0;
    int hi = model->rowCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (text::CompareNoCase(RawText(model, mid), text) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Where AddString puts a new entry of a box or list: in sort order when it is kSorted, else last.
int AddPosition(const QWidget* w, const QAbstractItemModel* model, std::string_view text) {
    const detail::WidgetInfo* info = InfoOf(w);
    return info && (info->style & kSorted) ? SortedPosition(model, text) : model->rowCount();
}

// Where InsertString puts it: -1 appends; a position past the end gives -1.
int InsertPosition(int index, int count) {
    if (index < 0)
        return count;
    return index > count ? -1 : index;
}

QByteArray RawBytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// ---- Window ----

int Window::GetDlgCtrlID() const {
    QWidget* q = ToWidget(w_);
    const detail::WidgetInfo* info = q ? InfoOf(q) : nullptr;
    return info ? info->id : 0;
}

Window Window::GetDlgItem(int id) const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return Window();
    const detail::WidgetInfo* info = InfoOf(q);
    if (info && info->type == detail::WidgetType::Dialog && info->dialog &&
        info->dialog->widget == q)
        return Window(detail::HandleOf(info->dialog->Control(id)));
    for (QWidget* c : q->findChildren<QWidget*>()) {
        const detail::WidgetInfo* ci = InfoOf(c);
        if (ci && ci->id == id && id != 0)
            return Window(detail::HandleOf(c));
    }
    return Window();
}

Rect Window::GetClientRect() const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return {};
    // A minimised window has no client area, as its size message says.
    if (q->isWindow() && q->isMinimized())
        return {};
    if (auto* list = qobject_cast<ListViewWidget*>(q)) {
        const QSize s = list->ClientSize();
        return {0, 0, s.width(), s.height()};
    }
    return {0, 0, q->width(), q->height()};
}

Rect Window::GetWindowRect() const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return {};
    QRect r = q->isWindow() ? q->frameGeometry() : QRect(q->mapToGlobal(QPoint(0, 0)), q->size());
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

Rect Window::ScreenToClient(const Rect& r) const {
    const Point a = ScreenToClient(Point{r.left, r.top});
    const Point b = ScreenToClient(Point{r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

Point Window::ScreenToClient(Point p) const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return p;
    const QPoint local = q->mapFromGlobal(QPoint(p.x, p.y));
    return {local.x(), local.y()};
}

void Window::MoveWindow(const Rect& r, bool /*repaint*/) const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return;
    const int width = std::max(r.Width(), 0);
    const int height = std::max(r.Height(), 0);
    if (!q->isWindow()) {
        q->setGeometry(r.left, r.top, width, height);
        return;
    }
    // A top-level window's rectangle includes its frame.
    const QRect frame = q->frameGeometry();
    const QRect client = q->geometry();
    const int extraW = frame.width() - client.width();
    const int extraH = frame.height() - client.height();
    const QSize size(std::max(width - extraW, 0), std::max(height - extraH, 0));
    detail::WidgetInfo* info = InfoOf(q);
    if (info && info->type == detail::WidgetType::Dialog && info->dialog && !q->isMaximized()) {
        info->dialog->SetNormalSize(size);
    }
    q->resize(size);
    q->move(r.left, r.top);
}

std::string Window::GetWindowText() const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return {};
    const detail::WidgetInfo* info = InfoOf(q);
    QString now;
    const bool shows = (!info || info->kind != ControlKind::StaticIcon ||
                        info->type != detail::WidgetType::Control) &&
                       CurrentText(q, now);
    if (!shows)
        return info ? info->raw : std::string();
    if (info && now == info->shown)
        return info->raw;
    return detail::ToUtf8(now);
}

void Window::SetWindowText(const std::string& text) const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return;
    detail::WidgetInfo* info = InfoOf(q);
    const QString s = FromUtf8(text);
    if (info) {
        info->raw = text;
        info->shown = s;
    }
    if (info && info->type == detail::WidgetType::Control && info->kind == ControlKind::StaticIcon)
        return;
    if (auto* e = qobject_cast<QLineEdit*>(q)) {
        // Text put in by program is shown whole, from its start.
        e->setText(s);
        e->setCursorPosition(0);
        if (info)
            info->shown = e->text();
    } else if (auto* b = qobject_cast<QAbstractButton*>(q)) {
        b->setText(s);
    } else if (auto* g = qobject_cast<QGroupBox*>(q)) {
        g->setTitle(s);
    } else if (auto* l = qobject_cast<QLabel*>(q)) {
        l->setText(s);
    } else if (qobject_cast<QComboBox*>(q)) {
        // A drop-down list shows its selected entry only.
    } else if (q->isWindow()) {
        q->setWindowTitle(s);
    }
}

bool Window::EnableWindow(bool enable) const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return false;
    const bool wasDisabled = q->testAttribute(Qt::WA_ForceDisabled);
    q->setEnabled(enable);
    return wasDisabled;
}

bool Window::IsWindowEnabled() const {
    QWidget* q = ToWidget(w_);
    return q && !q->testAttribute(Qt::WA_ForceDisabled);
}

bool Window::IsWindowVisible() const {
    QWidget* q = ToWidget(w_);
    return q && q->isVisible();
}

void Window::SetFocus() const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return;
    if (q->isWindow())
        q->activateWindow();
    q->setFocus(Qt::OtherFocusReason);
}

bool Window::HasFocus() const {
    QWidget* q = ToWidget(w_);
    if (!q)
        return false;
    if (QApplication::focusWidget() == q)
        return true;
    // A window that is not active keeps the widget that will have the focus when it is.
    QWidget* top = q->window();
    return !top->isActiveWindow() && top->focusWidget() == q;
}

void Window::Invalidate(bool /*erase*/) const {
    if (QWidget* q = ToWidget(w_))
        q->update();
}

void Window::UpdateWindow() const {
    QWidget* q = ToWidget(w_);
    if (q && q->isVisible())
        q->repaint();
}

// ---- Edit ----

void Edit::SetLimitText(int maxChars) const {
    if (auto* e = As<EditWidget>(*this))
        e->limit = maxChars <= 0 ? EditWidget::kMaximumLimit : maxChars;
}

int Edit::GetLimitText() const {
    auto* e = As<EditWidget>(*this);
    return e ? e->limit : 0;
}

void Edit::SetSel(int start, int end) const {
    auto* e = As<QLineEdit>(*this);
    if (!e)
        return;
    const QString text = e->text();
    if (start < 0) {
        e->deselect();
        return;
    }
    const int from = ToQtIndex(text, start);
    const int to = end < 0 ? static_cast<int>(text.size()) : ToQtIndex(text, end);
    e->setSelection(from, to - from);
}

void Edit::GetSel(int& start, int& end) const {
    start = end = 0;
    auto* e = As<QLineEdit>(*this);
    if (!e)
        return;
    const QString text = e->text();
    if (e->hasSelectedText()) {
        start = ToChars(text, e->selectionStart());
        end = ToChars(text, e->selectionEnd());
    } else {
        start = end = ToChars(text, e->cursorPosition());
    }
}

bool Edit::IsReadOnly() const {
    auto* e = As<QLineEdit>(*this);
    return e && e->isReadOnly();
}

// ---- Button ----

int Button::GetCheck() const {
    if (auto* c = As<QCheckBox>(*this)) {
        switch (c->checkState()) {
        case Qt::Checked:
            return kChecked;
        case Qt::PartiallyChecked:
            return kIndeterminate;
        default:
            return kUnchecked;
        }
    }
    auto* b = As<QAbstractButton>(*this);
    return b && b->isCheckable() && b->isChecked() ? kChecked : kUnchecked;
}

void Button::SetCheck(int state) const {
    if (auto* c = As<QCheckBox>(*this)) {
        if (state == kIndeterminate) {
            c->setTristate(true);
            c->setCheckState(Qt::PartiallyChecked);
        } else {
            c->setCheckState(state == kChecked ? Qt::Checked : Qt::Unchecked);
        }
        return;
    }
    if (auto* b = As<QAbstractButton>(*this); b && b->isCheckable())
        b->setChecked(state == kChecked);
}

// ---- ComboBox ----

int ComboBox::AddString(const std::string& text) const {
    auto* c = As<QComboBox>(*this);
    return c ? InsertString(AddPosition(c, c->model(), text), text) : kErr;
}

int ComboBox::InsertString(int index, const std::string& text) const {
    auto* c = As<QComboBox>(*this);
    if (!c || (index = InsertPosition(index, c->count())) < 0)
        return kErr;
    const bool wasEmpty = c->count() == 0;
    c->insertItem(index, FromUtf8(text));
    c->setItemData(index, RawBytes(text), kRawRole);
    c->setItemData(index, QVariant::fromValue<qulonglong>(0), kDataRole);
    // A new entry selects nothing by itself.
    if (wasEmpty)
        c->setCurrentIndex(-1);
    return index;
}

int ComboBox::SetItemData(int index, std::uintptr_t data) const {
    auto* c = As<QComboBox>(*this);
    if (!c || index < 0 || index >= c->count())
        return kErr;
    c->setItemData(index, QVariant::fromValue<qulonglong>(data), kDataRole);
    return 0;
}

std::uintptr_t ComboBox::GetItemData(int index) const {
    auto* c = As<QComboBox>(*this);
    if (!c || index < 0 || index >= c->count())
        return static_cast<std::uintptr_t>(kErr);
    return static_cast<std::uintptr_t>(c->itemData(index, kDataRole).toULongLong());
}

int ComboBox::GetCount() const {
    auto* c = As<QComboBox>(*this);
    return c ? c->count() : 0;
}

int ComboBox::GetCurSel() const {
    auto* c = As<QComboBox>(*this);
    return c && c->currentIndex() >= 0 ? c->currentIndex() : kErr;
}

int ComboBox::SetCurSel(int index) const {
    auto* c = As<QComboBox>(*this);
    if (!c)
        return kErr;
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        return kErr;
    }
    c->setCurrentIndex(index);
    return index;
}

int ComboBox::SelectString(int startAfter, const std::string& prefix) const {
    auto* c = As<QComboBox>(*this);
    if (!c || c->count() == 0)
        return kErr;
    const int count = c->count();
    const int first = (startAfter < 0 || startAfter >= count) ? 0 : startAfter + 1;
    for (int k = 0; k < count; ++k) {
        const int index = (first + k) % count;
        if (text::StartsWithNoCase(RawText(c->model(), index), prefix)) {
            c->setCurrentIndex(index);
            return index;
        }
    }
    return kErr;
}

std::string ComboBox::GetLBText(int index) const {
    auto* c = As<QComboBox>(*this);
    if (!c || index < 0 || index >= c->count())
        return {};
    return RawText(c->model(), index);
}

void ComboBox::ResetContent() const {
    if (auto* c = As<QComboBox>(*this))
        c->clear();
}

// ---- ListBox ----

namespace {

struct Programmatic {
    explicit Programmatic(detail::ListBoxWidget* l) : l_(l) { ++l_->programmatic; }
    ~Programmatic() { --l_->programmatic; }
    detail::ListBoxWidget* l_;
};

} // namespace

int ListBox::AddString(const std::string& text) const {
    auto* l = As<detail::ListBoxWidget>(*this);
    return l ? InsertString(AddPosition(l, l->model(), text), text) : kErr;
}

int ListBox::InsertString(int index, const std::string& text) const {
    auto* l = As<detail::ListBoxWidget>(*this);
    if (!l || (index = InsertPosition(index, l->count())) < 0)
        return kErr;
    Programmatic guard(l);
    auto* item = new QListWidgetItem(FromUtf8(text));
    item->setData(kRawRole, RawBytes(text));
    l->insertItem(index, item);
    return index;
}

int ListBox::DeleteString(int index) const {
    auto* l = As<detail::ListBoxWidget>(*this);
    if (!l || index < 0 || index >= l->count())
        return kErr;
    Programmatic guard(l);
    const QModelIndexList selected = l->selectionModel()->selectedRows();
    const int before = selected.isEmpty() ? -1 : selected.first().row();
    delete l->takeItem(index);
    // The selection stays with its entry; a deleted entry takes it along.
    const int after = before == index ? -1 : (before > index ? before - 1 : before);
    if (after < 0)
        l->clearSelection();
    else
        l->setCurrentRow(after, QItemSelectionModel::ClearAndSelect);
    return l->count();
}

std::string ListBox::GetText(int index) const {
    auto* l = As<detail::ListBoxWidget>(*this);
    if (!l || index < 0 || index >= l->count())
        return {};
    return RawText(l->model(), index);
}

int ListBox::GetCount() const {
    auto* l = As<detail::ListBoxWidget>(*this);
    return l ? l->count() : 0;
}

int ListBox::GetCurSel() const {
    auto* l = As<detail::ListBoxWidget>(*this);
    if (!l)
        return kErr;
    const QModelIndexList rows = l->selectionModel()->selectedRows();
    return rows.isEmpty() ? kErr : rows.first().row();
}

int ListBox::SetCurSel(int index) const {
    auto* l = As<detail::ListBoxWidget>(*this);
    if (!l)
        return kErr;
    Programmatic guard(l);
    if (index < 0 || index >= l->count()) {
        l->clearSelection();
        return kErr;
    }
    l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    return index;
}

void ListBox::ResetContent() const {
    if (auto* l = As<detail::ListBoxWidget>(*this)) {
        Programmatic guard(l);
        l->clear();
    }
}

// ---- ProgressBar ----

void ProgressBar::SetRange(int lower, int upper) const {
    auto* p = As<detail::ProgressWidget>(*this);
    if (!p)
        return;
    p->lower = lower & 0xFFFF;
    p->upper = upper & 0xFFFF;
    if (p->lower <= p->upper)
        p->pos = std::clamp(p->pos, p->lower, p->upper);
    p->Show();
}

void ProgressBar::GetRange(int& lower, int& upper) const {
    auto* p = As<detail::ProgressWidget>(*this);
    lower = p ? p->lower : 0;
    upper = p ? p->upper : 0;
}

int ProgressBar::SetPos(int pos) const {
    auto* p = As<detail::ProgressWidget>(*this);
    if (!p)
        return 0;
    const int previous = p->pos;
    p->pos = p->lower <= p->upper ? std::clamp(pos, p->lower, p->upper) : pos;
    p->Show();
    return previous;
}

int ProgressBar::GetPos() const {
    auto* p = As<detail::ProgressWidget>(*this);
    return p ? p->pos : 0;
}

int ProgressBar::SetStep(int step) const {
    auto* p = As<detail::ProgressWidget>(*this);
    if (!p)
        return 0;
    const int previous = p->step;
    p->step = step;
    return previous;
}

int ProgressBar::StepIt() const {
    auto* p = As<detail::ProgressWidget>(*this);
    if (!p)
        return 0;
    const int previous = p->pos;
    const long long next = static_cast<long long>(p->pos) + p->step;
    // Past either end the bar starts over from the other one.
    if (next > p->upper)
        p->pos = p->lower;
    else if (next < p->lower)
        p->pos = p->upper;
    else
        p->pos = static_cast<int>(next);
    p->Show();
    return previous;
}

// ---- ListView ----

unsigned ListView::GetExtendedStyle() const {
    auto* l = As<ListViewWidget>(*this);
    return l ? l->extendedStyle : 0;
}

void ListView::SetExtendedStyle(unsigned styles) const {
    if (auto* l = As<ListViewWidget>(*this))
        l->ApplyExtendedStyle(styles);
}

int ListView::InsertColumn(int column, const std::string& heading, int format, int width) const {
    auto* l = As<ListViewWidget>(*this);
    return l ? l->InsertColumn(column, heading, format, width) : -1;
}

int ListView::GetColumnCount() const {
    auto* l = As<ListViewWidget>(*this);
    return l ? l->Model().columnCount() : 0;
}

int ListView::GetColumnWidth(int column) const {
    auto* l = As<ListViewWidget>(*this);
    if (!l || column < 0 || column >= l->Model().columnCount())
        return 0;
    return l->horizontalHeader()->sectionSize(column);
}

std::string ListView::GetColumnHeading(int column) const {
    auto* l = As<ListViewWidget>(*this);
    if (!l || column < 0 || column >= l->Model().columnCount())
        return {};
    return l->Model().Columns()[column].heading;
}

void ListView::SetSortIndicator(int column, bool ascending) const {
    if (auto* l = As<ListViewWidget>(*this))
        l->Header().ShowSortIndicator(column, ascending);
}

int ListView::GetSortIndicatorColumn() const {
    auto* l = As<ListViewWidget>(*this);
    return l && l->Header().isSortIndicatorShown() ? l->Header().sortIndicatorSection() : -1;
}

bool ListView::IsSortIndicatorAscending() const {
    auto* l = As<ListViewWidget>(*this);
    return l && l->Header().sortIndicatorOrder() == Qt::AscendingOrder;
}

int ListView::GetItemCount() const {
    auto* l = As<ListViewWidget>(*this);
    return l ? l->Model().Store().Count() : 0;
}

int ListView::InsertItem(int index, const std::string& label) const {
    auto* l = As<ListViewWidget>(*this);
    return l ? l->InsertItem(index, label) : -1;
}

bool ListView::DeleteAllItems() const {
    auto* l = As<ListViewWidget>(*this);
    return l && l->DeleteAllItems();
}

bool ListView::SetItemText(int row, int column, const std::string& text) const {
    auto* l = As<ListViewWidget>(*this);
    if (!l || row < 0 || row >= l->Model().Store().Count() || column < 0 ||
        column >= std::max(l->Model().columnCount(), 1))
        return false;
    l->Model().SetCell(row, column, text);
    return true;
}

std::string ListView::GetItemText(int row, int column) const {
    auto* l = As<ListViewWidget>(*this);
    if (!l || row < 0 || row >= l->Model().Store().Count() || column < 0 ||
        column >= detail::RowStore::kMaxColumns)
        return {};
    return std::string(l->Model().Store().Cell(row, column));
}

bool ListView::SetItemData(int row, std::uintptr_t data) const {
    auto* l = As<ListViewWidget>(*this);
    if (!l || row < 0 || row >= l->Model().Store().Count())
        return false;
    l->Model().Store().SetData(row, data);
    return true;
}

std::uintptr_t ListView::GetItemData(int row) const {
    auto* l = As<ListViewWidget>(*this);
    if (!l || row < 0 || row >= l->Model().Store().Count())
        return 0;
    return l->Model().Store().Data(row);
}

bool ListView::SetItemState(int row, unsigned state, unsigned mask) const {
    auto* l = As<ListViewWidget>(*this);
    return l && l->SetItemState(row, state, mask);
}

unsigned ListView::GetItemState(int row, unsigned mask) const {
    auto* l = As<ListViewWidget>(*this);
    return l ? l->GetItemState(row, mask) : 0;
}

int ListView::GetNextItem(int start, unsigned flags) const {
    auto* l = As<ListViewWidget>(*this);
    return l ? l->GetNextItem(start, flags) : -1;
}

int ListView::GetSelectedCount() const {
    auto* l = As<ListViewWidget>(*this);
    return l ? l->SelectedCount() : 0;
}

int ListView::FindItemExact(int start, const std::string& label) const {
    auto* l = As<ListViewWidget>(*this);
    return l ? l->FindItemExact(start, label) : -1;
}

bool ListView::SortItems(CompareFunc compare, std::uintptr_t param) const {
    auto* l = As<ListViewWidget>(*this);
    return l && l->SortItems(compare, param);
}

bool ListView::EnsureVisible(int row) const {
    auto* l = As<ListViewWidget>(*this);
    return l && l->EnsureRowVisible(row);
}

// ---- bridge ----

QWidget* ToQt(const Window& window) {
    return ToWidget(window.Handle());
}

Window Adopt(QWidget* widget, int id) {
    if (!widget)
        return Window();
    detail::WidgetInfo* known = InfoOf(widget);
    if (known) {
        if (id != 0)
            known->id = id;
    } else {
        detail::WidgetInfo info;
        info.type = detail::WidgetType::Foreign;
        info.id = id;
        detail::Register(widget, std::move(info));
    }
    return Window(detail::HandleOf(widget));
}

} // namespace ui
