#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace pexa {

// The names of the program's three shared connections.
namespace conn {
inline const QString healthCentre = QStringLiteral("pexa_health_centre");
inline const QString central = QStringLiteral("pexa_central");
inline const QString hospital = QStringLiteral("pexa_hospital");
} // namespace conn

// Every failure of a statement or a connection, carrying the database's own message.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, QString nativeCode = {});
    QString message() const { return QString::fromUtf8(what()); }
    const QString& nativeCode() const { return nativeCode_; }

private:
    QString nativeCode_;
};

// One result row; columns are read by name. Reading a column the row does not have throws DbError,
// so a misspelt name fails loudly instead of reading as empty.
class Row {
public:
    explicit Row(QSqlRecord rec) : rec_(std::move(rec)) {}
    // The query's current row. Nulls are read through isNull(): Qt 6.4's MySQL driver gives a null
    // number of a prepared statement as a non-null zero.
    static Row fromQuery(const QSqlQuery& q);
    QVariant value(const QString& column) const;
    QString text(const QString& column) const { return value(column).toString(); }
    bool isNull(const QString& column) const { return value(column).isNull(); }
    const QSqlRecord& record() const { return rec_; }
    // Every column by name, for the printed layouts, which take plain values.
    QVariantMap toMap() const;

private:
    QSqlRecord rec_;
};

using Params = QVariantList;

namespace sql {

// The named connection, opened when it is not yet open (a query connects its connection on first use).
QSqlDatabase database(const QString& connection);

// Keeps a connection from being opened as it stands (its stored password cannot be read, so it would
// only be refused as "using password: NO"): opening it throws DbError with this message instead,
// until the refusal is cleared with an empty message.
void setOpenRefusal(const QString& connection, const QString& message);

// Prepares and runs a statement with positional (?) parameters bound in order. The returned query is
// positioned before the first row, ready for a model or for next().
QSqlQuery run(const QString& connection, const QString& statement, const Params& params = {});
// Runs a statement and returns all its rows.
QList<Row> select(const QString& connection, const QString& statement, const Params& params = {});
// The first row, or nothing.
std::optional<Row> first(const QString& connection, const QString& statement, const Params& params = {});
// The first column of the first row (an invalid QVariant when there is no row).
QVariant scalar(const QString& connection, const QString& statement, const Params& params = {});
// Runs a statement that returns no rows; gives the number of changed rows.
int exec(const QString& connection, const QString& statement, const Params& params = {});

// An identifier (database or table name) quoted for MySQL: wrapped in backquotes with inner
// backquotes doubled. Only for names the program must vary; values are always bound.
QString quoteIdentifier(const QString& name);

// A person's full name as the screens show it: title, given name, a space, surname, each part empty
// when unknown. `table` is the table (or alias) holding pname, fname and lname; empty for none.
QString personNameSql(const QString& table = {});

// Whether every character of a text can be stored in (and compared with) the health centre's TIS-620
// columns: ASCII and Thai. A search for anything else cannot match and would be refused by the server.
bool fitsThaiCharset(const QString& text);

// The first row of a look-up by a typed text (one parameter). A text the health centre's database
// cannot hold (an emoji) finds nothing instead of an error.
std::optional<Row> lookUp(const QString& connection, const QString& statement, const QString& typed);

// A connection whose driver carries this property (true) reads zero dates ('0000-00-00') as null
// instead of as invalid dates.
inline constexpr const char* zeroDatesAsNullProperty = "pexa_zero_dates_null";

// Whether a statement only reads (and so may be run again after the connection dropped during it).
bool isReadOnly(const QString& statement);

// Turns an empty or null text into SQL NULL for binding.
QVariant nullIfEmpty(const QString& text);

// One statement run many times with different parameters (a load's batches): it is prepared once
// and only re-prepared when the places of the null parameters change, as those are written into the
// text. Errors throw DbError like exec(). Meant for writes inside a transaction: a dropped connection
// is reported, never retried.
//
// On the MySQL driver it talks to the client library under the driver directly (the same connection,
// so the same transaction): Qt's binding costs more than the server's work on a load's batches, and
// the client library binds a null as NULL, so the text never changes.
class Prepared {
public:
    Prepared(QString connection, QString statement);
    ~Prepared();
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    // Runs the statement; gives the number of changed rows.
    int exec(const Params& params);

private:
    int execNative(void* handle, const Params& params);
    void closeNative();

    QString connection_, statement_, preparedText_;
    std::optional<QSqlQuery> query_;
    void* nativeHandle_ = nullptr; // the connection the native statement belongs to
    void* nativeStatement_ = nullptr;
};

} // namespace sql

// Rolls the transaction back unless commit() was called. Statements between construction and
// commit() succeed or fail together. A guard made while another is open on the same connection
// joins it and leaves the outcome to the outer one.
class Transaction {
public:
    explicit Transaction(const QString& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    QString connection_;
    bool open_ = false;
};

} // namespace pexa
