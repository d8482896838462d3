#include "data/sql_internal.h"
#include "kit/thai_codepage.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QTime>

#include <cstring>
#include <list>
#include <map>
#include <vector>

// Statements: through a QSqlQuery (run), or kept prepared on the server and run through the C client.

namespace pexa::sql {

namespace {
bool isNullValue(const QVariant& v) {
    if (v.isNull()) return true;
    return v.typeId() == QMetaType::QString && v.toString().isNull();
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

// Some failures are told only on the statement's connection, not on the statement: a session killed
// while its rows come in leaves the statement without a code or text. The connection's are taken then.
ClientFailure failureOf(MYSQL_STMT* s, MYSQL* connection, bool mayHaveRun) {
    if (mysql_stmt_errno(s) == 0 && connection && mysql_errno(connection) != 0)
        return {mysql_errno(connection), fromClientText(mysql_error(connection)), mayHaveRun};
    return {mysql_stmt_errno(s), fromClientText(mysql_stmt_error(s)), mayHaveRun};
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
    return perThread<std::map<QString, ConnectionStatements>, struct Registry>();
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
        if (!k->stmt) throw ClientFailure{mysql_errno(m), fromClientText(mysql_error(m)), false};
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
        if (attempt == 0 && readyToRunAgain(db, connection, statement, f)) continue;
        throw DbError(f.message, QString::number(f.code), connection);
    }
}
} // namespace

void forget(const QString& connection) {
    registry().erase(connection);
}

QSqlQuery run(const QString& connection, const QString& statement, const Params& params) {
    QSqlDatabase db = database(connection);
    checkAliveAfterIdle(db, connection, statement);
    QSqlQuery q(db);
    q.setForwardOnly(false);
    const Outcome outcome = prepareAndRun(q, statement, params);
    if (outcome == Outcome::Done) return q;
    const QSqlError e = q.lastError();
    const ClientFailure f{e.nativeErrorCode().toUInt(), errorText(e), outcome != Outcome::PrepareFailed};
    if (readyToRunAgain(db, connection, statement, f)) {
        QSqlQuery again(db);
        again.setForwardOnly(false);
        if (prepareAndRun(again, statement, params) == Outcome::Done) return again;
        const QSqlError e2 = again.lastError();
        throw DbError(errorText(e2), e2.nativeErrorCode(), connection);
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
        if (attempt == 0 && readyToRunAgain(state_->db, connection, statement, f)) continue;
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

void forgetStatements(const QString& connection) {
    forget(connection);
}

Prepared::Prepared(QString connection, QString statement)
    : connection_(std::move(connection)), statement_(std::move(statement)) {}

int Prepared::exec(const Params& params) {
    return sql::exec(connection_, statement_, params);
}

} // namespace pexa::sql
