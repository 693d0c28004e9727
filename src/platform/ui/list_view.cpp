#include "platform/ui/list_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

#include "platform/text/ascii.h"
#include "platform/ui/internal.h"

namespace ui::detail {

namespace {

constexpr unsigned kStateBits = LVIS_FOCUSED | LVIS_SELECTED;
constexpr std::uint8_t kPendingBit = 0x80; // the row already has an unsent change

} // namespace

// ---- model ----

int ListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : store_.Count();
}

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= store_.Count() ||
        index.column() >= static_cast<int>(columns_.size()))
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return FromUtf8(store_.Cell(index.row(), index.column()));
    }
    if (role == Qt::TextAlignmentRole) {
        const int format = columns_[index.column()].format & 3;
        const Qt::Alignment h = format == 1   ? Qt::AlignRight
                                : format == 2 ? Qt::AlignHCenter
                                              : Qt::AlignLeft;
        return QVariant::fromValue(h | Qt::AlignVCenter);
    }
    return {};
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size()))
        return {};
    if (role == Qt::DisplayRole)
        return FromUtf8(columns_[section].heading);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

int ListModel::InsertColumn(int column, const std::string& heading, int format) {
    const int count = static_cast<int>(columns_.size());
    if (count >= RowStore::kMaxColumns || column < 0)
        return -1;
    column = std::min(column, count);
    beginInsertColumns(QModelIndex(), column, column);
    columns_.insert(columns_.begin() + column, Column{heading, format});
    if (column < count)
        store_.ShiftColumns(column);
    endInsertColumns();
    return column;
}

void ListModel::InsertRow(int row, std::string_view label) {
    beginInsertRows(QModelIndex(), row, row);
    store_.Insert(row);
    store_.SetCell(row, 0, label);
    endInsertRows();
}

void ListModel::SetCell(int row, int column, std::string_view text) {
    store_.SetCell(row, column, text);
    if (column < static_cast<int>(columns_.size())) {
        const QModelIndex i = index(row, column);
        emit dataChanged(i, i, {Qt::DisplayRole});
    }
}

void ListModel::Reset() {
    beginResetModel();
    store_.Clear();
    endResetModel();
}

void ListModel::Reorder(const std::vector<int>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    store_.Permute(order);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- header ----

ListHeader::ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
        if (onClick)
            onClick(section, kMouseLeft);
    });
}

QSize ListHeader::sizeHint() const {
    if (!size_.isValid())
        size_ = QHeaderView::sizeHint();
    return size_;
}

void ListHeader::ShowSortIndicator(int column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    ApplySortIndicator();
}

// The header's own click handling flips the arrow; what the list was told is put back.
void ListHeader::ApplySortIndicator() {
    setSortIndicatorShown(sortColumn_ >= 0);
    setSortIndicator(sortColumn_, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ListHeader::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        ForgetSize();
    QHeaderView::changeEvent(e);
}

void ListHeader::mousePressEvent(QMouseEvent* e) {
    pressedSection_ = logicalIndexAt(e->position().toPoint());
    pressedButton_ = e->button();
    QHeaderView::mousePressEvent(e);
}

void ListHeader::mouseReleaseEvent(QMouseEvent* e) {
    QHeaderView::mouseReleaseEvent(e);
    ApplySortIndicator();
    // The left button's click comes from sectionClicked, which knows about drags and resizes.
    if (e->button() != pressedButton_ || e->button() == Qt::LeftButton)
        return;
    const int section = logicalIndexAt(e->position().toPoint());
    const int button = e->button() == Qt::RightButton    ? kMouseRight
                       : e->button() == Qt::MiddleButton ? kMouseMiddle
                                                         : -1;
    pressedButton_ = Qt::NoButton;
    if (section >= 0 && section == pressedSection_ && button >= 0 && onClick)
        onClick(section, button);
}

// ---- view ----

// Collects the state changes of one user action and sends them when it ends.
class ActionScope {
public:
    explicit ActionScope(ListViewWidget* view) : view_(view) { ++view_->actionDepth_; }
    ~ActionScope() {
        if (--view_->actionDepth_ == 0)
            view_->Flush();
    }

private:
    ListViewWidget* view_;
};

ListViewWidget::ListViewWidget(QWidget* parent) : QTableView(parent), model_(this) {
    header_ = new ListHeader(this);
    setHorizontalHeader(header_);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header_->setHighlightSections(false);
    header_->setSectionsClickable(true);
    header_->setStretchLastSection(false);
    header_->setSortIndicatorShown(false);
    header_->onClick = [this](int column, int button) {
        Notification n;
        n.id = 0;
        n.event = Event::HeaderItemClick;
        n.column = column;
        n.button = button;
        if (notify)
            notify(n);
    };
    setModel(&model_);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 3);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setShowGrid(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTextElideMode(Qt::ElideRight);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListViewWidget::OnSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ListViewWidget::OnCurrentChanged);
}

