/*
 * Holds query results in memory, either as Row, a list of variants, or as RowSet, which packs
 * cells as text into chunks. Columns describes the names, tables and types and is shared between
 * rows and sets. Cells enter a RowSet in column order: openChunk picks the chunk, and endCell
 * closes the cell and counts a row once its last cell is in. Reading goes the other way, from
 * locate to the cell's bytes to cellValue, which builds a variant from the column's type. cellText
 * and cellValue must therefore change together.
 */
#include "data/rows.h"

#include "data/sql.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QTime>

namespace pexa {

namespace {
// Each entry of a chunk's ends holds the offset just past its cell in the low 31 bits and the null
// flag in the top bit. Cells "12", null and "abc" give 2, 2 with the flag, and 5, so a null
// differs from an empty text. A chunk's text has to stay below 2^31 bytes for the offsets to fit.
constexpr quint32 nullMark = 0x80000000u;
constexpr quint32 endMask = 0x7fffffffu;

QDateTime dateTimeFromText(const QString& text) {
    if (text.isEmpty()) return QDateTime();
    QString iso = text;
    // "2024-05-01 08:30:00" has its space at index 10; the ISO parser is given the T form. A date
    // without a time is left alone.
    if (iso.size() > 10 && iso.at(10) == u' ') iso[10] = u'T';
    return QDateTime::fromString(iso, Qt::ISODateWithMs);
}

// A value as the text a cell keeps; the reverse of cellValue for every type the driver gives.
QByteArray cellText(const QVariant& v, const QMetaType& type) {
    // The column's type decides, not the variant's own, because cellValue will have only the
    // column's type to go by when reading.
    switch (type.id()) {
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QByteArray::number(v.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QByteArray::number(v.toULongLong());
    case QMetaType::Bool:
        return v.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    // Seventeen significant digits are enough for a double to come back from its text unchanged.
    case QMetaType::Double:
    case QMetaType::Float:
        // A value the driver could not read as a number stays unreadable.
        return v.isValid() ? QByteArray::number(v.toDouble(), 'g', 17) : QByteArray();
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? d.toString(Qt::ISODate).toLatin1() : QByteArray();
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1() : QByteArray();
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? t.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1() : QByteArray();
    }
    default:
        return v.toString().toUtf8();
    }
}
} // namespace

// Gives nulls the same type as the values beside them: cellValue reads a Char column as int, so
// its null must be an int null too.
QMetaType valueType(const QMetaType& columnType) {
    // The driver never hands out one-byte characters for numbers.
    if (columnType.id() == QMetaType::Char || columnType.id() == QMetaType::SChar) return QMetaType(QMetaType::Int);
    if (columnType.id() == QMetaType::UChar) return QMetaType(QMetaType::UInt);
    return columnType;
}

QVariant cellValue(const QByteArray& text, const QMetaType& type) {
    bool ok = true;
    switch (type.id()) {
    case QMetaType::QString:
        return QString::fromUtf8(text);
    case QMetaType::QByteArray:
        // A copy: the text may be a view of a larger buffer.
        return QByteArray(text.constData(), text.size());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Int:
        return text.toInt();
    case QMetaType::UChar:
    case QMetaType::UInt:
        return text.toUInt();
    case QMetaType::Short:
        return QVariant::fromValue(text.toShort());
    case QMetaType::UShort:
        return QVariant::fromValue(text.toUShort());
    case QMetaType::Long:
    case QMetaType::LongLong:
        return text.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return text.toULongLong();
    case QMetaType::Bool:
        return text == "1";
    case QMetaType::Double:
    case QMetaType::Float: {
        // Text that is not a number gives an invalid variant here, whereas the integer cases above
        // give 0.
        const double d = text.toDouble(&ok);
        return ok ? QVariant(d) : QVariant();
    }
    case QMetaType::QDate:
        // '0000-00-00' gives an invalid date, as the driver does.
        return text.isEmpty() ? QDate() : QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QDateTime:
        return dateTimeFromText(QString::fromLatin1(text));
    case QMetaType::QTime:
        return text.isEmpty() ? QTime() : QTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    // Other types start as a string and are converted by QVariant, the counterpart of the toString
    // in cellText.
    default: {
        QVariant v(QString::fromUtf8(text));
        if (type.isValid() && v.metaType() != type) v.convert(type);
        return v;
    }
    }
}

// Walking backwards lets earlier columns overwrite later ones: for "id", "name", "ID" the key "id"
// is first set to 2 and then to 0.
Columns::Columns(QList<ResultColumn> list) : list_(std::move(list)) {
    // The first of two columns of the same name wins, as with QSqlRecord.
    for (int i = int(list_.size()) - 1; i >= 0; --i)
        byName_.insert(list_.at(i).name.toLower(), i);
}

QSharedPointer<const Columns> Columns::fromRecord(const QSqlRecord& rec) {
    QList<ResultColumn> list;
    list.reserve(rec.count());
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        list.append({f.name(), f.tableName(), f.metaType()});
    }
    return QSharedPointer<const Columns>::create(std::move(list));
}

