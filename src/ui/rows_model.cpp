#include "ui/rows_model.h"

#include <QHeaderView>
#include <QTableView>

namespace pexa {

namespace {
// How a cell's value shows in a grid.
QVariant displayValue(const QVariant& value) {
    return value;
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

void showRowsIn(QTableView* grid, RowsModel* model) {
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setStretchLastSection(true);
}

} // namespace pexa