void ListViewWidget::ApplyExtendedStyle(unsigned styles) {
    extendedStyle = styles;
    setShowGrid(styles & LVS_EX_GRIDLINES);
    header_->setSectionsMovable(styles & LVS_EX_HEADERDRAGDROP);
}

QSize ListViewWidget::ClientSize() const {
    const QRect inside = contentsRect();
    int width = inside.width();
    int height = inside.height();
    if (verticalScrollBar()->isVisibleTo(this))
        width -= verticalScrollBar()->sizeHint().width();
    if (horizontalScrollBar()->isVisibleTo(this))
        height -= horizontalScrollBar()->sizeHint().height();
    return QSize(std::max(width, 0), std::max(height, 0));
}

int ListViewWidget::InsertColumn(int column, const std::string& heading, int format, int width) {
    const int at = model_.InsertColumn(column, heading, format);
    if (at < 0)
        return -1;
    header_->ForgetSize();
    header_->resizeSection(at, std::max(width, 0));
    if (model_.columnCount() == 1 && model_.Store().Count() > 0) {
        // The first column gives the rows an index the selection can name.
        SyncSelectionFromRows();
        SyncCurrent();
    }
    return at;
}

int ListViewWidget::InsertItem(int index, std::string_view label) {
    RowStore& store = model_.Store();
    if (index < 0)
        return -1;
    index = std::min(index, store.Count());
    ++syncing_;
    model_.InsertRow(index, label);
    if (focusedRow_ >= index)
        ++focusedRow_;
    --syncing_;
    // A row inserted inside a selected block must not join it in the view.
    if (selectedCount_ > 0)
        MarkSelectionDirty();
    return index;
}

bool ListViewWidget::DeleteAllItems() {
    ++syncing_;
    model_.Reset();
    selectedCount_ = 0;
    focusedRow_ = -1;
    pending_.clear();
    selectionDirty_ = false;
    --syncing_;
    return true;
}

void ListViewWidget::ChangeState(int row, unsigned newState) {
    RowStore& store = model_.Store();
    const std::uint8_t old = store.State(row);
    const unsigned oldBits = old & kStateBits;
    newState &= kStateBits;
    if (oldBits == newState)
        return;
    if ((oldBits ^ newState) & LVIS_SELECTED)
        selectedCount_ += (newState & LVIS_SELECTED) ? 1 : -1;
    if (newState & LVIS_FOCUSED)
        focusedRow_ = row;
    else if (focusedRow_ == row)
        focusedRow_ = -1;
    if (!(old & kPendingBit))
        pending_.push_back({row, oldBits});
    store.SetState(row, static_cast<std::uint8_t>(newState | kPendingBit));
}

void ListViewWidget::Flush() {
    if (pending_.empty())
        return;
    std::vector<Change> changes;
    changes.swap(pending_);
    RowStore& store = model_.Store();
    std::vector<Notification> losing;
    std::vector<Notification> gaining;
    for (const Change& c : changes) {
        if (c.row >= store.Count())
            continue;
        const unsigned now = store.State(c.row) & kStateBits;
        store.SetState(c.row, static_cast<std::uint8_t>(now));
        if (now == c.oldState)
            continue;
        Notification n;
        n.id = controlId;
        n.event = Event::ItemChanged;
        n.item = c.row;
        n.oldState = c.oldState;
        n.newState = now;
        ((now & ~c.oldState) ? gaining : losing).push_back(n);
    }
    auto byRow = [](const Notification& a, const Notification& b) { return a.item < b.item; };
    std::sort(losing.begin(), losing.end(), byRow);
    // Rows that gained a state come last, and among them the focused row, so the last
    // notification names the row that is now current.
    std::sort(gaining.begin(), gaining.end(), [](const Notification& a, const Notification& b) {
        const bool fa = a.newState & LVIS_FOCUSED;
        const bool fb = b.newState & LVIS_FOCUSED;
        return fa != fb ? fb : a.item < b.item;
    });
    if (!notify)
        return;
    for (Notification& n : losing)
        notify(n);
    for (Notification& n : gaining)
        notify(n);
}

void ListViewWidget::OnSelectionChanged(const QItemSelection& selected,
                                        const QItemSelection& deselected) {
    if (syncing_)
        return;
    RowStore& store = model_.Store();
    for (const QItemSelectionRange& range : deselected)
        for (int row = range.top(); row <= range.bottom() && row < store.Count(); ++row)
            ChangeState(row, store.State(row) & ~LVIS_SELECTED);
    for (const QItemSelectionRange& range : selected)
        for (int row = range.top(); row <= range.bottom() && row < store.Count(); ++row)
            ChangeState(row, store.State(row) | LVIS_SELECTED);
    if (actionDepth_ == 0)
        Flush();
}

