#include "data/sql.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlError>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <cstring>
#include <mysql.h>
#include <vector>

namespace pexa {

DbError::DbError(const QString& message, QString nativeCode)
    : std::runtime_error(message.toStdString()), nativeCode_(std::move(nativeCode)) {}

QVariant Row::value(const QString& column) const {
    const int i = rec_.indexOf(column);
    if (i < 0) throw DbError(QStringLiteral("Column %1 is not in the result").arg(column));
    return rec_.value(i);
}

QVariantMap Row::toMap() const {
    QVariantMap map;
    for (int i = 0; i < rec_.count(); ++i) map.insert(rec_.fieldName(i), rec_.value(i));
    return map;
}

Row Row::fromQuery(const QSqlQuery& q) {
    QSqlRecord rec = q.record();
    const bool zeroDatesNull = q.driver() && q.driver()->property(sql::zeroDatesAsNullProperty).toBool();
    for (int i = 0; i < rec.count(); ++i) {
        if (q.isNull(i)) {
            rec.setNull(i);
        } else if (zeroDatesNull) {
            // The driver gives a zero date as an invalid, non-null date.
            const QVariant v = rec.value(i);
            if ((v.typeId() == QMetaType::QDate && !v.toDate().isValid()) ||
                (v.typeId() == QMetaType::QDateTime && !v.toDateTime().isValid()))
                rec.setNull(i);
        }
    }
    return Row(std::move(rec));
}

namespace sql {

namespace {
bool isNullValue(const QVariant& v) {
    if (v.isNull()) return true;
    return v.typeId() == QMetaType::QString && v.toString().isNull();
}

QString errorText(const QSqlError& e) {
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.driverText();
    if (t.isEmpty()) t = e.text();
    return t;
}

// "Server has gone away": the connection was found dead before the statement reached the server.
bool goneBeforeSending(const QSqlError& e) { return e.nativeErrorCode() == QLatin1String("2006"); }
// "Lost connection during query": the server may have run the statement before the line dropped.
bool lostDuringQuery(const QSqlError& e) { return e.nativeErrorCode() == QLatin1String("2013"); }

// Qt 6.4's MySQL driver sends a bound null as a zero or an empty text instead of NULL, so a null
// parameter becomes the NULL keyword in the statement text. Only the constant NULL is ever written
// into the text; every other value stays bound.
QString inlineNulls(const QString& statement, const Params& params, Params* kept) {
    bool anyNull = false;
    for (const QVariant& p : params) anyNull = anyNull || isNullValue(p);
    if (!anyNull) {
        *kept = params;
        return statement;
    }
    QString out;
    out.reserve(statement.size() + 16);
    QChar quote;
    int index = 0;
    for (int i = 0; i < statement.size(); ++i) {
        const QChar ch = statement[i];
        if (!quote.isNull()) {
            out += ch;
            if (ch == u'\\' && quote != u'`' && i + 1 < statement.size()) out += statement[++i];
            else if (ch == quote) quote = QChar();
            continue;
        }
        if (ch == u'\'' || ch == u'"' || ch == u'`') {
            quote = ch;
            out += ch;
        } else if (ch == u'?' && index < params.size()) {
            const QVariant& p = params[index++];
            if (isNullValue(p)) {
                out += QLatin1String("NULL");
            } else {
                out += ch;
                kept->append(p);
            }
        } else {
            out += ch;
        }
    }
    for (; index < params.size(); ++index) kept->append(params[index]);
    return out;
}

enum class Outcome { Done, PrepareFailed, ExecFailed };

Outcome prepareAndRun(QSqlQuery& q, const QString& statement, const Params& params) {
    Params kept;
    const QString text = inlineNulls(statement, params, &kept);
    if (!q.prepare(text)) return Outcome::PrepareFailed;
    for (const QVariant& p : kept) q.addBindValue(p);
    return q.exec() ? Outcome::Done : Outcome::ExecFailed;
}
} // namespace

namespace {
QHash<QString, QString>& openRefusals() {
    static QHash<QString, QString> refusals;
    return refusals;
}
} // namespace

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
        throw DbError(openRefusals().value(connection), QStringLiteral("stored-password"));
    if (!db.isOpen() && !db.open()) {
        const QSqlError e = db.lastError();
        throw DbError(errorText(e), e.nativeErrorCode());
    }
    return db;
}

bool fitsThaiCharset(const QString& text) {
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0x0E01 && u <= 0x0E5B)) continue;
        return false;
    }
    return true;
}

std::optional<Row> lookUp(const QString& connection, const QString& statement, const QString& typed) {
    if (!fitsThaiCharset(typed)) return std::nullopt;
    return first(connection, statement, {typed});
}

