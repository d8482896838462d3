// Pieces of the SQL helper shared by its parts (connections, kept statements, transactions); not for
// the rest of the program, which uses data/sql.h.
#pragma once

#include "data/sql.h"

#include <QSqlDatabase>
#include <QString>
#include <mysql.h>
#include <optional>

namespace pexa::sql {

// "Server has gone away": the connection was found dead before the statement reached the server.
inline constexpr unsigned goneCode = 2006;
// "Lost connection during query": the server may have run the statement before the line dropped.
inline constexpr unsigned lostCode = 2013;
// The server no longer knows a kept statement.
inline constexpr unsigned unknownStatementCode = 1243;
// "Table ... doesn't exist".
inline constexpr unsigned missingTableCode = 1146;

// A failure of a statement; `mayHaveRun` when it may have reached the server.
struct ClientFailure {
    unsigned code = 0;
    QString message;
    bool mayHaveRun = false;
};

// State of the helper that each thread keeps for its own connections (`Tag` tells two of one type
// apart). Not a thread_local object: MinGW's runtime runs the destructors of thread_local objects
// after it has freed the thread's storage, so a thread ending on Windows crashed now and then. The
// state lives behind a pointer instead and stays with the process (a thread's connections forget
// their statements before the thread ends).
template <typename T, typename Tag>
T& perThread() {
    thread_local T* state = nullptr;
    if (!state) state = new T();
    return *state;
}

// Whether a Transaction guard is open on the connection.
bool inTransaction(const QSqlDatabase& db);
// The C client's handle of an open connection (null when closed or not MySQL); throwing when missing.
MYSQL* handleOf(const QSqlDatabase& db);
MYSQL* handleOrThrow(const QSqlDatabase& db);
// Whether the connection reads zero dates as null.
bool zeroDatesAsNull(const QSqlDatabase& db);

// Forgets the statements kept for a connection.
void forget(const QString& connection);

// A server session of a connection, remembered to end it once the line to it was lost.
struct Session {
    unsigned long threadId = 0;
    qint64 serverStart = 0; // seconds since the epoch, to a second or so
};
// The session a connection lost and has not ended yet, taken away from it (another connection ends it).
std::optional<Session> takeLostSession(const QString& connection);
// Gives a connection of this thread a lost session to end when it opens.
void handLostSession(const QString& connection, const Session& session);
// Closes a connection found lost; its session is remembered, to be ended when the connection opens again.
void closeLost(QSqlDatabase& db, const QString& connection);
// Closes and opens the connection again after it was lost; its kept statements are gone with the old one.
bool reopen(QSqlDatabase& db, const QString& connection);

// Before a write on a connection idle a while: finds out whether it is still there (and reopens it).
void checkAliveAfterIdle(QSqlDatabase& db, const QString& connection, const QString& statement);

// After a statement failed on its first run: whether it may run once more, with the connection made
// ready for it. A lost connection is opened again when the statement cannot store anything twice (it
// never reached the server, the connection was already gone, or it only reads), never inside a
// transaction, whose earlier statements went with the connection; a statement the server forgot is
// prepared afresh; a table of the program's own that went is made again. Otherwise a lost connection
// is closed, so the next statement starts on a fresh one, and the caller reports the failure.
bool readyToRunAgain(QSqlDatabase& db, const QString& connection, const QString& statement, const ClientFailure& f);

} // namespace pexa::sql
