// The report-view list behind ui::ListView: a table model over RowStore and a QTableView that
// turns selection, focus, mouse and key activity into the list notifications of the framework.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/row_store.h"

namespace ui::detail {

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        std::string heading;
        int format = LVCFMT_LEFT;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    RowStore& Store() { return store_; }
    const RowStore& Store() const { return store_; }
    std::vector<Column>& Columns() { return columns_; }

    // Wrappers that tell the views.
    int InsertColumn(int column, const std::string& heading, int format);
    void InsertRow(int row, std::string_view label);
    void SetCell(int row, int column, std::string_view text);
    void Reset();
    void Reorder(const std::vector<int>& order);

private:
    RowStore store_;
    std::vector<Column> columns_;
};

class ListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ListHeader(QWidget* parent);
    std::function<void(int column, int button)> onClick;
    // The view asks for the header's size after every row change; it changes only with the
    // columns, so it is measured once per column change.
    QSize sizeHint() const override;
    void ForgetSize() { size_ = QSize(); }
    // Shows the sort arrow on the column (-1: none). Only this sets it: a click does not.
    void ShowSortIndicator(int column, bool ascending);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void ApplySortIndicator();

    int pressedSection_ = -1;
    Qt::MouseButton pressedButton_ = Qt::NoButton;
    mutable QSize size_;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
};

class ListViewWidget : public QTableView {
    Q_OBJECT
public:
    explicit ListViewWidget(QWidget* parent);

    // Sends a notification to the dialog; set by the dialog that builds the list.
    std::function<void(Notification&)> notify;
    int controlId = 0;

    ListModel& Model() { return model_; }
    ListHeader& Header() { return *header_; }
    unsigned extendedStyle = 0;
    void ApplyExtendedStyle(unsigned styles);

    int InsertColumn(int column, const std::string& heading, int format, int width);
    int InsertItem(int index, std::string_view label);
    bool DeleteAllItems();
    bool SetItemState(int row, unsigned state, unsigned mask);
    unsigned GetItemState(int row, unsigned mask) const;
    int GetNextItem(int start, unsigned flags) const;
    int SelectedCount() const { return selectedCount_; }
    int FindItemExact(int start, std::string_view label) const;
    bool SortItems(ListView::CompareFunc compare, std::uintptr_t param);
    bool EnsureRowVisible(int row);
    // The client area of a list view: inside the border, header included, scroll bars excluded.
    QSize ClientSize() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend class ActionScope;
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void ChangeState(int row, unsigned newState);
    void Flush();
    void SyncSelectionFromRows();
    // The view's selection follows the rows' states lazily: many single-row changes cost one
    // rebuild, done before the view paints or takes user input.
    void MarkSelectionDirty();
    void SyncIfDirty();
    void SyncCurrent();
    void Send(Event event, int item);
    int RowAt(const QPoint& pos) const;

    ListModel model_;
    ListHeader* header_;
    int selectedCount_ = 0;
    int focusedRow_ = -1;
    int syncing_ = 0;     // >0 while the framework itself changes the view's selection
    int actionDepth_ = 0; // >0 while a user action runs: state changes are sent at its end
    bool selectionDirty_ = false;
    struct Change {
        int row;
        unsigned oldState;
    };
    std::vector<Change> pending_;
    int pressRow_ = -1;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    bool afterDoubleClick_ = false;
};

} // namespace ui::detail
