#include "data/helper_tables.h"
#include "data/sql_internal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUuid>

#include <set>

// Transactions, and the commit check that learns the outcome of a commit whose answer was lost.

namespace pexa {

Transaction::Transaction(const QString& connection) : connection_(connection) {
    QSqlDatabase db = sql::database(connection_);
    // A guard opened inside another one joins it: the outer guard commits or rolls back for both.
    if (db.driver()->property("pexa_in_transaction").toBool()) return;
    bool begun = db.transaction();
    if (!begun) {
        // Nothing was written yet: on a dropped connection, reconnect and begin again.
        const QString code = db.lastError().nativeErrorCode();
        if (code == QLatin1String("2006") || code == QLatin1String("2013"))
            begun = sql::reopen(db, connection_) && db.transaction();
    }
    if (!begun) {
        const QSqlError e = db.lastError();
        throw DbError(sql::errorText(e), e.nativeErrorCode(), connection_);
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

bool inTransaction(const QString& connection) {
    return QSqlDatabase::contains(connection) &&
           QSqlDatabase::database(connection, false).driver()->property("pexa_in_transaction").toBool();
}

void runInTransaction(const QString& connection, const std::function<void()>& work) {
    const bool nested = inTransaction(connection);
    int remade = 0;
    for (int attempt = 0;; ++attempt) {
        try {
            CheckedTransaction tx(connection);
            work();
            tx.commit();
            return;
        } catch (const DbError& e) {
            // Lost before the commit: the server rolled it all back, so the user is told nothing was stored.
            if (!nested && isLostConnection(e)) throw notStoredError(e, connection);
            // A table of the program's own that went missing is made again and the work runs anew.
            if (!nested && remade < helperTablesRemadeAtMost &&
                remakeMissingHelperTable(connection, e.message(), e.nativeCode())) {
                ++remade;
                --attempt;
                continue;
            }
            if (nested || attempt > 0 || !isLockConflict(e)) throw;
        }
    }
}

void Transaction::commit() {
    if (!open_) return;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    const bool ok = db.commit();
    db.driver()->setProperty("pexa_in_transaction", false);
    open_ = false;
    if (!ok) {
        const QSqlError e = db.lastError();
        throw DbError(sql::errorText(e), e.nativeErrorCode(), connection_);
    }
}

namespace {
// How long a lost commit waits for its connection (a restarting server) before the outcome is given
// up as unknown.
constexpr int settleSeconds = 30;

const QString& checkTable = helper_table::commitCheck;

// Connections (and databases) whose check table was seen, in each thread that uses them.
std::set<QString>& checkTableSeen() {
    return sql::perThread<std::set<QString>, struct CheckTableSeen>();
}

QString checkTableKey(const QString& connection) {
    return connection + u'/' + sql::database(connection).databaseName();
}

// The check table is a helper table: made when it is missing, looked up once per connection (and
// database) and thread. The DDL must come before the transaction, which it would otherwise end.
void ensureCheckTable(const QString& connection) {
    const QString key = checkTableKey(connection);
    if (checkTableSeen().count(key)) return;
    ensureHelperTableIn(connection, sql::database(connection).databaseName(), checkTable);
    // A token outlives its transaction only until the next one on the same connection; those a
    // program left at its end go once they are a day old, long after any answer about them was needed.
    // Found by a plain read and deleted by key: a locking scan of the table would wait for the token of
    // every checked transaction open on another workstation.
    for (const Row& old : sql::select(
             connection, QStringLiteral("SELECT token FROM %1 WHERE written < now() - INTERVAL 1 DAY").arg(checkTable)))
        sql::exec(connection, QStringLiteral("DELETE FROM %1 WHERE token = ?").arg(checkTable),
                  {old.value(QStringLiteral("token"))});
    checkTableSeen().insert(key);
}

// The token of the last transaction each connection stored, removed with its next one.
QString& lastToken(const QString& connection) {
    return sql::perThread<QHash<QString, QString>, struct LastTokens>()[connection];
}

enum class Settled { Stored, NotStored, Unknown };

WaitPresenter& waitPresenter() {
    static WaitPresenter presenter;
    return presenter;
}

// Looks for the transaction's row on a connection of the checking thread's own, opening it as often
// as needed until the server answers. The locking read waits while the lost session's transaction
// still holds the row (a commit the server is still finishing, a rollback under way), so its answer
// is final.
Settled lookForToken(const QString& connection, const QString& token) {
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + settleSeconds * 1000;
    for (;;) {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (sql::reopen(db, connection)) {
            try {
                const bool found =
                    sql::first(
                        connection,
                        QStringLiteral("SELECT token FROM %1 WHERE token = ? LOCK IN SHARE MODE").arg(checkTable),
                        {token})
                        .has_value();
                return found ? Settled::Stored : Settled::NotStored;
            } catch (const DbError& e) {
                if (!isLostConnection(e) && !isLockConflict(e)) throw;
            }
        }
        if (QDateTime::currentMSecsSinceEpoch() >= until) return Settled::Unknown;
        QThread::msleep(250);
    }
}

// After the answer to a commit was lost. The look-up runs on a thread and a connection of its own, so
// the screen never freezes while a restarting server is waited for; that connection first ends the
// lost session when the server still holds it. The connection itself is opened again when next used.
Settled settle(const QString& connection, const QString& token) {
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    sql::closeLost(db, connection);
    const std::optional<sql::Session> lost = sql::takeLostSession(connection);
    struct {
        QString host, database, user, password, options;
        int port = 0;
    } params{db.hostName(), db.databaseName(), db.userName(), db.password(), db.connectOptions(), db.port()};

    Settled settled = Settled::Unknown;
    std::optional<DbError> failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        const QString name = QStringLiteral("pexa_settle_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            c.setHostName(params.host);
            c.setPort(params.port);
            c.setDatabaseName(params.database);
            c.setUserName(params.user);
            c.setPassword(params.password);
            c.setConnectOptions(params.options);
            if (lost) sql::handLostSession(name, *lost);
            try {
                settled = lookForToken(name, token);
            } catch (const DbError& e) {
                failure.emplace(e.message(), e.nativeCode(), connection);
            }
            sql::forgetStatements(name);
            c.close();
        }
        QSqlDatabase::removeDatabase(name);
    }));
    worker->start();
    const auto done = [&] { return worker->isFinished(); };
    const bool screens =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (screens && waitPresenter()) waitPresenter()(checkingSaveText, done);
    worker->wait();
    if (failure) throw *failure;
    return settled;
}
} // namespace

