#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QSharedPointer>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

class QSqlQuery;

namespace pexa {

// One column of a result: its name (the alias when there is one), the table (or alias) it comes from
// and the type its values take.
struct ResultColumn {
    QString name;
    QString table;
    QMetaType type;
};

// The columns of one result, shared by all its rows. Names are found without regard to case, as
// "column" or "table.column".
class Columns {
public:
    explicit Columns(QList<ResultColumn> list);
    static QSharedPointer<const Columns> fromRecord(const QSqlRecord& rec);

    int count() const { return int(list_.size()); }
    const ResultColumn& at(int i) const { return list_.at(i); }
    // -1 when the result has no such column.
    int indexOf(const QString& name) const;
    // Whether two results have the same column names and types.
    bool sameAs(const Columns& other) const;

private:
    QList<ResultColumn> list_;
    QHash<QString, int> byName_; // lower-case name -> first column of that name
};

// One result row; columns are read by name. Reading a column the row does not have throws DbError,
// so a misspelt name fails loudly instead of reading as empty. A null reads as a null QVariant of
// the column's type.
class Row {
public:
    Row() = default;
    Row(QSharedPointer<const Columns> columns, QVariantList values);
    explicit Row(const QSqlRecord& rec);
    // The query's current row. Nulls are read through isNull(): Qt 6.4's MySQL driver gives a null
    // number of a prepared statement as a non-null zero.
    static Row fromQuery(const QSqlQuery& q);

    QVariant value(const QString& column) const;
    QString text(const QString& column) const { return value(column).toString(); }
    bool isNull(const QString& column) const { return value(column).isNull(); }

    int columnCount() const { return int(values_.size()); }
    QString columnName(int i) const;
    QVariant value(int i) const { return values_.at(i); }
    const QSharedPointer<const Columns>& columns() const { return columns_; }
    // The row as a QSqlRecord, made when asked.
    QSqlRecord record() const;
    // Every column by name, for the printed layouts, which take plain values.
    QVariantMap toMap() const;

private:
    QSharedPointer<const Columns> columns_;
    QVariantList values_;
};

// The rows of one result held compactly: the columns once, and every cell as its text (UTF-8, or the
// bytes of a binary column) in one buffer. A cell takes its column's type again when it is read, the
// way the database driver would have given it; nulls stay nulls.
class RowSet {
public:
    RowSet() = default;
    explicit RowSet(QSharedPointer<const Columns> columns);
    static RowSet fromRows(const QList<Row>& rows);

    int size() const { return rowCount_; }
    bool isEmpty() const { return rowCount_ == 0; }
    const QSharedPointer<const Columns>& columns() const { return columns_; }
    // -1 when there are no columns or no such column.
    int columnIndex(const QString& name) const { return columns_ ? columns_->indexOf(name) : -1; }

    QVariant value(int row, int column) const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const { return value(row, column).toString(); }
    Row row(int index) const;
    QList<Row> toRows() const;

    // Building: cells are added row after row, a row being complete after as many cells as there
    // are columns.
    void appendCell(const char* data, qsizetype size);
    void appendNull();
    void appendRow(const Row& row);
    // Adds the rows of another set of the same columns (an empty set takes the other's columns).
    void append(const RowSet& more);
    void clear();
    // The bytes the cells take, for measuring.
    qsizetype byteSize() const;

private:
    // Rows are kept in chunks so adding rows never copies those held: a chunk is added whole, or
    // filled up to chunkRows rows.
    struct Chunk {
        int firstRow = 0;
        int rows = 0;
        QByteArray text;
        // End of each cell in text, row after row; the top bit marks a null.
        QList<quint32> ends;
    };
    static constexpr int chunkRows = 4096;

    QPair<const Chunk*, qsizetype> locate(int row, int column) const;
    QByteArray cell(int row, int column) const;
    Chunk& openChunk();
    void endCell(Chunk& c, bool null);

    QSharedPointer<const Columns> columns_;
    QList<Chunk> chunks_;
    int rowCount_ = 0;
};

// A cell's text as the driver gives it, read as a value of the column's type (what RowSet does).
QVariant cellValue(const QByteArray& text, const QMetaType& type);
// The type a value of a column of the given type takes (a one-byte integer is read as int).
QMetaType valueType(const QMetaType& columnType);

} // namespace pexa
