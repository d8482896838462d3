#include "data/helper_tables.h"
#include "data/sql_internal.h"
#include "kit/thai_codepage.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>

#include <cstdlib>
#include <map>

// The three connections: opening, the server sessions behind them, opening again after a lost line.

namespace pexa::sql {

namespace {
// ---- Server sessions ----
//
// A line that drops without a word (a router restarting) leaves the server believing the old session
// alive for hours, holding its locks (the VN lock, the rows of an unfinished transaction). The program
// remembers each connection's session and, when it opens the connection again after losing it, ends
// the old session, unless the server restarted meanwhile (its ids then name other sessions).

std::map<QString, Session>& openSessions() {
    return perThread<std::map<QString, Session>, struct OpenSessions>();
}
std::map<QString, Session>& lostSessions() {
    return perThread<std::map<QString, Session>, struct LostSessions>();
}

// The first row's first columns of a text query on the raw handle (no kept statement, no retry).
std::optional<QList<QByteArray>> rawQuery(MYSQL* m, const QByteArray& query) {
    if (mysql_real_query(m, query.constData(), static_cast<unsigned long>(query.size())) != 0) return std::nullopt;
    MYSQL_RES* res = mysql_store_result(m);
    if (!res) return QList<QByteArray>();
    QList<QByteArray> out;
    if (MYSQL_ROW row = mysql_fetch_row(res))
        for (unsigned i = 0; i < mysql_num_fields(res); ++i)
            out << QByteArray(row[i] ? row[i] : "");
    mysql_free_result(res);
    return out;
}

// The read time-out the connection was given (0 for none).
int readTimeoutSeconds(const QSqlDatabase& db) {
    for (const QString& option : db.connectOptions().split(u';', Qt::SkipEmptyParts)) {
        const QString o = option.trimmed();
        if (o.startsWith(QLatin1String("MYSQL_OPT_READ_TIMEOUT="))) return o.section(u'=', 1).toInt();
    }
    return 0;
}

// Done on every connection just opened.
void prepareOpened(const QSqlDatabase& db, const QString& connection) {
    refuseLocalFiles(db);
    MYSQL* m = handleOf(db);
    if (!m) return;
    // A wait behind another workstation's rows ends as a lock wait (1205, which the program runs once
    // more) before the client gives the line up: a read time-out would leave the statement running on
    // the server, still holding its locks.
    if (const int read = readTimeoutSeconds(db); read > 0)
        rawQuery(m,
                 QByteArray("SET SESSION innodb_lock_wait_timeout = ") + QByteArray::number(std::max(1, read * 2 / 3)));
    Session now;
    now.threadId = mysql_thread_id(m);
    if (const auto start = rawQuery(m, "SELECT UNIX_TIMESTAMP() - VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                       "WHERE VARIABLE_NAME = 'UPTIME'");
        start && !start->isEmpty())
        now.serverStart = qint64(start->first().toDouble());
    const auto lost = lostSessions().find(connection);
    if (lost != lostSessions().end()) {
        const Session old = lost->second;
        lostSessions().erase(lost);
        // The same server run: its start seen alike (to the rounding of two readings).
        if (old.threadId != 0 && old.threadId != now.threadId && now.serverStart != 0 &&
            std::abs(old.serverStart - now.serverStart) <= 2)
            // Ended already ("unknown thread") or another account's: nothing more to do.
            rawQuery(m, QByteArray("KILL CONNECTION ") + QByteArray::number(qulonglong(old.threadId)));
    }
    openSessions()[connection] = now;
}

QHash<QString, QString>& openRefusals() {
    static QHash<QString, QString> refusals;
    return refusals;
}
} // namespace

bool inTransaction(const QSqlDatabase& db) {
    return db.driver()->property("pexa_in_transaction").toBool();
}

MYSQL* handleOf(const QSqlDatabase& db) {
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    const char* name = h.typeName();
    if (!name || (qstrcmp(name, "MYSQL*") != 0 && qstrcmp(name, "st_mysql*") != 0)) return nullptr;
    return *static_cast<MYSQL* const*>(h.constData());
}

bool zeroDatesAsNull(const QSqlDatabase& db) {
    return db.driver() && db.driver()->property(zeroDatesAsNullProperty).toBool();
}

MYSQL* handleOrThrow(const QSqlDatabase& db) {
    MYSQL* m = handleOf(db);
    if (!m) throw DbError(QStringLiteral("The connection %1 is not a MySQL connection").arg(db.connectionName()));
    return m;
}

// The session a connection lost and has not ended yet, taken away from it (another connection ends it).
std::optional<Session> takeLostSession(const QString& connection) {
    const auto lost = lostSessions().find(connection);
    if (lost == lostSessions().end()) return std::nullopt;
    const Session s = lost->second;
    lostSessions().erase(lost);
    return s;
}

// Gives a connection of this thread a lost session to end when it opens.
void handLostSession(const QString& connection, const Session& session) {
    lostSessions()[connection] = session;
}

// Closes a connection found lost; its session is remembered, to be ended when the connection opens again.
void closeLost(QSqlDatabase& db, const QString& connection) {
    const auto open = openSessions().find(connection);
    if (open != openSessions().end()) {
        // A session lost before the one that followed it could be ended is ended first.
        if (!lostSessions().count(connection)) lostSessions()[connection] = open->second;
        openSessions().erase(open);
    }
    db.close();
    forget(connection);
}

// Closes and opens the connection again after it was lost; its kept statements are gone with the old one.
bool reopen(QSqlDatabase& db, const QString& connection) {
    closeLost(db, connection);
    if (!db.open()) return false;
    prepareOpened(db, connection);
    return true;
}

// A connection idle this long may have been dropped by the server or the line; before a write is
// sent on it, a harmless read finds out (and reconnects), so the write itself is not the one lost.
constexpr qint64 idleBeforeWriteCheckMs = 30000;

void checkAliveAfterIdle(QSqlDatabase& db, const QString& connection, const QString& statement) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QVariant last = db.driver()->property("pexa_last_used");
    db.driver()->setProperty("pexa_last_used", now);
    if (!last.isValid() || now - last.toLongLong() < idleBeforeWriteCheckMs) return;
    if (inTransaction(db) || isReadOnly(statement)) return;
    MYSQL* m = handleOf(db);
    if (m && mysql_ping(m) == 0) return;
    const unsigned code = m ? mysql_errno(m) : 0;
    if (code == goneCode || code == lostCode) reopen(db, connection);
}

// Qt's driver reads the client's text as UTF-8; where the client spoke in the system's code page (a
// login plugin or TLS failing on Windows) the letters are lost. The same login is then tried once more
// directly, to read the text as it came; a different outcome leaves the first text as it was.
QString openErrorText(const QSqlDatabase& db) {
    const QSqlError e = db.lastError();
    const QString text = errorText(e);
    if (!e.databaseText().contains(QChar::ReplacementCharacter)) return text;
    MYSQL* m = mysql_init(nullptr);
    if (!m) return text;
    unsigned int timeout = 10;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const QByteArray host = db.hostName().toUtf8(), user = db.userName().toUtf8(), password = db.password().toUtf8(),
                     name = db.databaseName().toUtf8();
    QString again = text;
    if (!mysql_real_connect(m, host.constData(), user.constData(), password.constData(), name.constData(),
                            unsigned(db.port() > 0 ? db.port() : 0), nullptr, 0) &&
        QString::number(mysql_errno(m)) == e.nativeErrorCode())
        again = errorText(QSqlError(e.driverText(), fromClientText(mysql_error(m)), e.type(), e.nativeErrorCode()));
    mysql_close(m);
    return again;
}

bool readyToRunAgain(QSqlDatabase& db, const QString& connection, const QString& statement, const ClientFailure& f) {
    const bool lost = f.code == goneCode || f.code == lostCode;
    const bool safeToRepeat = !f.mayHaveRun || f.code == goneCode || isReadOnly(statement);
    if (lost && safeToRepeat && !inTransaction(db)) {
        if (reopen(db, connection)) return true;
        throw DbError(openErrorText(db), db.lastError().nativeErrorCode(), connection);
    }
    if (f.code == unknownStatementCode) {
        // The server dropped the prepared statement: prepared afresh (nothing ran).
        forget(connection);
        return true;
    }
    // A table of the program's own restored away under it: made again; the statement did nothing.
    if (f.code == missingTableCode && remakeMissingHelperTable(connection, f.message, QString::number(f.code)))
        return true;
    if (lost) closeLost(db, connection);
    return false;
}

void setOpenRefusal(const QString& connection, const QString& message) {
    if (message.isEmpty())
        openRefusals().remove(connection);
    else
        openRefusals().insert(connection, message);
}

QSqlDatabase database(const QString& connection) {
    if (!QSqlDatabase::contains(connection)) throw DbError(QStringLiteral("No connection named %1").arg(connection));
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen() && openRefusals().contains(connection))
        throw DbError(openRefusals().value(connection), QStringLiteral("stored-password"), connection);
    if (!db.isOpen()) {
        if (!db.open()) throw DbError(openErrorText(db), db.lastError().nativeErrorCode(), connection);
        prepareOpened(db, connection);
    }
    return db;
}

void refuseLocalFiles(const QSqlDatabase& db) {
    MYSQL* m = db.isOpen() ? handleOf(db) : nullptr;
    // The client library checks this when the server asks for a file, so it holds from now on.
    unsigned int off = 0;
    if (m) mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &off);
}

qulonglong connectionId(const QString& connection) {
    if (!QSqlDatabase::contains(connection)) return 0;
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    MYSQL* m = db.isOpen() ? handleOf(db) : nullptr;
    return m ? mysql_thread_id(m) : 0;
}

void cancelStatement(const QString& connection, qulonglong serverId) {
    if (serverId == 0) return;
    try {
        exec(connection, QStringLiteral("KILL QUERY ?"), {serverId});
    } catch (const DbError& e) {
        // The connection may have ended meanwhile ("Unknown thread id"): nothing left to cancel.
        if (e.nativeCode() != QLatin1String("1094")) throw;
    }
}

} // namespace pexa::sql
