#include "data/sql.h"

#include <QSqlDriver>
#include <QSqlError>

namespace pexa {

DbError::DbError(const QString& message, QString nativeCode)
    : std::runtime_error(message.toStdString()), nativeCode_(std::move(nativeCode)) {}

QVariant Row::value(const QString& column) const {
    const int i = rec_.indexOf(column);
    if (i < 0) throw DbError(QStringLiteral("Column %1 is not in the result").arg(column));
    return rec_.value(i);
}

namespace sql {

namespace {
QString errorText(const QSqlError& e) {
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.driverText();
    if (t.isEmpty()) t = e.text();
    return t;
}

// Client errors that mean the connection was lost ("server has gone away", "lost connection").
bool connectionLost(const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("2006") || code == QLatin1String("2013");
}

bool prepareAndRun(QSqlQuery& q, const QString& statement, const Params& params) {
    if (!q.prepare(statement)) return false;
    for (const QVariant& p : params) q.addBindValue(p);
    return q.exec();
}
} // namespace

QSqlDatabase database(const QString& connection) {
    if (!QSqlDatabase::contains(connection)) throw DbError(QStringLiteral("No connection named %1").arg(connection));
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen() && !db.open()) {
        const QSqlError e = db.lastError();
        throw DbError(errorText(e), e.nativeErrorCode());
    }
    return db;
}

QSqlQuery run(const QString& connection, const QString& statement, const Params& params) {
    QSqlDatabase db = database(connection);
    QSqlQuery q(db);
    q.setForwardOnly(false);
    if (prepareAndRun(q, statement, params)) return q;
    QSqlError e = q.lastError();
    // After a dropped connection prepared statements stay broken: reopen once and try again, but
    // never inside a transaction, whose earlier statements were lost with the connection.
    if (connectionLost(e) && !db.driver()->property("pexa_in_transaction").toBool()) {
        db.close();
        if (db.open()) {
            QSqlQuery again(db);
            if (prepareAndRun(again, statement, params)) return again;
            e = again.lastError();
        } else {
            e = db.lastError();
        }
    }
    throw DbError(errorText(e), e.nativeErrorCode());
}

QList<Row> select(const QString& connection, const QString& statement, const Params& params) {
    QSqlQuery q = run(connection, statement, params);
    QList<Row> rows;
    while (q.next()) rows.append(Row(q.record()));
    return rows;
}

std::optional<Row> first(const QString& connection, const QString& statement, const Params& params) {
    QSqlQuery q = run(connection, statement, params);
    if (!q.next()) return std::nullopt;
    return Row(q.record());
}

QVariant scalar(const QString& connection, const QString& statement, const Params& params) {
    QSqlQuery q = run(connection, statement, params);
    return q.next() ? q.value(0) : QVariant();
}

int exec(const QString& connection, const QString& statement, const Params& params) {
    QSqlQuery q = run(connection, statement, params);
    return q.numRowsAffected();
}

QString quoteIdentifier(const QString& name) {
    QString inner = name;
    inner.replace(u'`', QLatin1String("``"));
    return u'`' + inner + u'`';
}

QVariant nullIfEmpty(const QString& text) {
    return text.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

} // namespace sql

Transaction::Transaction(const QString& connection) : connection_(connection) {
    QSqlDatabase db = sql::database(connection_);
    if (!db.transaction()) {
        const QSqlError e = db.lastError();
        throw DbError(e.databaseText().isEmpty() ? e.text() : e.databaseText(), e.nativeErrorCode());
    }
    db.driver()->setProperty("pexa_in_transaction", true);
    open_ = true;
}

Transaction::~Transaction() {
    if (!open_) return;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.rollback();
    db.driver()->setProperty("pexa_in_transaction", false);
}

void Transaction::commit() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const bool ok = db.commit();
    db.driver()->setProperty("pexa_in_transaction", false);
    open_ = false;
    if (!ok) {
        const QSqlError e = db.lastError();
        throw DbError(e.databaseText().isEmpty() ? e.text() : e.databaseText(), e.nativeErrorCode());
    }
}

} // namespace pexa
