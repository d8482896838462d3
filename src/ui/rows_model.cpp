#include "ui/rows_model.h"

#include "ui/thai_date.h"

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
    // Dates read the Thai way; the tooltip holds the whole text of a cell too narrow for it.
    return thai_date::display(rec.value(rec.indexOf(c.field)));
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