int Columns::indexOf(const QString& name) const {
    // The whole name is tried first, so a column whose own name contains a dot is found before the
    // name is split at its first dot.
    const auto it = byName_.constFind(name.toLower());
    if (it != byName_.constEnd()) return it.value();
    // "table.column": the column of that name from that table.
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0) return -1;
    const QStringView table = QStringView(name).left(dot);
    const QStringView column = QStringView(name).mid(dot + 1);
    for (int i = 0; i < list_.size(); ++i)
        if (list_.at(i).name.compare(column, Qt::CaseInsensitive) == 0 &&
            list_.at(i).table.compare(table, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Names are compared with case, unlike in indexOf, and order matters; the source tables are not
// compared.
bool Columns::sameAs(const Columns& other) const {
    if (list_.size() != other.list_.size()) return false;
    for (int i = 0; i < list_.size(); ++i)
        if (list_.at(i).name != other.list_.at(i).name || list_.at(i).type != other.list_.at(i).type) return false;
    return true;
}

Row::Row(QSharedPointer<const Columns> columns, QVariantList values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

Row::Row(const QSqlRecord& rec) : columns_(Columns::fromRecord(rec)) {
    values_.reserve(rec.count());
    for (int i = 0; i < rec.count(); ++i)
        values_.append(rec.value(i));
}

Row Row::fromQuery(const QSqlQuery& q) {
    const QSqlRecord rec = q.record();
    const bool zeroDatesNull = q.driver() && q.driver()->property(sql::zeroDatesAsNullProperty).toBool();
    QVariantList values;
    values.reserve(rec.count());
    for (int i = 0; i < rec.count(); ++i) {
        const QMetaType type = valueType(rec.field(i).metaType());
        // A null keeps its column's type, so callers can still tell a null date from a null
        // number.
        QVariant v = q.isNull(i) ? QVariant(type) : q.value(i);
        // The driver gives a zero date as an invalid, non-null date.
        if (zeroDatesNull && !v.isNull() &&
            ((v.typeId() == QMetaType::QDate && !v.toDate().isValid()) ||
             (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid())))
            v = QVariant(type);
        values.append(std::move(v));
    }
    return Row(Columns::fromRecord(rec), std::move(values));
}

QVariant Row::value(const QString& column) const {
    const int i = columns_ ? columns_->indexOf(column) : -1;
    // A misspelt column is an error rather than a null; a Row without columns ends here for every
    // name.
    if (i < 0) throw DbError(QStringLiteral("Column %1 is not in the result").arg(column));
    return values_.at(i);
}

QString Row::columnName(int i) const {
    return columns_->at(i).name;
}

QVariantMap Row::toMap() const {
    QVariantMap map;
    for (int i = 0; i < values_.size(); ++i)
        map.insert(columns_->at(i).name, values_.at(i));
    return map;
}

QSqlRecord Row::record() const {
    QSqlRecord rec;
    for (int i = 0; i < values_.size(); ++i) {
        QSqlField f(columns_->at(i).name, columns_->at(i).type, columns_->at(i).table);
        f.setValue(values_.at(i));
        rec.append(f);
    }
    return rec;
}

RowSet::RowSet(QSharedPointer<const Columns> columns) : columns_(std::move(columns)) {}

// The first row's columns serve for the whole set; later rows are matched by position, not by
// name.
RowSet RowSet::fromRows(const QList<Row>& rows) {
    if (rows.isEmpty()) return RowSet();
    RowSet set(rows.first().columns());
    for (const Row& r : rows)
        set.appendRow(r);
    return set;
}

// Needs a row from 0 to rowCount_ - 1 and chunks sorted by firstRow. With chunks starting at rows
// 0 and 1000 and three columns, row 1002, column 1 lies in the second chunk at index 2 * 3 + 1 =
// 7.
QPair<const RowSet::Chunk*, qsizetype> RowSet::locate(int row, int column) const {
    // The last chunk whose first row is not after the row.
    auto it =
        std::upper_bound(chunks_.cbegin(), chunks_.cend(), row, [](int r, const Chunk& c) { return r < c.firstRow; });
    const Chunk& c = *std::prev(it);
    return {&c, qsizetype(row - c.firstRow) * columns_->count() + column};
}

QByteArray RowSet::cell(int row, int column) const {
    const auto [c, k] = locate(row, column);
    // A cell starts where the previous one ends; the mask drops that neighbour's null flag, which
    // would otherwise spoil the offset.
    const quint32 start = k == 0 ? 0 : (c->ends.at(k - 1) & endMask);
    const quint32 end = c->ends.at(k) & endMask;
    // A view of the buffer; the caller converts it at once.
    return QByteArray::fromRawData(c->text.constData() + start, end - start);
}

bool RowSet::isNull(int row, int column) const {
    const auto [c, k] = locate(row, column);
    return c->ends.at(k) & nullMark;
}

// Counts text and offsets only; chunks shared with another set are counted in full in both.
qsizetype RowSet::byteSize() const {
    qsizetype n = 0;
    for (const Chunk& c : chunks_)
        n += c.text.size() + c.ends.size() * qsizetype(sizeof(quint32));
    return n;
}

QVariant RowSet::value(int row, int column) const {
    const QMetaType type = columns_->at(column).type;
    if (isNull(row, column)) return QVariant(valueType(type));
    return cellValue(cell(row, column), type);
}

Row RowSet::row(int index) const {
    QVariantList values;
    values.reserve(columns_->count());
    for (int c = 0; c < columns_->count(); ++c)
        values.append(value(index, c));
    return Row(columns_, std::move(values));
}

QList<Row> RowSet::toRows() const {
    QList<Row> rows;
    rows.reserve(rowCount_);
    for (int r = 0; r < rowCount_; ++r)
        rows.append(row(r));
    return rows;
}

RowSet::Chunk& RowSet::openChunk() {
    // A new chunk starts at a row's first cell once the last one is full.
    const bool rowStarts = chunks_.isEmpty() || chunks_.last().ends.size() % columns_->count() == 0;
    if (chunks_.isEmpty() || (rowStarts && chunks_.last().rows >= chunkRows))
        chunks_.append(Chunk{rowCount_, 0, {}, {}});
    return chunks_.last();
}

void RowSet::endCell(Chunk& c, bool null) {
    // Called after the cell's text is appended, so the text size is the cell's end; a null adds no
    // text and repeats the previous end.
    c.ends.append(quint32(c.text.size()) | (null ? nullMark : 0u));
    if (c.ends.size() % columns_->count() == 0) {
        ++c.rows;
        ++rowCount_;
    }
}

void RowSet::appendCell(const char* data, qsizetype size) {
    Chunk& c = openChunk();
    c.text.append(data, size);
    endCell(c, false);
}

void RowSet::appendNull() {
    endCell(openChunk(), true);
}

void RowSet::appendRow(const Row& row) {
    if (!columns_) columns_ = row.columns();
    for (int c = 0; c < columns_->count(); ++c) {
        // Cells go in by position: a row shorter than the columns is filled up with nulls, and
        // surplus values are left out.
        const QVariant v = c < row.columnCount() ? row.value(c) : QVariant();
        if (v.isNull()) {
            appendNull();
        } else {
            // An invalid date that is not null is stored as empty text and read back as an invalid
            // date.
            const QByteArray t = cellText(v, columns_->at(c).type);
            appendCell(t.constData(), t.size());
        }
    }
}

// Both sets need the same columns, because the added chunks are read with this set's column count.
void RowSet::append(const RowSet& more) {
    if (more.rowCount_ == 0) {
        if (!columns_) columns_ = more.columns_;
        return;
    }
    if (rowCount_ == 0) {
        *this = more;
        return;
    }
    // The other set's chunks are shared, not copied. A partly filled last row cannot occur
    // between whole sets.
    for (Chunk c : more.chunks_) {
        // Shifting by the rows already here keeps firstRow ascending for locate: after 250 rows, a
        // chunk that began at 0 begins at 250. rowCount_ must stay unchanged until the loop ends.
        c.firstRow += rowCount_;
        chunks_.append(std::move(c));
    }
    rowCount_ += more.rowCount_;
}

// The columns are kept, so the set can be filled again with rows of the same layout.
void RowSet::clear() {
    chunks_.clear();
    rowCount_ = 0;
}

} // namespace pexa