void setWaitPresenter(WaitPresenter presenter) {
    waitPresenter() = std::move(presenter);
}

CheckedTransaction::CheckedTransaction(const QString& connection) : connection_(connection) {
    if (inTransaction(connection_)) {
        tx_ = std::make_unique<Transaction>(connection_);
        return;
    }
    token_ = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    for (int attempt = 0;; ++attempt) {
        ensureCheckTable(connection_);
        tx_ = std::make_unique<Transaction>(connection_);
        try {
            QString& last = lastToken(connection_);
            if (!last.isEmpty())
                sql::exec(connection_, QStringLiteral("DELETE FROM %1 WHERE token = ?").arg(checkTable), {last});
            sql::exec(connection_, QStringLiteral("INSERT INTO %1 (token, written) VALUES (?, now())").arg(checkTable),
                      {token_});
            return;
        } catch (const DbError& e) {
            // The table went since it was seen (a database restored under the program): nothing was
            // written yet, so the transaction ends, the table is made again and the work begins anew.
            if (attempt > 0 || e.nativeCode() != QLatin1String("1146")) throw;
            tx_.reset();
            checkTableSeen().erase(checkTableKey(connection_));
        }
    }
}

void CheckedTransaction::commit() {
    if (token_.isEmpty()) {
        tx_->commit();
        return;
    }
    try {
        tx_->commit();
    } catch (const DbError& e) {
        if (!isLostConnection(e)) throw;
        switch (settle(connection_, token_)) {
        case Settled::Stored:
            break;
        case Settled::NotStored:
            throw notStoredError(e, connection_);
        case Settled::Unknown:
            throw DbError(QStringLiteral("The connection was lost during the commit and the server could not be "
                                         "reached again to learn whether the work was stored (%1)")
                              .arg(e.message()),
                          sql::outcomeUnknownCode, connection_);
        }
    }
    lastToken(connection_) = token_;
}

} // namespace pexa
