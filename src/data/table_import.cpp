#include "data/table_import.h"

#include <QHash>
#include <QSet>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace pexa {

namespace {

// Refusals of a value rather than of the statement: the line holds what the table cannot take.
bool refusesTheLine(const DbError& e) {
    static const QSet<QString> codes = {
        QStringLiteral("1048"), // a column that cannot be null
        QStringLiteral("1062"), // a duplicate key
        QStringLiteral("1264"), // out of range
        QStringLiteral("1265"), // truncated
        QStringLiteral("1292"), // an incorrect date or number
        QStringLiteral("1364"), // a column without a default left out
        QStringLiteral("1366"), // an incorrect value, a text the character set cannot hold
        QStringLiteral("1367"), // a value illegal for its type
        QStringLiteral("1406"), // too long for the column
        QStringLiteral("1452"), // a missing parent row
        QStringLiteral("1690"), // out of range in an expression
        QStringLiteral("4025"), // a check constraint
    };
    return codes.contains(e.nativeCode());
}

// Whether the columns are exactly those of the table's primary key or of one of its unique keys.
bool isUniqueKey(const QString& connection, const QString& table, const QStringList& columns) {
    const QList<Row> keys =
        sql::select(connection,
                    QStringLiteral("SELECT index_name, group_concat(column_name ORDER BY seq_in_index SEPARATOR ',') "
                                   "AS columns_ FROM information_schema.statistics WHERE table_schema = database() "
                                   "AND table_name = ? AND non_unique = 0 GROUP BY index_name"),
                    {table});
    QSet<QString> wanted;
    for (const QString& c : columns)
        wanted.insert(c.toLower());
    for (const Row& k : keys) {
        QSet<QString> have;
        for (const QString& c : k.text(QStringLiteral("columns_")).split(u','))
            have.insert(c.toLower());
        if (have == wanted) return true;
    }
    return false;
}

class Writer {
public:
    Writer(const QString& connection, const delimited::Layout& layout, const ImportTarget& target)
        : c_(connection), target_(target) {
        table_ = sql::quoteIdentifier(target.table);
        QStringList quoted;
        for (const QString& column : layout.columns())
            quoted << sql::quoteIdentifier(column);
        columnList_ = quoted.join(QStringLiteral(", "));
        columnCount_ = int(quoted.size());
        rowMarks_ = u'(' + QStringList(columnCount_, QStringLiteral("?")).join(QStringLiteral(", ")) + u')';

        const QStringList columns = layout.columns();
        QStringList where, set;
        for (int i = 0; i < columnCount_; ++i) {
            if (target.keyColumns.contains(columns[i], Qt::CaseInsensitive)) {
                keyIndexes_ << i;
                where << quoted[i] + QStringLiteral(" = ?");
            } else {
                otherIndexes_ << i;
                set << quoted[i] + QStringLiteral(" = ?");
            }
        }
        const bool keyed = target.mode == ImportMode::AppendOrUpdate || target.mode == ImportMode::UpsertByUniqueKey;
        if (keyed && keyIndexes_.size() != target.keyColumns.size())
            throw ImportError(QStringLiteral("The key columns %1 are not all among the imported columns of %2")
                                  .arg(target.keyColumns.join(QStringLiteral(", ")), target.table)
                                  .toStdString());
        findSql_ = QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1").arg(table_, where.join(QStringLiteral(" AND ")));
        updateSql_ = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                         .arg(table_, set.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
        // A table made without the key (by hand, on another server) would get every row again at each
        // load: there the stored rows of a batch's keys are deleted before the batch is added, in the
        // batch's transaction.
        replaceByKey_ =
            target.mode == ImportMode::UpsertByUniqueKey && !isUniqueKey(c_, target.table, target.keyColumns);
        if (replaceByKey_) {
            QStringList keys;
            for (int i : keyIndexes_)
                keys << quoted[i];
            keyTuple_ = u'(' + keys.join(QStringLiteral(", ")) + u')';
            keyMarks_ =
                u'(' + QStringList(int(keyIndexes_.size()), QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
        } else if (target.mode == ImportMode::UpsertByUniqueKey) {
            // A row whose key is stored takes the line's values; with nothing but the key there is
            // nothing to change.
            QStringList take;
            for (int i : otherIndexes_.isEmpty() ? keyIndexes_ : otherIndexes_)
                take << QStringLiteral("%1 = VALUES(%1)").arg(quoted[i]);
            upsertSuffix_ = QStringLiteral(" ON DUPLICATE KEY UPDATE ") + take.join(QStringLiteral(", "));
        }
    }

    // All rows with one statement; a refusal leaves none of them stored (one statement is atomic).
    // Batches of the usual size share one prepared statement.
    void insertAll(const QList<QVariantList>& given) {
        if (!replaceByKey_) return insertRows(given);
        // The delete of the stored rows and the insert of their new ones stand or fall together: a
        // refused insert would otherwise leave every key of the batch deleted when the load goes on
        // line by line and commits.
        sql::exec(c_, QStringLiteral("SAVEPOINT pexa_import_batch"));
        try {
            insertRows(replaceStored(given));
        } catch (const DbError& e) {
            // A lost connection has rolled everything back already.
            if (!isLostConnection(e)) rollBackBatch();
            throw;
        }
        sql::exec(c_, QStringLiteral("RELEASE SAVEPOINT pexa_import_batch"));
    }

    void setFullBatch(int rows) { fullBatch_ = rows; }

    void writeOne(const QVariantList& row) {
        if (target_.mode != ImportMode::AppendOrUpdate) {
            insertAll({row});
            return;
        }
        Params key;
        bool nullKey = false;
        for (int i : keyIndexes_) {
            key << row[i];
            nullKey = nullKey || row[i].isNull();
        }
        // A key with an empty part matches no stored row (NULL equals nothing).
        if (nullKey || !sql::first(c_, findSql_, key)) {
            insertAll({row});
            return;
        }
        if (otherIndexes_.isEmpty()) return;
        Params params;
        for (int i : otherIndexes_)
            params << row[i];
        sql::exec(c_, updateSql_, params + key);
    }

private:
    void rollBackBatch() {
        try {
            sql::exec(c_, QStringLiteral("ROLLBACK TO SAVEPOINT pexa_import_batch"));
        } catch (const DbError&) {
            // The server ended the whole transaction (a deadlock): there is nothing left to undo.
        }
    }

    void insertRows(const QList<QVariantList>& rows) {
        Params params;
        params.reserve(rows.size() * columnCount_);
        for (const QVariantList& r : rows)
            params += r;
        if (rows.size() == fullBatch_) {
            if (!full_) full_.emplace(c_, insertSql(int(rows.size())));
            full_->exec(params);
            return;
        }
        sql::exec(c_, insertSql(int(rows.size())), params);
    }

    // Deletes the stored rows with the keys of these rows, and gives the rows with the last of each key
    // only (as the server's upsert keeps the last).
    QList<QVariantList> replaceStored(const QList<QVariantList>& rows) {
        QList<QVariantList> kept;
        QHash<QString, qsizetype> at; // key -> position in kept
        Params keys;
        int keyCount = 0;
        for (const QVariantList& r : rows) {
            QVariantList key;
            QStringList text;
            bool nullKey = false;
            for (int i : keyIndexes_) {
                key << r[i];
                text << r[i].toString();
                nullKey = nullKey || r[i].isNull();
            }
            // A key with an empty part matches no stored row (NULL equals nothing).
            if (nullKey) {
                kept << r;
                continue;
            }
            const QString joined = text.join(QChar(0x1f));
            if (const auto found = at.constFind(joined); found != at.constEnd()) {
                kept[*found] = r;
                continue;
            }
            at.insert(joined, kept.size());
            kept << r;
            keys += key;
            ++keyCount;
        }
        if (keyCount > 0)
            sql::exec(c_,
                      QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                          .arg(table_, keyTuple_, QStringList(keyCount, keyMarks_).join(u',')),
                      keys);
        return kept;
    }

    QString insertSql(int rows) const {
        const QStringList marks(rows, rowMarks_);
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3").arg(table_, columnList_, marks.join(u',')) +
               upsertSuffix_;
    }

    QString c_;
    qsizetype fullBatch_ = 0;
    std::optional<sql::Prepared> full_;
    ImportTarget target_;
    QString table_, columnList_, rowMarks_, findSql_, updateSql_, upsertSuffix_, keyTuple_, keyMarks_;
    bool replaceByKey_ = false;
    int columnCount_ = 0;
    QList<int> keyIndexes_, otherIndexes_;
};

struct Pending {
    int line = 0;
    QVariantList values;
};

// Records of the file, a batch at a time, read on a thread of its own one batch ahead of the writing,
// so the file is read while the database stores the batch before. Only the file is read there;
// every statement runs on the caller's thread.
class ReadAhead {
public:
    struct Batch {
        QList<Pending> rows;
        bool end = false; // the file ends after these rows
        bool bad = false; // the line after these rows cannot be read
        int badLine = 0;
        QString problem;
        qint64 bytesRead = 0;
    };

    ReadAhead(delimited::Reader& reader, int batchRows)
        : reader_(reader), batchRows_(batchRows), thread_(QThread::create([this] { run(); })) {
        thread_->start();
    }

    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_->wait();
    }

    Batch next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty(); });
        Batch b = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        return b;
    }

