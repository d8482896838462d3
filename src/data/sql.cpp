#include "data/sql.h"

#include "data/helper_tables.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QThread>
#include <QTime>
#include <QUuid>

#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <mysql.h>
#include <set>
#include <vector>

namespace pexa {

DbError::DbError(const QString& message, QString nativeCode, QString connection)
    : std::runtime_error(message.toStdString()), nativeCode_(std::move(nativeCode)),
      connection_(std::move(connection)) {}

namespace sql {

namespace {
bool isNullValue(const QVariant& v) {
    if (v.isNull()) return true;
    return v.typeId() == QMetaType::QString && v.toString().isNull();
}

// "Server has gone away": the connection was found dead before the statement reached the server.
constexpr unsigned goneCode = 2006;
// "Lost connection during query": the server may have run the statement before the line dropped.
constexpr unsigned lostCode = 2013;
// The server no longer knows a kept statement.
constexpr unsigned unknownStatementCode = 1243;
// "Table ... doesn't exist".
constexpr unsigned missingTableCode = 1146;

bool goneBeforeSending(const QSqlError& e) {
    return e.nativeErrorCode() == QString::number(goneCode);
}
bool lostDuringQuery(const QSqlError& e) {
    return e.nativeErrorCode() == QString::number(lostCode);
}

bool inTransaction(const QSqlDatabase& db) {
    return db.driver()->property("pexa_in_transaction").toBool();
}

// ---- Statements through QSqlQuery (sql::run) ----

// Qt 6.4's MySQL driver sends a bound null as a zero or an empty text instead of NULL, so a null
// parameter becomes the NULL keyword in the statement text. Only the constant NULL is ever written
// into the text; every other value stays bound.
QString inlineNulls(const QString& statement, const Params& params, Params* kept) {
    bool anyNull = false;
    for (const QVariant& p : params)
        anyNull = anyNull || isNullValue(p);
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
            if (ch == u'\\' && quote != u'`' && i + 1 < statement.size())
                out += statement[++i];
            else if (ch == quote)
                quote = QChar();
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
    for (; index < params.size(); ++index)
        kept->append(params[index]);
    return out;
}

enum class Outcome { Done, PrepareFailed, ExecFailed };

Outcome prepareAndRun(QSqlQuery& q, const QString& statement, const Params& params) {
    Params kept;
    const QString text = inlineNulls(statement, params, &kept);
    if (!q.prepare(text)) return Outcome::PrepareFailed;
    for (const QVariant& p : kept)
        q.addBindValue(p);
    return q.exec() ? Outcome::Done : Outcome::ExecFailed;
}

// ---- Statements kept on the server ----
//
// Qt's driver resets a prepared statement on the server before every run (a round trip of its own),
// so kept statements go through the C client under the connection's own handle.

constexpr std::size_t keptPerConnection = 64;

// A failure of the C client; `mayHaveRun` when the statement may have reached the server.
struct ClientFailure {
    unsigned code = 0;
    QString message;
    bool mayHaveRun = false;
};

// Some failures are told only on the statement's connection, not on the statement: a session killed
// while its rows come in leaves the statement without a code or text. The connection's are taken then.
ClientFailure failureOf(MYSQL_STMT* s, MYSQL* connection, bool mayHaveRun) {
    if (mysql_stmt_errno(s) == 0 && connection && mysql_errno(connection) != 0)
        return {mysql_errno(connection), QString::fromUtf8(mysql_error(connection)), mayHaveRun};
    return {mysql_stmt_errno(s), QString::fromUtf8(mysql_stmt_error(s)), mayHaveRun};
}

struct Kept {
    QString text;
    MYSQL_STMT* stmt = nullptr;
    // The connection it was prepared on (its handle and the server's id for it), kept here rather than
    // read out of the client's statement structure.
    MYSQL* handle = nullptr;
    unsigned long threadId = 0;
    bool inUse = false;
    // The columns of the last run and what they were made from.
    QByteArray signature;
    QSharedPointer<const Columns> columns;
    ~Kept() {
        // After the connection closed this only frees memory.
        if (stmt) mysql_stmt_close(stmt);
    }
};

struct ConnectionStatements {
    MYSQL* handle = nullptr;
    unsigned long threadId = 0;
    std::list<std::shared_ptr<Kept>> kept; // most recently used first
};

// Connections belong to one thread, and so do their statements.
std::map<QString, ConnectionStatements>& registry() {
    thread_local std::map<QString, ConnectionStatements> r;
    return r;
}

MYSQL* handleOf(const QSqlDatabase& db) {
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    const char* name = h.typeName();
    if (!name || (qstrcmp(name, "MYSQL*") != 0 && qstrcmp(name, "st_mysql*") != 0)) return nullptr;
    return *static_cast<MYSQL* const*>(h.constData());
}

// The statements kept for the connection: none once it has been reopened, as the server forgot them.
ConnectionStatements& statementsOf(const QString& connection, MYSQL* m) {
    ConnectionStatements& c = registry()[connection];
    if (c.handle != m || c.threadId != mysql_thread_id(m)) {
        c.kept.clear();
        c.handle = m;
        c.threadId = mysql_thread_id(m);
    }
    return c;
}

void forget(const QString& connection) {
    registry().erase(connection);
}

// ---- Server sessions ----
//
// A line that drops without a word (a router restarting) leaves the server believing the old session
// alive for hours, holding its locks (the VN lock, the rows of an unfinished transaction). The program
// remembers each connection's session and, when it opens the connection again after losing it, ends
// the old session, unless the server restarted meanwhile (its ids then name other sessions).

struct Session {
    unsigned long threadId = 0;
    qint64 serverStart = 0; // seconds since the epoch, to a second or so
};

std::map<QString, Session>& openSessions() {
    thread_local std::map<QString, Session> s;
    return s;
}
std::map<QString, Session>& lostSessions() {
    thread_local std::map<QString, Session> s;
    return s;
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

// One kept statement, held for one run.
class Lease {
public:
    Lease(ConnectionStatements& c, MYSQL* m, const QString& text) {
        bool busy = false;
        for (auto it = c.kept.begin(); it != c.kept.end(); ++it) {
            if ((*it)->text != text) continue;
            // A statement of a connection closed since is prepared anew.
            if (((*it)->handle != m || (*it)->threadId != mysql_thread_id(m)) && !(*it)->inUse) {
                c.kept.erase(it);
                break;
            }
            if ((*it)->inUse) {
                busy = true;
                break;
            }
            c.kept.splice(c.kept.begin(), c.kept, it);
            take(c.kept.front());
            return;
        }
        auto k = std::make_shared<Kept>();
        k->text = text;
        k->stmt = mysql_stmt_init(m);
        k->handle = m;
        k->threadId = mysql_thread_id(m);
        if (!k->stmt) throw ClientFailure{mysql_errno(m), QString::fromUtf8(mysql_error(m)), false};
        const QByteArray utf8 = text.toUtf8();
        if (mysql_stmt_prepare(k->stmt, utf8.constData(), utf8.size()) != 0) throw failureOf(k->stmt, m, false);
        take(k);
        // The same text run while its kept statement is busy gets one of its own, not kept.
        if (busy) return;
        c.kept.push_front(std::move(k));
        while (c.kept.size() > keptPerConnection && !c.kept.back()->inUse)
            c.kept.pop_back();
    }
    ~Lease() { kept_->inUse = false; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    Kept& kept() const { return *kept_; }
    MYSQL_STMT* stmt() const { return kept_->stmt; }

private:
    void take(std::shared_ptr<Kept> k) {
        kept_ = std::move(k);
        kept_->inUse = true;
    }
    std::shared_ptr<Kept> kept_;
};

// The parameters of one run, bound as the C client wants them.
class ParamBinds {
public:
    explicit ParamBinds(const Params& params) {
        const std::size_t n = std::size_t(params.size());
        binds_.assign(n, MYSQL_BIND{});
        bytes_.resize(n);
        lengths_.assign(n, 0);
        numbers_.assign(n, 0);
        doubles_.assign(n, 0);
        times_.assign(n, MYSQL_TIME{});
        for (std::size_t i = 0; i < n; ++i)
            set(i, params[qsizetype(i)]);
    }
    MYSQL_BIND* data() { return binds_.data(); }

private:
    void setTime(std::size_t i, enum_field_types type, enum_mysql_timestamp_type kind, const QDate& d, const QTime& t) {
        MYSQL_TIME& mt = times_[i];
        // An invalid date goes as the zero date, as Qt's driver sends it.
        mt.year = unsigned(std::max(0, d.year()));
        mt.month = unsigned(d.month());
        mt.day = unsigned(d.day());
        mt.hour = unsigned(std::max(0, t.hour()));
        mt.minute = unsigned(std::max(0, t.minute()));
        mt.second = unsigned(std::max(0, t.second()));
        mt.second_part = std::max(0, t.msec()) * 1000ul;
        mt.time_type = kind;
        binds_[i].buffer_type = type;
        binds_[i].buffer = &mt;
    }

    void set(std::size_t i, const QVariant& v) {
        MYSQL_BIND& b = binds_[i];
        if (isNullValue(v)) {
            b.buffer_type = MYSQL_TYPE_NULL;
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::Short:
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
            numbers_[i] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &numbers_[i];
            return;
        case QMetaType::UChar:
        case QMetaType::UShort:
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            numbers_[i] = static_cast<long long>(v.toULongLong());
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &numbers_[i];
            b.is_unsigned = 1;
            return;
        case QMetaType::Double:
        case QMetaType::Float:
            doubles_[i] = v.toDouble();
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &doubles_[i];
            return;
        case QMetaType::QDate:
            setTime(i, MYSQL_TYPE_DATE, MYSQL_TIMESTAMP_DATE, v.toDate(), QTime(0, 0));
            return;
        case QMetaType::QTime:
            setTime(i, MYSQL_TYPE_TIME, MYSQL_TIMESTAMP_TIME, QDate(0, 0, 0), v.toTime());
            times_[i].year = times_[i].month = times_[i].day = 0;
            return;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            setTime(i, MYSQL_TYPE_DATETIME, MYSQL_TIMESTAMP_DATETIME, dt.date(), dt.time());
            return;
        }
        case QMetaType::QByteArray:
            bytes_[i] = v.toByteArray();
            b.buffer_type = MYSQL_TYPE_BLOB;
            break;
        default:
            bytes_[i] = v.toString().toUtf8();
            b.buffer_type = MYSQL_TYPE_STRING;
            break;
        }
        lengths_[i] = static_cast<unsigned long>(bytes_[i].size());
        b.buffer = bytes_[i].data();
        b.buffer_length = lengths_[i];
        b.length = &lengths_[i];
    }

    std::vector<MYSQL_BIND> binds_;
    std::vector<QByteArray> bytes_;
    std::vector<unsigned long> lengths_;
    std::vector<long long> numbers_;
    std::vector<double> doubles_;
    std::vector<MYSQL_TIME> times_;
};

// The type Qt's MySQL driver gives a column's values, so rows read here look the same as through it.
QMetaType columnType(const MYSQL_FIELD& f) {
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        return QMetaType(isUnsigned ? QMetaType::UChar : QMetaType::Char);
    case MYSQL_TYPE_SHORT:
        return QMetaType(isUnsigned ? QMetaType::UShort : QMetaType::Short);
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return QMetaType(isUnsigned ? QMetaType::UInt : QMetaType::Int);
    case MYSQL_TYPE_YEAR:
        return QMetaType(QMetaType::Int);
    case MYSQL_TYPE_LONGLONG:
        return QMetaType(isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong);
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType(QMetaType::Double);
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QMetaType(QMetaType::QDate);
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType(QMetaType::QDateTime);
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON:
        return QMetaType((f.flags & BINARY_FLAG) ? QMetaType::QByteArray : QMetaType::QString);
    default:
        // TIME (which may pass 24 hours), BIT, ENUM, SET and NULL read as text.
        return QMetaType(QMetaType::QString);
    }
}

// One run of a kept statement: binds the parameters, runs it and reads its rows as the server sends
// them. Every value is read as text (numbers and dates as the C client writes them), which is also
// how the rows are kept.
class Run {
public:
    // zeroDatesNull: a zero date ('0000-00-00') is read as null rather than as an invalid date.
    Run(Lease& lease, const Params& params, bool zeroDatesNull = false) : lease_(lease), zeroDatesNull_(zeroDatesNull) {
        MYSQL_STMT* s = lease_.stmt();
        const unsigned long expected = mysql_stmt_param_count(s);
        if (expected != 0 && expected != unsigned(params.size()))
            throw ClientFailure{
                2031,
                QStringLiteral("The statement takes %1 parameters; %2 were given").arg(expected).arg(params.size()),
                false};
        ParamBinds binds(expected ? params : Params());
        if (expected && mysql_stmt_bind_param(s, binds.data()) != 0) throw failureOf(s, lease_.kept().handle, false);
        if (mysql_stmt_execute(s) != 0) throw failureOf(s, lease_.kept().handle, true);
        fieldCount_ = mysql_stmt_field_count(s);
        if (fieldCount_ > 0) bindResult();
    }
    ~Run() { finish(); }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    bool hasRows() const { return fieldCount_ > 0; }
    const QSharedPointer<const Columns>& columns() const { return lease_.kept().columns; }
    qulonglong affectedRows() const { return mysql_stmt_affected_rows(lease_.stmt()); }

