#pragma once

#include "data/sql.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

class QTableView;

namespace pexa {

// One grid column: its caption and the result column it shows. A column without a field shows the
// row's 1-based position in the result, which follows the query's order (the row-number columns).
// Dates and date-times show the Thai way (day/month/Buddhist-era year).
struct GridColumn {
    QString caption;
    QString field;
};

// A read-only grid model over the rows of one query. Rows are read through the SQL helper, so nulls
// stay nulls; the columns a grid does not show stay readable through row().
class RowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowsModel(QList<GridColumn> columns, QObject* parent = nullptr);

    // Replaces the rows; throws DbError when a shown field is not in the result.
    void setRows(QList<Row> rows);
    void clear();
    const Row& row(int index) const { return rows_.at(index); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<GridColumn> columns_;
    QList<Row> rows_;
};

// Shows the model in a grid the way the screens' lists look: whole rows selected one at a time,
// read-only, no row header, the last column stretched. Whenever the rows change, a column too
// narrow for its texts widens to them (up to a share of the grid; longer texts are cut with "..."
// and shown whole in their tooltips).
void showRowsIn(QTableView* grid, RowsModel* model);
// Widens the grid's columns (all but the stretched last one) to their contents, never narrowing.
void widenColumnsToContents(QTableView* grid);

} // namespace pexa