void ListViewWidget::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    if (syncing_)
        return;
    RowStore& store = model_.Store();
    const int now = current.isValid() ? current.row() : -1;
    const int before = previous.isValid() ? previous.row() : focusedRow_;
    if (now == before && now == focusedRow_)
        return;
    if (focusedRow_ >= 0 && focusedRow_ != now && focusedRow_ < store.Count())
        ChangeState(focusedRow_, store.State(focusedRow_) & ~LVIS_FOCUSED);
    if (now >= 0 && now < store.Count())
        ChangeState(now, store.State(now) | LVIS_FOCUSED);
    if (actionDepth_ == 0)
        Flush();
}

void ListViewWidget::SyncSelectionFromRows() {
    const RowStore& store = model_.Store();
    const int lastColumn = model_.columnCount() - 1;
    ++syncing_;
    selectionModel()->clearSelection();
    if (lastColumn >= 0 && selectedCount_ > 0) {
        QItemSelection selection;
        const int count = store.Count();
        for (int row = 0; row < count;) {
            if (!(store.State(row) & LVIS_SELECTED)) {
                ++row;
                continue;
            }
            int end = row;
            while (end + 1 < count && (store.State(end + 1) & LVIS_SELECTED))
                ++end;
            selection.append(
                QItemSelectionRange(model_.index(row, 0), model_.index(end, lastColumn)));
            row = end + 1;
        }
        selectionModel()->select(selection, QItemSelectionModel::Select);
    }
    --syncing_;
}

void ListViewWidget::MarkSelectionDirty() {
    if (selectionDirty_)
        return;
    selectionDirty_ = true;
    QMetaObject::invokeMethod(this, &ListViewWidget::SyncIfDirty, Qt::QueuedConnection);
}

void ListViewWidget::SyncIfDirty() {
    if (!selectionDirty_)
        return;
    selectionDirty_ = false;
    SyncSelectionFromRows();
}

void ListViewWidget::SyncCurrent() {
    ++syncing_;
    const bool scroll = hasAutoScroll();
    setAutoScroll(false);
    if (focusedRow_ >= 0 && model_.columnCount() > 0)
        selectionModel()->setCurrentIndex(model_.index(focusedRow_, 0),
                                          QItemSelectionModel::NoUpdate);
    else
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    setAutoScroll(scroll);
    --syncing_;
}

bool ListViewWidget::SetItemState(int row, unsigned state, unsigned mask) {
    RowStore& store = model_.Store();
    mask &= kStateBits;
    if (row < -1 || row >= store.Count())
        return false;
    const int focusedBefore = focusedRow_;
    if (row == -1) {
        // Every row can share a selection, not the focus: setting the focus on all is ignored.
        if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
            mask &= ~LVIS_FOCUSED;
        const int count = store.Count();
        for (int r = 0; r < count; ++r) {
            const unsigned old = store.State(r) & kStateBits;
            ChangeState(r, (old & ~mask) | (state & mask));
        }
    } else {
        const unsigned old = store.State(row) & kStateBits;
        const unsigned now = (old & ~mask) | (state & mask);
        if ((now & LVIS_FOCUSED) && focusedRow_ >= 0 && focusedRow_ != row)
            ChangeState(focusedRow_, store.State(focusedRow_) & ~LVIS_FOCUSED);
        ChangeState(row, now);
    }
    if (model_.columnCount() > 0) {
        if ((mask & LVIS_SELECTED) && row == -1 && !selectionDirty_) {
            // All rows at once is one range for the view.
            ++syncing_;
            if (state & LVIS_SELECTED && store.Count() > 0)
                selectionModel()->select(
                    QItemSelection(model_.index(0, 0),
                                   model_.index(store.Count() - 1, model_.columnCount() - 1)),
                    QItemSelectionModel::Select);
            else if (!(state & LVIS_SELECTED))
                selectionModel()->clearSelection();
            --syncing_;
        } else if (mask & LVIS_SELECTED) {
            MarkSelectionDirty();
        }
        if (focusedRow_ != focusedBefore)
            SyncCurrent();
    }
    if (actionDepth_ == 0)
        Flush();
    return true;
}

unsigned ListViewWidget::GetItemState(int row, unsigned mask) const {
    const RowStore& store = model_.Store();
    if (row < 0 || row >= store.Count())
        return 0;
    return store.State(row) & kStateBits & mask;
}

int ListViewWidget::GetNextItem(int start, unsigned flags) const {
    const RowStore& store = model_.Store();
    const unsigned wanted = flags & kStateBits;
    const int count = store.Count();
    if (wanted == LVNI_FOCUSED)
        return focusedRow_ > start ? focusedRow_ : -1;
    for (int row = std::max(start + 1, 0); row < count; ++row)
        if ((store.State(row) & wanted) == wanted)
            return row;
    return -1;
}

