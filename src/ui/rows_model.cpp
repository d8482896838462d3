#include "ui/rows_model.h"

#include "ui/thai_date.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

namespace pexa {

namespace {
// How a cell's value shows in a grid. Dates read the Thai way; the tooltip holds the whole text of a cell too narrow
// for it.
QVariant displayValue(const QVariant& value) {
    // A null number would otherwise show as 0, which reads as a value someone entered.
    if (value.isNull()) return QVariant();
    return thai_date::display(value);
}
} // namespace

RowsModel::RowsModel(QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {
    fieldIndex_.fill(-1, columns_.size());
}

void RowsModel::findFields() {
    // A misspelt field fails here, once, instead of painting empty cells.
    for (int i = 0; i < columns_.size(); ++i) {
        const GridColumn& c = columns_.at(i);
        fieldIndex_[i] = c.field.isEmpty() ? -1 : rows_.columnIndex(c.field);
        if (!c.field.isEmpty() && fieldIndex_[i] < 0 && rows_.columns())
            throw DbError(QStringLiteral("Column %1 is not in the result").arg(c.field));
    }
}

void RowsModel::setRows(QList<Row> rows) {
    setRows(RowSet::fromRows(rows));
}

void RowsModel::setRows(RowSet rows) {
    beginResetModel();
    rows_ = std::move(rows);
    shown_ = std::min(rows_.size(), firstRows);
    try {
        findFields();
    } catch (...) {
        rows_ = RowSet();
        shown_ = 0;
        endResetModel();
        throw;
    }
    endResetModel();
}

void RowsModel::appendRows(const RowSet& more) {
    if (more.isEmpty()) return;
    const int before = rows_.size();
    if (before == 0) {
        setRows(more);
        return;
    }
    rows_.append(more);
    // Rows arriving while everything held was shown (the grid may be at its end) show at once,
    // up to the first screenful and one more part.
    if (shown_ == before) showUpTo(std::max(shown_ + moreRows, firstRows));
}

void RowsModel::clear() {
    beginResetModel();
    rows_.clear();
    shown_ = 0;
    endResetModel();
}

void RowsModel::showUpTo(int count) {
    const int target = std::min(count, rows_.size());
    if (target <= shown_) return;
    beginInsertRows({}, shown_, target - 1);
    shown_ = target;
    endInsertRows();
}

bool RowsModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && shown_ < rows_.size();
}

void RowsModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid()) showUpTo(shown_ + moreRows);
}

int RowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

int RowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= shown_ || index.column() >= columns_.size()) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const int field = fieldIndex_.at(index.column());
    if (columns_.at(index.column()).field.isEmpty()) return index.row() + 1;
    if (field < 0) return {};
    return displayValue(rows_.value(index.row(), field));
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns_.size())
        return columns_.at(section).caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void widenColumnsToContents(QTableView* grid) {
    const int columns = grid->model() ? grid->model()->columnCount() : 0;
    // A column takes at most this share of the grid, so one long text cannot push the others out;
    // what is still too long is cut with "..." and shown whole in its tooltip.
    const int cap = qMax(200, grid->viewport()->width() * 45 / 100);
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c + 1 < columns; ++c) {
        // Through the base class: QTableView keeps its override protected.
        const int wanted =
            qMax(static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c), header->sectionSizeHint(c));
        if (wanted > grid->columnWidth(c)) grid->setColumnWidth(c, qMin(wanted, qMax(cap, grid->columnWidth(c))));
    }
}

void setColumnWidths(QTableView* grid, std::initializer_list<int> widths) {
    QHeaderView* header = grid->horizontalHeader();
    const bool stretches = std::any_of(widths.begin(), widths.end(), [](int w) { return w <= 0; });
    if (stretches) header->setStretchLastSection(false);
    int column = 0;
    for (const int w : widths) {
        if (column >= header->count()) break;
        if (w <= 0) {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
        } else {
            if (stretches) header->setSectionResizeMode(column, QHeaderView::Fixed);
            grid->setColumnWidth(column, w);
        }
        ++column;
    }
}

void showRowsIn(QTableView* grid, RowsModel* model) {
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTextElideMode(Qt::ElideRight);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The designed widths are the least a column gets; new rows widen it to their text.
    QObject::connect(model, &QAbstractItemModel::modelReset, grid, [grid] { widenColumnsToContents(grid); });
}

} // namespace pexa
