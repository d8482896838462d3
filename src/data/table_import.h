#pragma once

#include "data/sql.h"
#include "kit/delimited_text.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace pexa {

enum class ImportMode {
    Replace,        // every row of the table is deleted first
    Append,         // rows are added
    AppendOrUpdate, // a row whose key columns match a stored row updates it; the others are added
    // As AppendOrUpdate, for key columns that are the table's primary or a unique key: the server
    // finds the stored row itself (INSERT ... ON DUPLICATE KEY UPDATE), many rows per statement.
    UpsertByUniqueKey,
};

// Where the records of a delimited file go: the columns are the layout's.
struct ImportTarget {
    ImportTarget(QString table, ImportMode mode = ImportMode::Append, QStringList keyColumns = {})
        : table(std::move(table)), mode(mode), keyColumns(std::move(keyColumns)) {}

    QString table; // a name the program chooses, never one typed or read from a file
    ImportMode mode = ImportMode::Append;
    QStringList keyColumns; // AppendOrUpdate: the columns that find the stored row
    int batchRows = 200;    // records written by one statement
    // Commits each batch on its own instead of the whole load at once, so a load into a table that
    // other workstations use never holds its row locks for long. A load that ends on a refused line
    // or an error keeps the batches committed before it.
    bool commitEachBatch = false;
};

// How a load ended. A load stops at the first line that cannot be read or stored; the lines before
// it stay stored.
struct ImportResult {
    int stored = 0;     // records written
    int badLine = 0;    // 1-based number of the line that stopped the load; 0 when every line was stored
    QString problem;    // why that line could not be stored
    QString nativeCode; // the database's error code when the database refused the line

    bool complete() const { return badLine == 0; }
};

// Reports the part of the file done: bytes read of all bytes.
using ImportProgress = std::function<void(qint64 done, qint64 total)>;

// A file that cannot be read, or a target that makes no sense (an update without key columns).
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads a delimited file into a table: the rows are written with bound parameters, many per statement,
// in one transaction (joining one the caller has open, whose outcome then decides), or one per batch
// (ImportTarget::commitEachBatch). A line whose
// values the database refuses (too long, out of range, a duplicate key, a text the table's character
// set cannot hold) ends the load like a line that cannot be read: the result tells which, and the
// transaction is committed with the lines before it. Errors not tied to a line (a lost connection, a
// missing table or column, a lock wait) throw DbError and store nothing.
ImportResult importDelimitedFile(const QString& path, const delimited::Layout& layout, const ImportTarget& target,
                                 const ImportProgress& progress = {}, const QString& connection = conn::healthCentre);

// The same for the bytes of a file already read into memory (a staging file checked before it is
// loaded); `name` stands for the file in messages.
ImportResult importDelimitedBytes(const QByteArray& bytes, const QString& name, const delimited::Layout& layout,
                                  const ImportTarget& target, const ImportProgress& progress = {},
                                  const QString& connection = conn::healthCentre);

} // namespace pexa