    // Adds up to `count` rows; false once there are no more.
    bool read(RowSet& into, qsizetype count) {
        if (done_) return false;
        MYSQL_STMT* s = lease_.stmt();
        for (qsizetype n = 0; n < count; ++n) {
            const int rc = mysql_stmt_fetch(s);
            if (rc == MYSQL_NO_DATA) {
                finish();
                return false;
            }
            if (rc == 1) throw failureOf(s, lease_.kept().handle, true);
            bool rebind = false;
            for (unsigned c = 0; c < fieldCount_; ++c) {
                if (nulls_[c] || (zeroDatesNull_ && dateColumns_[c] && lengths_[c] >= 10 &&
                                  std::memcmp(buffers_[c].constData(), "0000-00-00", 10) == 0)) {
                    into.appendNull();
                } else if (lengths_[c] > binds_[c].buffer_length) {
                    // Longer than the buffer: read it whole, and give later rows room for it.
                    QByteArray whole(qsizetype(lengths_[c]), Qt::Uninitialized);
                    MYSQL_BIND b{};
                    unsigned long length = 0;
                    b.buffer_type = MYSQL_TYPE_STRING;
                    b.buffer = whole.data();
                    b.buffer_length = lengths_[c];
                    b.length = &length;
                    if (mysql_stmt_fetch_column(s, &b, c, 0) != 0) throw failureOf(s, lease_.kept().handle, true);
                    into.appendCell(whole.constData(), qsizetype(std::min(length, lengths_[c])));
                    buffers_[c].resize(qsizetype(lengths_[c]) + 1);
                    rebind = true;
                } else {
                    into.appendCell(buffers_[c].constData(), qsizetype(lengths_[c]));
                }
            }
            if (rebind) {
                for (unsigned c = 0; c < fieldCount_; ++c) {
                    binds_[c].buffer = buffers_[c].data();
                    binds_[c].buffer_length = static_cast<unsigned long>(buffers_[c].size());
                }
                if (mysql_stmt_bind_result(s, binds_.data()) != 0) throw failureOf(s, lease_.kept().handle, true);
            }
        }
        return true;
    }

private:
    void bindResult() {
        MYSQL_STMT* s = lease_.stmt();
        MYSQL_RES* meta = mysql_stmt_result_metadata(s);
        if (!meta) throw failureOf(s, lease_.kept().handle, true);
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        // The columns are made once per statement, again only when the result changes shape.
        QByteArray signature;
        for (unsigned c = 0; c < fieldCount_; ++c) {
            signature += fields[c].name;
            signature += '\0';
            signature += fields[c].table ? fields[c].table : "";
            signature += '\0';
            signature += QByteArray::number(int(fields[c].type)) + ':' + QByteArray::number(fields[c].flags) + ';';
        }
        Kept& k = lease_.kept();
        if (!k.columns || k.signature != signature) {
            QList<ResultColumn> list;
            for (unsigned c = 0; c < fieldCount_; ++c)
                list.append({QString::fromUtf8(fields[c].name),
                             QString::fromUtf8(fields[c].table ? fields[c].table : ""), columnType(fields[c])});
            k.columns = QSharedPointer<const Columns>::create(std::move(list));
            k.signature = signature;
        }
        binds_.assign(fieldCount_, MYSQL_BIND{});
        buffers_.resize(fieldCount_);
        lengths_.assign(fieldCount_, 0);
        nulls_.assign(fieldCount_, 0);
        errors_.assign(fieldCount_, 0);
        dateColumns_.assign(fieldCount_, false);
        for (unsigned c = 0; c < fieldCount_; ++c) {
            const int typeId = k.columns->at(int(c)).type.id();
            dateColumns_[c] = typeId == QMetaType::QDate || typeId == QMetaType::QDateTime;
            const unsigned long declared = fields[c].length + 1;
            buffers_[c].resize(qsizetype(std::clamp(declared, 64ul, 256ul)));
            MYSQL_BIND& b = binds_[c];
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = buffers_[c].data();
            b.buffer_length = static_cast<unsigned long>(buffers_[c].size());
            b.length = &lengths_[c];
            b.is_null = &nulls_[c];
            b.error = &errors_[c];
        }
        mysql_free_result(meta);
        if (mysql_stmt_bind_result(s, binds_.data()) != 0) throw failureOf(s, lease_.kept().handle, true);
    }

