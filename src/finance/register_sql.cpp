#include "finance/register_sql.h"

namespace pexa::finance_register {

// Each write runs in a transaction of its own that settles a lost commit: a row told saved is stored
// once, and one told not saved (the line dropped while it was written) is not stored at all.

QVariant insertRow(const QString& table, const QStringList& columns, const Params& values, const QString& connection) {
    QStringList marks;
    QStringList quoted;
    for (const QString& n : columns) {
        quoted.append(sql::quoteIdentifier(n));
        marks.append(QStringLiteral("?"));
    }
    QVariant key;
    runInTransaction(connection, [&] {
        const QSqlQuery q = sql::run(
            connection,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(sql::quoteIdentifier(table), quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);
        key = q.lastInsertId();
    });
    return key;
}

bool updateRow(const QString& table, const QString& keyColumn, const QVariant& key, const QStringList& columns,
               const Params& values, const QString& connection) {
    QStringList sets;
    for (const QString& n : columns)
        sets.append(sql::quoteIdentifier(n) + QStringLiteral(" = ?"));
    Params params = values;
    params.append(key);
    bool found = false;
    runInTransaction(connection, [&] {
        const int changed = sql::exec(
            connection,
            QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                .arg(sql::quoteIdentifier(table), sets.join(QStringLiteral(", ")), sql::quoteIdentifier(keyColumn)),
            params);
        // The server counts changed rows only: an edit that changes nothing also gives 0, so the row
        // is looked for before the edit is called lost.
        found = changed > 0 || sql::first(connection,
                                          QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?")
                                              .arg(sql::quoteIdentifier(table), sql::quoteIdentifier(keyColumn)),
                                          {key});
    });
    return found;
}

void deleteRow(const QString& table, const QString& keyColumn, const QVariant& key, const QString& connection) {
    runInTransaction(connection, [&] {
        sql::exec(connection,
                  QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                      .arg(sql::quoteIdentifier(table), sql::quoteIdentifier(keyColumn)),
                  {key});
    });
}

} // namespace pexa::finance_register
