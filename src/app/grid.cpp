/*
 * Turns the rows of a query into something a table view can show. QueryModel runs the statement
 * through sql::run and hands nulls out as invalid values. RowNumberProxy can sit on top, shifting
 * the source's columns one to the right to make room for a running number. showColumns then picks,
 * orders and captions the columns, working from the record of the loaded query, so load() has to
 * come before it.
 */
#include "app/grid.h"

#include "data/sql.h"

#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>

namespace pexa {

QueryModel::QueryModel(QObject* parent) : QSqlQueryModel(parent) {}

void QueryModel::load(const QString& connection, const QString& statement, const QVariantList& params) {
    QSqlQuery q = sql::run(connection, statement, params);
    setQuery(std::move(q));
    if (lastError().isValid()) throw DbError(lastError().text());
    // Fetch everything now: the list is counted and shown at once, and no later fetch can fail
    // half-way through scrolling.
    while (canFetchMore()) fetchMore();
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
    QVariant v = QSqlQueryModel::data(index, role);
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && v.isValid()) {
        QSqlQuery q = query();
        if (q.seek(index.row()) && q.isNull(index.column())) return QVariant();
    }
    return v;
}

QVariant QueryModel::value(int row, const QString& column) const {
    // An unknown column name, a row out of range and a database null all come back as an invalid
    // QVariant; callers cannot tell them apart.
    const int col = record().indexOf(column);
    if (col < 0 || row < 0 || row >= rowCount()) return QVariant();
    return data(this->index(row, col), Qt::EditRole);
}

RowNumberProxy::RowNumberProxy(QObject* parent) : QIdentityProxyModel(parent) {}

int RowNumberProxy::columnCount(const QModelIndex& parent) const {
    return sourceModel() ? sourceModel()->columnCount(mapToSource(parent)) + 1 : 1;
}

QModelIndex RowNumberProxy::index(int row, int column, const QModelIndex& parent) const {
    // The rows form a flat table, so a valid parent has no children.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
    return createIndex(row, column);
}

QModelIndex RowNumberProxy::parent(const QModelIndex&) const { return {}; }

QModelIndex RowNumberProxy::mapToSource(const QModelIndex& proxyIndex) const {
    // The number column has no cell behind it, so it maps to an invalid index. Other columns lose
    // one on the way down: proxy column 3 is source column 2, and mapFromSource adds the one back.
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.column() == 0) return {};
    return sourceModel()->index(proxyIndex.row(), proxyIndex.column() - 1);
}

QModelIndex RowNumberProxy::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid()) return {};
    return createIndex(sourceIndex.row(), sourceIndex.column() + 1);
}

QVariant RowNumberProxy::data(const QModelIndex& index, int role) const {
    if (index.isValid() && index.column() == 0) {
        if (role == Qt::DisplayRole) return index.row() + 1;
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }
    return QIdentityProxyModel::data(index, role);
}

QVariant RowNumberProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == 0) return role == Qt::DisplayRole ? QVariant(QStringLiteral("ลำดับ")) : QVariant();
    if (orientation == Qt::Horizontal) return QIdentityProxyModel::headerData(section - 1, orientation, role);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

void showColumns(QTableView* grid, const QList<GridColumn>& columns, int firstColumnOffset) {
    QAbstractItemModel* m = grid->model();
    if (!m) return;
    QSqlQueryModel* source = nullptr;
    // Walks down through the proxies to the query model, because column names are known only
    // there.
    for (QAbstractItemModel* x = m; x && !source;) {
        source = qobject_cast<QSqlQueryModel*>(x);
        auto* proxy = qobject_cast<QAbstractProxyModel*>(x);
        x = proxy ? proxy->sourceModel() : nullptr;
    }
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    if (!source) return;
    const QSqlRecord rec = source->record();
    QHeaderView* h = grid->horizontalHeader();
    // Hiding everything first lets a later call with another list start afresh.
    for (int c = 0; c < rec.count(); ++c) grid->setColumnHidden(c + firstColumnOffset, true);
    int visual = firstColumnOffset;
    for (const GridColumn& gc : columns) {
        const int c = rec.indexOf(gc.column);
        // A column the query does not return is skipped without using up a visual position, so no
        // gap is left.
        if (c < 0) continue;
        const int logical = c + firstColumnOffset;
        grid->setColumnHidden(logical, false);
        source->setHeaderData(c, Qt::Horizontal, gc.caption);
        // Positions count from the offset: with offset 1 the first listed column goes to position
        // 1 and the number column stays at 0.
        h->moveSection(h->visualIndex(logical), visual++);
        if (gc.width > 0) grid->setColumnWidth(logical, gc.width);
    }
    if (firstColumnOffset > 0) grid->setColumnWidth(0, 60);
}

} // namespace pexa