    // Reads what the server still sends (unread rows, further results of a procedure), so the
    // connection is ready for the next statement.
    void finish() {
        if (done_) return;
        done_ = true;
        MYSQL_STMT* s = lease_.stmt();
        mysql_stmt_free_result(s);
        while (mysql_stmt_more_results(s)) {
            if (mysql_stmt_next_result(s) != 0) break;
            mysql_stmt_free_result(s);
        }
    }

    Lease& lease_;
    bool zeroDatesNull_ = false;
    std::vector<bool> dateColumns_;
    unsigned fieldCount_ = 0;
    bool done_ = false;
    std::vector<MYSQL_BIND> binds_;
    std::vector<QByteArray> buffers_;
    std::vector<unsigned long> lengths_;
    std::vector<my_bool> nulls_;
    std::vector<my_bool> errors_;
};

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

bool zeroDatesAsNull(const QSqlDatabase& db) {
    return db.driver() && db.driver()->property(zeroDatesAsNullProperty).toBool();
}

MYSQL* handleOrThrow(const QSqlDatabase& db) {
    MYSQL* m = handleOf(db);
    if (!m) throw DbError(QStringLiteral("The connection %1 is not a MySQL connection").arg(db.connectionName()));
    return m;
}

// Runs a statement on a kept statement of the connection and hands the run to `use` (which reads
// its rows). When the connection turns out lost, it is opened again and the statement run once more
// if that cannot store anything twice: the statement never reached the server (it failed while
// being prepared, or the connection was already gone), or it only reads. A write lost during its run
// may have been done: it is reported, never repeated. Never inside a transaction, whose earlier
// statements were lost with the connection. `use` must start afresh on each call.
template <typename Use>
void runKept(const QString& connection, const QString& statement, const Params& params, Use&& use) {
    QSqlDatabase db = database(connection);
    checkAliveAfterIdle(db, connection, statement);
    for (int attempt = 0;; ++attempt) {
        MYSQL* m = handleOrThrow(db);
        ClientFailure f;
        try {
            ConnectionStatements& kept = statementsOf(connection, m);
            Lease lease(kept, m, statement);
            Run run(lease, params, zeroDatesAsNull(db));
            use(run);
            return;
        } catch (const ClientFailure& e) {
            f = e;
        }
        const bool lost = f.code == goneCode || f.code == lostCode;
        const bool safeToRepeat = !f.mayHaveRun || f.code == goneCode || isReadOnly(statement);
        if (attempt == 0 && lost && safeToRepeat && !inTransaction(db)) {
            if (reopen(db, connection)) continue;
            const QSqlError e = db.lastError();
            throw DbError(errorText(e), e.nativeErrorCode(), connection);
        }
        if (attempt == 0 && f.code == unknownStatementCode) {
            // The server dropped the prepared statement: prepare it afresh (nothing ran).
            forget(connection);
            continue;
        }
        // A table of the program's own restored away under it: made again, and the statement (which
        // did nothing) runs once more.
        if (attempt == 0 && f.code == missingTableCode &&
            remakeMissingHelperTable(connection, f.message, QString::number(f.code)))
            continue;
        // The next statement starts on a fresh connection.
        if (lost) closeLost(db, connection);
        throw DbError(f.message, QString::number(f.code), connection);
    }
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
        throw DbError(openRefusals().value(connection), QStringLiteral("stored-password"), connection);
    if (!db.isOpen()) {
        if (!db.open()) {
            const QSqlError e = db.lastError();
            throw DbError(errorText(e), e.nativeErrorCode(), connection);
        }
        prepareOpened(db, connection);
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

namespace {
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}
} // namespace

// Read word by word, without QRegularExpression: this runs on the search threads too, and the Windows
// build's clean-up of a regular expression's per-thread state at a thread's end crashes there.
bool isReadOnly(const QString& statement) {
    struct Word {
        QStringView text;
        qsizetype start, end;
    };
    QList<Word> words;
    for (qsizetype i = 0; i < statement.size();) {
        if (!isWordChar(statement[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < statement.size() && isWordChar(statement[j]))
            ++j;
        words.append({QStringView(statement).mid(i, j - i), i, j});
        i = j;
    }
    if (words.isEmpty()) return false;
    // Only blanks and opening brackets before the first word.
    for (qsizetype i = 0; i < words.first().start; ++i)
        if (!statement[i].isSpace() && statement[i] != u'(') return false;
    static const QStringList reads = {QStringLiteral("SELECT"), QStringLiteral("SHOW"), QStringLiteral("DESCRIBE"),
                                      QStringLiteral("DESC"), QStringLiteral("EXPLAIN")};
    bool reading = false;
    for (const QString& r : reads)
        reading = reading || words.first().text.compare(r, Qt::CaseInsensitive) == 0;
    if (!reading) return false;
    // A read that moves a counter or takes a lock is a write for this purpose.
    if (statement.contains(QLatin1String("get_serialnumber"), Qt::CaseInsensitive)) return false;
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QStringView w = words[k].text;
        if (w.compare(QLatin1String("INTO"), Qt::CaseInsensitive) == 0) return false;
        if (w.compare(QLatin1String("FOR"), Qt::CaseInsensitive) == 0 && k + 1 < words.size() &&
            words[k + 1].text.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) == 0) {
            bool blanksBetween = true;
            for (qsizetype i = words[k].end; i < words[k + 1].start; ++i)
                blanksBetween = blanksBetween && statement[i].isSpace();
            if (blanksBetween) return false;
        }
    }
    return true;
}

QSqlQuery run(const QString& connection, const QString& statement, const Params& params) {
    QSqlDatabase db = database(connection);
    checkAliveAfterIdle(db, connection, statement);
    QSqlQuery q(db);
    q.setForwardOnly(false);
    const Outcome outcome = prepareAndRun(q, statement, params);
    if (outcome == Outcome::Done) return q;
    QSqlError e = q.lastError();
    // Repeated on a fresh connection under the same rule as the kept statements.
    const bool lost = goneBeforeSending(e) || lostDuringQuery(e);
    const bool safeToRepeat = outcome == Outcome::PrepareFailed || goneBeforeSending(e) || isReadOnly(statement);
    if (lost && safeToRepeat && !inTransaction(db)) {
        if (reopen(db, connection)) {
            QSqlQuery again(db);
            again.setForwardOnly(false);
            if (prepareAndRun(again, statement, params) == Outcome::Done) return again;
            e = again.lastError();
        } else {
            e = db.lastError();
        }
    } else if (lost) {
        closeLost(db, connection);
    }
    throw DbError(errorText(e), e.nativeErrorCode(), connection);
}

RowSet selectRows(const QString& connection, const QString& statement, const Params& params) {
    RowSet rows;
    runKept(connection, statement, params, [&](Run& run) {
        rows = RowSet(run.columns());
        if (run.hasRows())
            while (run.read(rows, 4096)) {
            }
    });
    return rows;
}

QList<Row> select(const QString& connection, const QString& statement, const Params& params) {
    return selectRows(connection, statement, params).toRows();
}

std::optional<Row> first(const QString& connection, const QString& statement, const Params& params) {
    RowSet rows;
    runKept(connection, statement, params, [&](Run& run) {
        rows = RowSet(run.columns());
        if (run.hasRows()) run.read(rows, 1);
    });
    if (rows.isEmpty()) return std::nullopt;
    return rows.row(0);
}

QVariant scalar(const QString& connection, const QString& statement, const Params& params) {
    const auto row = first(connection, statement, params);
    return row ? row->value(0) : QVariant();
}

int exec(const QString& connection, const QString& statement, const Params& params) {
    qulonglong changed = 0;
    runKept(connection, statement, params, [&](Run& run) { changed = run.hasRows() ? 0 : run.affectedRows(); });
    return int(changed);
}

struct Reader::State {
    QSqlDatabase db;
    std::unique_ptr<Lease> lease;
    std::unique_ptr<Run> run;
    QString connection;
};

Reader::Reader(const QString& connection, const QString& statement, const Params& params)
    : state_(std::make_unique<State>()) {
    state_->connection = connection;
    state_->db = database(connection);
    for (int attempt = 0;; ++attempt) {
        MYSQL* m = handleOrThrow(state_->db);
        ClientFailure f;
        try {
            state_->lease = std::make_unique<Lease>(statementsOf(connection, m), m, statement);
            state_->run = std::make_unique<Run>(*state_->lease, params, zeroDatesAsNull(state_->db));
            return;
        } catch (const ClientFailure& e) {
            state_->run.reset();
            state_->lease.reset();
            f = e;
        }
        // A read may always run again on a fresh connection; a write only when it never started.
        const bool lost = f.code == goneCode || f.code == lostCode;
        const bool safeToRepeat = !f.mayHaveRun || f.code == goneCode || isReadOnly(statement);
        if (attempt == 0 && lost && safeToRepeat && !inTransaction(state_->db) && reopen(state_->db, connection))
            continue;
        if (attempt == 0 && f.code == unknownStatementCode) {
            forget(connection);
            continue;
        }
        if (lost) closeLost(state_->db, connection);
        throw DbError(f.message, QString::number(f.code), connection);
    }
}

Reader::~Reader() {
    state_->run.reset();
    state_->lease.reset();
}

const QSharedPointer<const Columns>& Reader::columns() const {
    return state_->run->columns();
}

bool Reader::read(RowSet& into, int count) {
    if (!state_->run->hasRows()) return false;
    if (!into.columns()) into = RowSet(state_->run->columns());
    try {
        return state_->run->read(into, count);
    } catch (const ClientFailure& f) {
        if (f.code == goneCode || f.code == lostCode) {
            state_->run.reset();
            state_->lease.reset();
            closeLost(state_->db, state_->connection);
        }
        throw DbError(f.message, QString::number(f.code), state_->connection);
    }
}

void refuseLocalFiles(const QSqlDatabase& db) {
    MYSQL* m = db.isOpen() ? handleOf(db) : nullptr;
    // The client library checks this when the server asks for a file, so it holds from now on.
    unsigned int off = 0;
    if (m) mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &off);
}

void forgetStatements(const QString& connection) {
    forget(connection);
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

QString personNameSql(const QString& table) {
    const QString t = table.isEmpty() ? QString() : table + u'.';
    return QStringLiteral("concat(ifnull(%1pname, ''), ifnull(%1fname, ''), ' ', ifnull(%1lname, ''))").arg(t);
}

Prepared::Prepared(QString connection, QString statement)
    : connection_(std::move(connection)), statement_(std::move(statement)) {}

int Prepared::exec(const Params& params) {
    return sql::exec(connection_, statement_, params);
}

QString quoteIdentifier(const QString& name) {
    QString inner = name;
    inner.replace(u'`', QLatin1String("``"));
    return u'`' + inner + u'`';
}

QString anywhere(const QString& text) {
    return u'%' + text + u'%';
}

QVariant dateValue(const QDate& date) {
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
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

bool isLockConflict(const DbError& e) {
    return e.nativeCode() == QLatin1String("1213") || e.nativeCode() == QLatin1String("1205");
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

const QStringList& lostConnectionCodes() {
    static const QStringList codes = {QStringLiteral("1053"), QStringLiteral("1927"), QStringLiteral("2002"),
                                      QStringLiteral("2003"), QStringLiteral("2005"), QStringLiteral("2006"),
                                      QStringLiteral("2013"), QStringLiteral("2055")};
    return codes;
}

bool isLostConnection(const DbError& e) {
    return lostConnectionCodes().contains(e.nativeCode());
}

QString sql::errorText(const QSqlError& e) {
    QString t = e.databaseText();
    if (t.isEmpty()) t = e.driverText();
    if (t.isEmpty()) t = e.text();
    return t;
}

DbError notStoredError(const DbError& cause, const QString& connection) {
    return DbError(
        QStringLiteral("The connection was lost before the work was committed; nothing of it was stored (%1)")
            .arg(cause.message()),
        sql::notStoredCode, connection);
}

namespace {
// How long a lost commit waits for its connection (a restarting server) before the outcome is given
// up as unknown.
constexpr int settleSeconds = 30;

const QString& checkTable = helper_table::commitCheck;

// Connections (and databases) whose check table was seen, in each thread that uses them.
std::set<QString>& checkTableSeen() {
    thread_local std::set<QString> seen;
    return seen;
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
    thread_local QHash<QString, QString> tokens;
    return tokens[connection];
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