bool isReadOnly(const QString& statement) {
    static const QRegularExpression reading(QStringLiteral("^\\s*\\(*\\s*(SELECT|SHOW|DESCRIBE|DESC|EXPLAIN)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A read that moves a counter or takes a lock is a write for this purpose.
    static const QRegularExpression writing(QStringLiteral("get_serialnumber|\\bFOR\\s+UPDATE\\b|\\bINTO\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    return reading.match(statement).hasMatch() && !writing.match(statement).hasMatch();
}

namespace {
// A connection idle this long may have been dropped by the server or the line; before a write is
// sent on it, a harmless read finds out (and reconnects), so the write itself is not the one lost.
constexpr qint64 idleBeforeWriteCheckMs = 30000;

bool inTransaction(const QSqlDatabase& db) { return db.driver()->property("pexa_in_transaction").toBool(); }

void checkAliveAfterIdle(QSqlDatabase& db, const QString& statement) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QVariant last = db.driver()->property("pexa_last_used");
    db.driver()->setProperty("pexa_last_used", now);
    if (!last.isValid() || now - last.toLongLong() < idleBeforeWriteCheckMs) return;
    if (inTransaction(db) || isReadOnly(statement)) return;
    QSqlQuery ping(db);
    if (ping.exec(QStringLiteral("SELECT 1"))) return;
    const QSqlError e = ping.lastError();
    if (goneBeforeSending(e) || lostDuringQuery(e)) {
        db.close();
        db.open();
    }
}
} // namespace

QSqlQuery run(const QString& connection, const QString& statement, const Params& params) {
    QSqlDatabase db = database(connection);
    checkAliveAfterIdle(db, statement);
    QSqlQuery q(db);
    q.setForwardOnly(false);
    const Outcome outcome = prepareAndRun(q, statement, params);
    if (outcome == Outcome::Done) return q;
    QSqlError e = q.lastError();
    // After a dropped connection prepared statements stay broken: reopen once and run it again when
    // that cannot store anything twice: the statement never reached the server (it failed while
    // being prepared, or the connection was already gone), or it only reads. A write lost during
    // its run may have been done: it is reported, never repeated. Never inside a transaction, whose
    // earlier statements were lost with the connection.
    const bool lost = goneBeforeSending(e) || lostDuringQuery(e);
    const bool safeToRepeat =
        outcome == Outcome::PrepareFailed || goneBeforeSending(e) || isReadOnly(statement);
    if (lost && safeToRepeat && !inTransaction(db)) {
        db.close();
        if (db.open()) {
            QSqlQuery again(db);
            again.setForwardOnly(false);
            if (prepareAndRun(again, statement, params) == Outcome::Done) return again;
            e = again.lastError();
        } else {
            e = db.lastError();
        }
    } else if (lost) {
        // The next statement starts on a fresh connection.
        db.close();
    }
    throw DbError(errorText(e), e.nativeErrorCode());
}

QList<Row> select(const QString& connection, const QString& statement, const Params& params) {
    QSqlQuery q = run(connection, statement, params);
    QList<Row> rows;
    while (q.next()) rows.append(Row::fromQuery(q));
    return rows;
}

std::optional<Row> first(const QString& connection, const QString& statement, const Params& params) {
    QSqlQuery q = run(connection, statement, params);
    if (!q.next()) return std::nullopt;
    return Row::fromQuery(q);
}

QVariant scalar(const QString& connection, const QString& statement, const Params& params) {
    QSqlQuery q = run(connection, statement, params);
    if (!q.next()) return QVariant();
    return q.isNull(0) ? QVariant(q.record().field(0).metaType()) : q.value(0);
}

int exec(const QString& connection, const QString& statement, const Params& params) {
    QSqlQuery q = run(connection, statement, params);
    return q.numRowsAffected();
}

QString personNameSql(const QString& table) {
    const QString t = table.isEmpty() ? QString() : table + u'.';
    return QStringLiteral("concat(ifnull(%1pname, ''), ifnull(%1fname, ''), ' ', ifnull(%1lname, ''))").arg(t);
}

Prepared::Prepared(QString connection, QString statement)
    : connection_(std::move(connection)), statement_(std::move(statement)) {}

Prepared::~Prepared() {
    closeNative();
}

void Prepared::closeNative() {
    if (nativeStatement_) mysql_stmt_close(static_cast<MYSQL_STMT*>(nativeStatement_));
    nativeStatement_ = nullptr;
    nativeHandle_ = nullptr;
}

namespace {
// The client library's connection under a MySQL connection of Qt, or null.
MYSQL* mysqlHandle(const QSqlDatabase& db) {
    if (db.driverName() != QLatin1String("QMYSQL")) return nullptr;
    const QVariant v = db.driver()->handle();
    // Qt 6 names the type by its structure, Qt 5 by the typedef.
    if (!v.isValid() || (qstrcmp(v.typeName(), "MYSQL*") != 0 && qstrcmp(v.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<MYSQL* const*>(v.constData());
}

// The values of one run in the client library's form; they live as long as the run.
struct NativeParams {
    explicit NativeParams(const Params& params) : binds(params.size()), numbers(params.size()), times(params.size()) {
        texts.reserve(params.size());
        lengths.resize(params.size());
        for (qsizetype i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            MYSQL_BIND& b = binds[i];
            std::memset(&b, 0, sizeof b);
            if (isNullValue(v)) {
                b.buffer_type = MYSQL_TYPE_NULL;
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::Short:
                numbers[i].n = v.toLongLong();
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &numbers[i].n;
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                numbers[i].d = v.toDouble();
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &numbers[i].d;
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime: {
                MYSQL_TIME& t = times[i];
                std::memset(&t, 0, sizeof t);
                const QDateTime dt = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
                const QDate d = dt.date();
                const QTime tm = dt.time();
                t.year = unsigned(d.year());
                t.month = unsigned(d.month());
                t.day = unsigned(d.day());
                t.hour = unsigned(tm.hour());
                t.minute = unsigned(tm.minute());
                t.second = unsigned(tm.second());
                t.time_type = v.typeId() == QMetaType::QDate ? MYSQL_TIMESTAMP_DATE : MYSQL_TIMESTAMP_DATETIME;
                b.buffer_type = v.typeId() == QMetaType::QDate ? MYSQL_TYPE_DATE : MYSQL_TYPE_DATETIME;
                b.buffer = &t;
                break;
            }
            default: {
                const bool bytes = v.typeId() == QMetaType::QByteArray;
                texts.push_back(bytes ? v.toByteArray() : v.toString().toUtf8());
                lengths[i] = (unsigned long)texts.back().size();
                b.buffer_type = bytes ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
                b.buffer = const_cast<char*>(texts.back().constData());
                b.buffer_length = lengths[i];
                b.length = &lengths[i];
                break;
            }
            }
        }
    }
    union Number {
        long long n;
        double d;
    };
    std::vector<MYSQL_BIND> binds;
    std::vector<Number> numbers;
    std::vector<MYSQL_TIME> times;
    std::vector<QByteArray> texts; // reserved: the buffers must not move
    std::vector<unsigned long> lengths;
};

DbError statementError(MYSQL_STMT* st) {
    return DbError(QString::fromUtf8(mysql_stmt_error(st)), QString::number(mysql_stmt_errno(st)));
}
} // namespace

int Prepared::execNative(void* handle, const Params& params) {
    if (!nativeStatement_ || nativeHandle_ != handle) {
        closeNative();
        MYSQL_STMT* st = mysql_stmt_init(static_cast<MYSQL*>(handle));
        if (!st) throw DbError(QStringLiteral("Out of memory for a statement"));
        const QByteArray text = statement_.toUtf8();
        if (mysql_stmt_prepare(st, text.constData(), (unsigned long)text.size()) != 0) {
            const DbError e = statementError(st);
            mysql_stmt_close(st);
            throw e;
        }
        nativeStatement_ = st;
        nativeHandle_ = handle;
    }
    auto* st = static_cast<MYSQL_STMT*>(nativeStatement_);
    if (qsizetype(mysql_stmt_param_count(st)) != params.size())
        throw DbError(
            QStringLiteral("The statement takes %1 values, not %2").arg(mysql_stmt_param_count(st)).arg(params.size()));
    NativeParams values(params);
    if (mysql_stmt_bind_param(st, values.binds.data()) != 0 || mysql_stmt_execute(st) != 0) {
        const DbError e = statementError(st);
        const unsigned code = mysql_stmt_errno(st);
        // A statement the connection lost is prepared again next time, on a fresh connection.
        if (code == 2006 || code == 2013) {
            closeNative();
            QSqlDatabase::database(connection_, false).close();
        }
        throw e;
    }
    return int(mysql_stmt_affected_rows(st));
}

int Prepared::exec(const Params& params) {
    QSqlDatabase db = database(connection_);
    if (MYSQL* handle = mysqlHandle(db)) return execNative(handle, params);

    Params kept;
    const QString text = inlineNulls(statement_, params, &kept);
    if (!query_ || text != preparedText_ || query_->driver() != db.driver()) {
        query_.reset();
        preparedText_.clear();
        QSqlQuery q(db);
        if (!q.prepare(text)) {
            const QSqlError e = q.lastError();
            throw DbError(errorText(e), e.nativeErrorCode());
        }
        query_.emplace(std::move(q));
        preparedText_ = text;
    }
    for (int i = 0; i < kept.size(); ++i)
        query_->bindValue(i, kept[i]);
    if (!query_->exec()) {
        const QSqlError e = query_->lastError();
        // A statement the connection lost is prepared again next time.
        if (goneBeforeSending(e) || lostDuringQuery(e)) {
            query_.reset();
            db.close();
        }
        throw DbError(errorText(e), e.nativeErrorCode());
    }
    return query_->numRowsAffected();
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
    // A guard opened inside another one joins it: the outer guard commits or rolls back for both.
    if (db.driver()->property("pexa_in_transaction").toBool()) return;
    bool begun = db.transaction();
    if (!begun) {
        // Nothing was written yet: on a dropped connection, reconnect and begin again.
        const QString code = db.lastError().nativeErrorCode();
        if (code == QLatin1String("2006") || code == QLatin1String("2013")) {
            db.close();
            begun = db.open() && db.transaction();
        }
    }
    if (!begun) {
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
    if (!open_) return;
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
