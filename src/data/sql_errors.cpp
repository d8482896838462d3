/*
 * Sorts database failures by looking up the native code a DbError carries, as text, in fixed
 * lists: one for lock conflicts, one for lost connections. It also picks the message for a
 * QSqlError and builds the error for work lost before its commit.
 */
#include "data/sql.h"

// The errors of the SQL helper and how they are told apart.

namespace pexa {

DbError::DbError(const QString& message, QString nativeCode, QString connection)
    : std::runtime_error(message.toStdString()), nativeCode_(std::move(nativeCode)),
      connection_(std::move(connection)) {}

bool isLockConflict(const DbError& e) {
    // The whole text must match: "1213" is found, while an empty code counts as no conflict.
    return lockConflictCodes().contains(e.nativeCode());
}

const QStringList& lockConflictCodes() {
    // InnoDB tells a deadlock over a table's auto-increment lock as 1467 rather than 1213.
    static const QStringList codes = {QStringLiteral("1213"), QStringLiteral("1205"), QStringLiteral("1467")};
    return codes;
}

const QStringList& lostConnectionCodes() {
    static const QStringList codes = {QStringLiteral("1053"), QStringLiteral("1927"), QStringLiteral("2002"),
                                      QStringLiteral("2003"), QStringLiteral("2005"), QStringLiteral("2006"),
                                      QStringLiteral("2013"), QStringLiteral("2055")};
    return codes;
}

bool isLostConnection(const DbError& e) {
    return lostConnectionCodes().contains(e.nativeCode());
}

// The database's own message wins; the driver's is used only when that is empty.
QString sql::errorText(const QSqlError& e) {
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.driverText();
    if (t.isEmpty()) t = e.text();
    return t;
}

// The cause's code is not carried over, only its message; the new error has sql::notStoredCode
// instead.
DbError notStoredError(const DbError& cause, const QString& connection) {
    return DbError(
        QStringLiteral("The connection was lost before the work was committed; nothing of it was stored (%1)")
            .arg(cause.message()),
        sql::notStoredCode, connection);
}

} // namespace pexa
