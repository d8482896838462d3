#pragma once

#include <QIdentityProxyModel>
#include <QSqlQueryModel>
#include <QString>
#include <QStringList>
#include <QVariant>

class QTableView;

namespace pexa {

// A read-only model over one query of a named connection. Nulls show as empty cells (Qt 6.4's
// MySQL driver would show a null number as 0).
class QueryModel : public QSqlQueryModel {
    Q_OBJECT
public:
    explicit QueryModel(QObject* parent = nullptr);
    // Runs the statement with bound parameters and shows its rows; throws DbError on failure.
    void load(const QString& connection, const QString& statement, const QVariantList& params = {});
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The value of a named column of a row (null-aware), for handlers that act on the current row.
    QVariant value(int row, const QString& column) const;
};

// Adds a first column captioned "ลำดับ" showing each row's 1-based position in the query's order.
class RowNumberProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit RowNumberProxy(QObject* parent = nullptr);
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
};

// One grid column: the query column it shows and its caption.
struct GridColumn {
    QString column;
    QString caption;
    int width = 0; // 0: sized to contents
};

// Shows the given columns of the model in the grid, in this order, with these captions; the model's
// other columns are hidden. Whole rows are selected, cells are read-only.
void showColumns(QTableView* grid, const QList<GridColumn>& columns, int firstColumnOffset = 0);

} // namespace pexa
