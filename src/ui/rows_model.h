#pragma once

#include "data/sql.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <initializer_list>

class QTableView;

namespace pexa {

// One grid column: its caption and the result column it shows. A column without a field shows the
// row's 1-based position in the result, which follows the query's order (the row-number columns).
// Dates and date-times show the Thai way (day/month/Buddhist-era year).
struct GridColumn {
    QString caption;
    QString field;
};

// A read-only grid model over the rows of one query, kept compactly (RowSet), nulls as nulls. Every
// column of the result stays readable through row(), shown or not. A long list is shown a part at a
// time: the first rows at once, more as the grid scrolls to its end (canFetchMore/fetchMore), so
// every row can be reached. Rows may also arrive in parts (appendRows) while a search still runs.
class RowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowsModel(QList<GridColumn> columns, QObject* parent = nullptr);

    // Replaces the rows; throws DbError when a shown field is not in the result.
    void setRows(QList<Row> rows);
    void setRows(RowSet rows);
    // Adds rows of the same result after those held.
    void appendRows(const RowSet& more);
    void clear();

    // Any row held, shown yet or not (index < heldRows()).
    Row row(int index) const { return rows_.row(index); }
    int heldRows() const { return rows_.size(); }
    const RowSet& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Rows shown at once, and added by each fetch.
    static constexpr int firstRows = 256;
    static constexpr int moreRows = 512;

private:
    void findFields();
    void showUpTo(int count);

    QList<GridColumn> columns_;
    QList<int> fieldIndex_; // result column of each grid column; -1 for a row number
    RowSet rows_;
    int shown_ = 0;
};

// Shows the model in a grid the way the screens' lists look: whole rows selected one at a time,
// read-only, no row header, the last column stretched. Whenever the rows change, a column too
// narrow for its texts widens to them (up to a share of the grid; longer texts are cut with "..."
// and shown whole in their tooltips).
void showRowsIn(QTableView* grid, RowsModel* model);
// Sets the widths of the grid's first columns, in order (pixels). A width of 0 stretches its column
// over what the others leave, and the others then keep their widths (the last column no longer
// stretches). Columns the grid does not have are passed over.
void setColumnWidths(QTableView* grid, std::initializer_list<int> widths);
// Widens the grid's columns (all but the stretched last one) to their contents, never narrowing.
void widenColumnsToContents(QTableView* grid);

} // namespace pexa