private:
    void run() {
        for (;;) {
            Batch b;
            QVariantList values;
            while (b.rows.size() < batchRows_) {
                const auto status = reader_.next(&values);
                if (status == delimited::Reader::Status::End) {
                    b.end = true;
                    break;
                }
                if (status == delimited::Reader::Status::Bad) {
                    b.bad = true;
                    b.badLine = reader_.lineNumber();
                    b.problem = reader_.error();
                    break;
                }
                b.rows.append({reader_.lineNumber(), values});
            }
            b.bytesRead = reader_.bytesRead();
            const bool last = b.end || b.bad;
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stop_ || ready_.size() < 2; });
            if (stop_) return;
            ready_.push_back(std::move(b));
            changed_.notify_all();
            if (last) return;
        }
    }

    delimited::Reader& reader_;
    const qsizetype batchRows_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> ready_;
    bool stop_ = false;
    // A Qt thread, not a std::thread: with MinGW, Qt's per-thread data of a std::thread is freed wrongly
    // when it ends, which crashes the program. Last: it starts once everything above is made.
    std::unique_ptr<QThread> thread_;
};

// Loads what `open` opens the reader on: a file by its name, or bytes in memory.
ImportResult importRecords(const std::function<bool(delimited::Reader&)>& open, const delimited::Layout& layout,
                           const ImportTarget& target, const ImportProgress& progress, const QString& connection) {
    if (layout.fields.isEmpty()) throw ImportError("The import names no columns");
    if ((target.mode == ImportMode::AppendOrUpdate || target.mode == ImportMode::UpsertByUniqueKey) &&
        target.keyColumns.isEmpty())
        throw ImportError(QStringLiteral("An update of %1 needs key columns").arg(target.table).toStdString());
    Writer writer(connection, layout, target);
    delimited::Reader reader(layout);
    if (!open(reader))
        throw ImportError(QStringLiteral("อ่านไฟล์ไม่ได้ (cannot read the file) %1").arg(reader.error()).toStdString());

    // The whole load in one transaction, or one per batch (begun when the batch is written).
    std::optional<Transaction> tx;
    auto begin = [&] {
        if (!tx) tx.emplace(connection);
    };
    auto commit = [&] {
        if (tx) tx->commit();
        tx.reset();
    };
    begin();
    if (target.mode == ImportMode::Replace)
        sql::exec(connection, QStringLiteral("DELETE FROM %1").arg(sql::quoteIdentifier(target.table)));

    ImportResult result;
    QList<Pending> batch;
    // Writes the records read so far; false when one of them was refused (noted in the result).
    auto flush = [&]() {
        const QList<Pending> rows = std::exchange(batch, {});
        if (rows.isEmpty()) return true;
        begin();
        if (target.mode != ImportMode::AppendOrUpdate && rows.size() > 1) {
            QList<QVariantList> values;
            for (const Pending& p : rows)
                values << p.values;
            try {
                writer.insertAll(values);
                result.stored += int(rows.size());
                if (target.commitEachBatch) commit();
                return true;
            } catch (const DbError& e) {
                if (!refusesTheLine(e)) throw;
            }
        }
        // One at a time, to store the lines before the refused one and to name it.
        for (const Pending& p : rows) {
            try {
                writer.writeOne(p.values);
                ++result.stored;
            } catch (const DbError& e) {
                if (!refusesTheLine(e)) throw;
                result.badLine = p.line;
                result.problem = e.message();
                result.nativeCode = e.nativeCode();
                return false;
            }
        }
        if (target.commitEachBatch) commit();
        return true;
    };

    const int batchRows = qMax(1, target.batchRows);
    writer.setFullBatch(batchRows);
    {
        ReadAhead ahead(reader, batchRows);
        for (;;) {
            ReadAhead::Batch b = ahead.next();
            batch = std::move(b.rows);
            if (b.bad) {
                if (flush()) {
                    result.badLine = b.badLine;
                    result.problem = b.problem;
                }
                break;
            }
            if (!flush() || b.end) break;
            if (progress) progress(b.bytesRead, reader.size());
        }
    }
    commit();
    if (progress) progress(reader.size(), reader.size());
    return result;
}

} // namespace

ImportResult importDelimitedFile(const QString& path, const delimited::Layout& layout, const ImportTarget& target,
                                 const ImportProgress& progress, const QString& connection) {
    return importRecords([&](delimited::Reader& r) { return r.open(path); }, layout, target, progress, connection);
}

ImportResult importDelimitedBytes(const QByteArray& bytes, const QString& name, const delimited::Layout& layout,
                                  const ImportTarget& target, const ImportProgress& progress,
                                  const QString& connection) {
    return importRecords([&](delimited::Reader& r) { return r.open(bytes, name); }, layout, target, progress,
                         connection);
}

} // namespace pexa
