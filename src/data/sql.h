#pragma once

#include "data/rows.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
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
    explicit DbError(const QString& message, QString nativeCode = {}, QString connection = {});
    QString message() const { return QString::fromUtf8(what()); }
    const QString& nativeCode() const { return nativeCode_; }
    // The named connection it happened on, when known.
    const QString& connection() const { return connection_; }

private:
    QString nativeCode_;
    QString connection_;
};

using Params = QVariantList;

namespace sql {

// The named connection, opened when it is not yet open (a query connects its connection on first use).
QSqlDatabase database(const QString& connection);

// Statements run with positional (?) parameters bound in order. Each connection keeps its statements
// prepared on the server, one per statement text, and runs them again with new values: one round
// trip per statement after the first. A reopened connection starts with none. A connection is used
// only in the thread that made it, and so are its statements.

// Keeps a connection from being opened as it stands (its stored password cannot be read, so it would
// only be refused as "using password: NO"): opening it throws DbError with this message instead,
// until the refusal is cleared with an empty message.
void setOpenRefusal(const QString& connection, const QString& message);

// Runs a statement and returns all its rows.
QList<Row> select(const QString& connection, const QString& statement, const Params& params = {});
// Runs a statement and returns its rows in compact form.
RowSet selectRows(const QString& connection, const QString& statement, const Params& params = {});
// The first row, or nothing.
std::optional<Row> first(const QString& connection, const QString& statement, const Params& params = {});
// The first column of the first row (an invalid QVariant when there is no row).
QVariant scalar(const QString& connection, const QString& statement, const Params& params = {});
// Runs a statement that returns no rows; gives the number of changed rows.
int exec(const QString& connection, const QString& statement, const Params& params = {});

// Prepares and runs a statement through a QSqlQuery of its own (not kept: two round trips). The
// returned query is positioned before the first row, for callers that need the query itself.
QSqlQuery run(const QString& connection, const QString& statement, const Params& params = {});

// Reads the rows of a statement a part at a time, for a list too long to read at once. The
// statement runs when the reader is made; rows arrive as the server sends them. Until the reader
// is done or destroyed no other statement may run on its connection.
class Reader {
public:
    Reader(const QString& connection, const QString& statement, const Params& params = {});
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    const QSharedPointer<const Columns>& columns() const;
    // Adds up to `count` rows to `into` (which takes the result's columns when it has none);
    // returns false once every row has been read. Throws DbError when the statement fails meanwhile
    // (for example when another connection cancelled it).
    bool read(RowSet& into, int count);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Turns off the client's answer to a server asking for a file of this workstation (LOAD DATA LOCAL):
// no statement of the program loads one, and a hostile server behind a gateway must not get one.
// Done for every connection the SQL helper opens; call it for a connection opened another way.
void refuseLocalFiles(const QSqlDatabase& db);

// Forgets the statements kept for a connection (call before removing it).
void forgetStatements(const QString& connection);
// The server's id of the connection (the id of KILL QUERY and of the process list); 0 when closed.
qulonglong connectionId(const QString& connection);
// Cancels the statement running on the connection with the given server id, from this connection.
// Nothing happens when no statement runs there.
void cancelStatement(const QString& connection, qulonglong serverId);
// The native code a statement cancelled by cancelStatement fails with.
inline const QString cancelledCode = QStringLiteral("1317");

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

// A typed search text as a LIKE pattern: the text anywhere in the column.
QString anywhere(const QString& text);

// A date for binding: "yyyy-mm-dd", or SQL NULL for an invalid (empty) date.
QVariant dateValue(const QDate& date);

// Turns an empty or null text into SQL NULL for binding.
QVariant nullIfEmpty(const QString& text);

// One statement run many times with different parameters (a load's batches). It is kept prepared on
// its connection like every statement of exec(), so each run after the first is one round trip, and
// nulls are sent as NULL. Errors throw DbError like exec(); inside a transaction a dropped connection
// is reported, never retried.
class Prepared {
public:
    Prepared(QString connection, QString statement);
    // Runs the statement; gives the number of changed rows.
    int exec(const Params& params);

private:
    QString connection_, statement_;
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

// Native codes of the outcome of a write whose connection was lost during its commit, once settled
// by a CheckedTransaction: nothing of it was stored (it may simply be made again), or whether it was
// stored could not be learned before the server came back.
namespace sql {
inline const QString notStoredCode = QStringLiteral("pexa-not-stored");
inline const QString outcomeUnknownCode = QStringLiteral("pexa-outcome-unknown");
} // namespace sql

// Whether the connection was lost or could not be made (the line dropped, the session was killed, the
// server is stopping or out of reach). A statement that failed so inside a transaction stored nothing.
bool isLostConnection(const DbError& e);
// The native codes of a connection lost or not made: 1053 the server is shutting down, 1927 the session
// was killed, 2002/2003/2005 no server to reach, 2006/2013/2055 the line dropped before or during a
// statement.
const QStringList& lostConnectionCodes();

namespace sql {
// The text of a driver error: the database's own words when it gave any.
QString errorText(const QSqlError& e);
} // namespace sql

// The error of a write whose connection was lost before its commit (`cause`): the server rolled it
// all back, so nothing of it was stored. Carries sql::notStoredCode.
DbError notStoredError(const DbError& cause, const QString& connection);

// A transaction whose outcome is known even when the connection is lost during its commit. It
// writes a row of its own (a random token in commit_check_pexa, made when missing) with the work;
// when the answer to the commit is lost, the connection is opened again (waiting for a restarting
// server) and the row is looked for, after the lost session's own transaction has ended. Joins a
// transaction already open on the connection like Transaction, leaving the outcome to it.
class CheckedTransaction {
public:
    explicit CheckedTransaction(const QString& connection);
    CheckedTransaction(const CheckedTransaction&) = delete;
    CheckedTransaction& operator=(const CheckedTransaction&) = delete;
    // Returns once the work is stored. Throws DbError with notStoredCode when the connection was lost
    // and the work is not stored, with outcomeUnknownCode when that could not be learned in time, and
    // the database's own error for any other refusal (nothing stored).
    void commit();

private:
    QString connection_;
    std::unique_ptr<Transaction> tx_;
    QString token_;
};

// Long waits of the data layer (settling a lost commit, which waits for a restarting server) run off
// the calling thread. Meanwhile the calling thread hands the presenter a text for the user and a test
// of whether the wait is over; a screen program shows a small modal window and goes on painting.
// Without a presenter (no screens, or a thread of its own) the calling thread simply waits.
using WaitPresenter = std::function<void(const QString& text, const std::function<bool()>& done)>;
void setWaitPresenter(WaitPresenter presenter);
// What the user reads while a lost save is looked up.
inline const QString checkingSaveText = QStringLiteral("กำลังตรวจสอบการบันทึก…");

// Whether a transaction is open on the connection (a Transaction guard is alive for it).
bool inTransaction(const QString& connection);

// Whether the server gave a statement up because another session held its rows: a deadlock (1213,
// or 1467 over a table's auto-increment lock) or a lock wait time-out (1205).
bool isLockConflict(const DbError& e);
const QStringList& lockConflictCodes();

// Runs `work` in one CheckedTransaction. When the server gives it up for a lock conflict, everything is
// rolled back and `work` runs once more; a second conflict is thrown. A connection lost before the
// commit throws DbError with sql::notStoredCode (the server rolled it all back). Inside a transaction that is
// already open nothing can be rolled back on its own: there a conflict is thrown at once.
void runInTransaction(const QString& connection, const std::function<void()>& work);

} // namespace pexa