int ListViewWidget::FindItemExact(int start, std::string_view label) const {
    const RowStore& store = model_.Store();
    for (int row = std::max(start + 1, 0); row < store.Count(); ++row)
        if (text::EqualsNoCase(store.Cell(row, 0), label))
            return row;
    return -1;
}

bool ListViewWidget::SortItems(ListView::CompareFunc compare, std::uintptr_t param) {
    if (!compare)
        return false;
    RowStore& store = model_.Store();
    const int count = store.Count();
    if (count < 2)
        return true;
    // A bottom-up merge sort of row numbers: stable, and bounded even for a callback that is
    // not a consistent ordering.
    std::vector<int> order(count);
    std::vector<int> buffer(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    for (int width = 1; width < count; width *= 2) {
        for (int lo = 0; lo < count; lo += 2 * width) {
            const int mid = std::min(lo + width, count);
            const int hi = std::min(lo + 2 * width, count);
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                // Take from the right only when it sorts strictly before the left.
                if (compare(store.Data(order[j]), store.Data(order[i]), param) < 0)
                    buffer[k++] = order[j++];
                else
                    buffer[k++] = order[i++];
            }
            while (i < mid)
                buffer[k++] = order[i++];
            while (j < hi)
                buffer[k++] = order[j++];
        }
        order.swap(buffer);
    }
    ++syncing_;
    // The view's own selection is rebuilt from the rows afterwards, so it need not follow.
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    model_.Reorder(order);
    focusedRow_ = -1;
    for (int row = 0; row < count; ++row)
        if (store.State(row) & LVIS_FOCUSED)
            focusedRow_ = row;
    --syncing_;
    selectionDirty_ = false;
    SyncSelectionFromRows();
    SyncCurrent();
    return true;
}

bool ListViewWidget::EnsureRowVisible(int row) {
    if (row < 0 || row >= model_.Store().Count() || model_.columnCount() == 0)
        return false;
    scrollTo(model_.index(row, 0), QAbstractItemView::EnsureVisible);
    return true;
}

int ListViewWidget::RowAt(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

void ListViewWidget::Send(Event event, int item) {
    Notification n;
    n.id = controlId;
    n.event = event;
    n.item = item;
    if (notify)
        notify(n);
}

void ListViewWidget::mousePressEvent(QMouseEvent* e) {
    SyncIfDirty();
    pressRow_ = RowAt(e->position().toPoint());
    pressButton_ = e->button();
    afterDoubleClick_ = false;
    ActionScope scope(this);
    QTableView::mousePressEvent(e);
}

void ListViewWidget::mouseMoveEvent(QMouseEvent* e) {
    SyncIfDirty();
    ActionScope scope(this);
    QTableView::mouseMoveEvent(e);
}

void ListViewWidget::mouseReleaseEvent(QMouseEvent* e) {
    SyncIfDirty();
    {
        ActionScope scope(this);
        QTableView::mouseReleaseEvent(e);
    }
    if (e->button() != pressButton_)
        return;
    pressButton_ = Qt::NoButton;
    if (afterDoubleClick_) {
        afterDoubleClick_ = false;
        return;
    }
    if (e->button() == Qt::LeftButton)
        Send(Event::Click, pressRow_);
    else if (e->button() == Qt::RightButton)
        Send(Event::RClick, pressRow_);
}

void ListViewWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    SyncIfDirty();
    const int row = RowAt(e->position().toPoint());
    {
        ActionScope scope(this);
        QTableView::mouseDoubleClickEvent(e);
    }
    pressButton_ = e->button();
    pressRow_ = row;
    if (e->button() == Qt::LeftButton) {
        afterDoubleClick_ = true;
        Send(Event::DblClk, row);
    }
}

void ListViewWidget::keyPressEvent(QKeyEvent* e) {
    SyncIfDirty();
    const int key = VirtualKey(e);
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if (key != 0) {
        Notification n;
        n.id = controlId;
        n.event = Event::KeyDown;
        n.key = key;
        n.ctrl = ctrl;
        if (notify)
            notify(n);
    }
    // Selecting everything is left to the handler of the key notification.
    if (e->matches(QKeySequence::SelectAll)) {
        e->accept();
        return;
    }
    ActionScope scope(this);
    QTableView::keyPressEvent(e);
}

void ListViewWidget::focusInEvent(QFocusEvent* e) {
    SyncIfDirty();
    ActionScope scope(this);
    QTableView::focusInEvent(e);
}

void ListViewWidget::paintEvent(QPaintEvent* e) {
    SyncIfDirty();
    QTableView::paintEvent(e);
}

} // namespace ui::detail
