#include "ui/rows_model.h"

#include <QHeaderView>
#include <QTableView>

namespace pexa {

RowsModel::RowsModel(QList<GridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {}

void RowsModel::setRows(QList<Row> rows) {
    // A misspelt field fails here, once, instead of painting empty cells.
    if (!rows.isEmpty())
        for (const GridColumn& c : columns_)
            if (!c.field.isEmpty()) rows.first().value(c.field);
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void RowsModel::clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int RowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size()) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const GridColumn& c = columns_.at(index.column());
    if (c.field.isEmpty()) return index.row() + 1;
    const QSqlRecord& rec = rows_.at(index.row()).record();
    return rec.value(rec.indexOf(c.field));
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
