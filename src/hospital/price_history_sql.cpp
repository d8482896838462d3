#include "hospital/price_history_sql.h"

#include "data/helper_tables.h"
#include "data/module.h"

#include <QSysInfo>

namespace pexa::price_history {

using price_matching::Kind;

namespace {

// An item column a change writes, and the history's pair of columns (old_x, new_x) that keep it. Text
// columns compare letter for letter; numbers and times by value, never through their text: a price
// column declared with a scale reads "0.350" where the history holds 0.35.
struct Kept {
    QString column, history;
    bool text = false;
};

// Where the changes of one kind are written.
struct Target {
    QString table, codeColumn, nameSql;
    QList<Kept> kept;
    bool nonDrug = false; // the time of a non-drug match lives in its check row, keyed by code-name
};

const Target& drugTarget() {
    static const Target t{drugKind,
                          QStringLiteral("icode"),
                          QStringLiteral("concat(ifnull(t.name, ''), ' ', ifnull(t.strength, ''))"),
                          {{QStringLiteral("drugaccount"), QStringLiteral("drugaccount"), true},
                           {QStringLiteral("unitcost"), QStringLiteral("unitcost")},
                           {QStringLiteral("unitprice"), QStringLiteral("price")},
                           {QStringLiteral("did"), QStringLiteral("did"), true},
                           {QStringLiteral("last_update"), QStringLiteral("last_update")}},
                          false};
    return t;
}

Target nonDrugTarget(Kind kind) {
    const price_matching::KindTable& k = price_matching::kindTable(kind);
    return {k.table,
            k.codeColumn,
            QStringLiteral("t.%1").arg(k.nameColumn),
            {{k.priceColumn, QStringLiteral("price")}},
            true};
}

// The target of a kind as stored in the history; only the program's own kinds are accepted.
Target targetOf(const QString& kind) {
    if (kind == drugKind) return drugTarget();
    for (Kind k : {Kind::ServiceCharge, Kind::ThaiMedicine, Kind::Dental, Kind::Procedure})
        if (kind == kindName(k)) return nonDrugTarget(k);
    throw DbError(QStringLiteral("Unknown kind of price change: %1").arg(kind));
}

// Two values of a kept column the same: texts to the letter (by their characters, not by the Thai
// collation that takes "ed" for "ED"), numbers and times by value.
QString sameSql(const Kept& kept, const QString& a, const QString& b) {
    if (!kept.text) return QStringLiteral("(%1 <=> %2)").arg(a, b);
    return QStringLiteral("(%1 <=> %2 AND CAST(CONVERT(%1 USING utf8mb4) AS BINARY) <=> "
                          "CAST(CONVERT(%2 USING utf8mb4) AS BINARY))")
        .arg(a, b);
}

const QString historyColumns = QStringLiteral(
    "item_kind, item_code, item_name, code_name, old_drugaccount, new_drugaccount, old_unitcost, new_unitcost, "
    "old_price, new_price, old_did, new_did, old_last_update, new_last_update, changed_at, pexa_user, workstation");

// The select list of a history row: the value pairs in the order of historyColumns; a pair the kind
// does not write stays null.
QString pairsSql(const Target& t, const std::function<QString(const Kept&)>& oldOf,
                 const std::function<QString(const Kept&)>& newOf, const QString& oldStamp, const QString& newStamp) {
    QStringList out;
    for (const QString& h : {QStringLiteral("drugaccount"), QStringLiteral("unitcost"), QStringLiteral("price"),
                             QStringLiteral("did"), QStringLiteral("last_update")}) {
        const Kept* kept = nullptr;
        for (const Kept& k : t.kept)
            if (k.history == h) kept = &k;
        if (kept) {
            out << oldOf(*kept) << newOf(*kept);
        } else if (h == QStringLiteral("last_update") && t.nonDrug) {
            out << oldStamp << newStamp;
        } else {
            out << QStringLiteral("NULL") << QStringLiteral("NULL");
        }
    }
    return out.join(QStringLiteral(", "));
}

QString workstation() {
    return QSysInfo::machineHostName();
}

// Locks the item's row and tells whether the staged values are those it has already.
std::optional<bool> lockAndCompare(const QString& connection, const Target& t, const QList<QString>& staged,
                                   const QVariant& code, const QVariant& stagingKey) {
    QStringList same;
    for (int i = 0; i < staged.size(); ++i)
        same << sameSql(t.kept[i], QStringLiteral("t.") + t.kept[i].column, QStringLiteral("s.") + staged[i]);
    const auto row =
        sql::first(connection,
                   QStringLiteral("SELECT %1 AS same_ FROM %2 t INNER JOIN mapping_drug_cup_vardola_tovo s "
                                  "ON s.mapping_drug_cup_vardola_tovo_id = ? WHERE t.%3 = ? FOR UPDATE")
                       .arg(same.join(QStringLiteral(" AND ")), t.table, t.codeColumn),
                   {stagingKey, code});
    if (!row) return std::nullopt;
    return row->value(QStringLiteral("same_")).toInt() == 1;
}

} // namespace

QString kindName(Kind kind) {
    return price_matching::kindTable(kind).table;
}

namespace {
Recording recorded(const QString& connection) {
    return {Recorded::Recorded, sql::scalar(connection, QStringLiteral("SELECT LAST_INSERT_ID()"))};
}
} // namespace

Recording recordDrugMatch(const QString& connection, const QString& icode, const QVariant& stagingKey) {
    const Target& t = drugTarget();
    // The time stamp is not a value of the price: matching the same values again changes nothing.
    const auto same = lockAndCompare(connection, t,
                                     {QStringLiteral("drugaccount"), QStringLiteral("unit_cost"),
                                      QStringLiteral("unit_price"), QStringLiteral("did")},
                                     icode, stagingKey);
    if (!same) return {Recorded::Missing, {}};
    if (*same) return {Recorded::Unchanged, {}};
    const QHash<QString, QString> staged = {{QStringLiteral("drugaccount"), QStringLiteral("s.drugaccount")},
                                            {QStringLiteral("unitcost"), QStringLiteral("s.unit_cost")},
                                            {QStringLiteral("unitprice"), QStringLiteral("s.unit_price")},
                                            {QStringLiteral("did"), QStringLiteral("s.did")},
                                            {QStringLiteral("last_update"), QStringLiteral("s.last_update")}};
    sql::exec(connection,
              QStringLiteral("INSERT INTO price_change_pexa (%1) SELECT ?, t.icode, %2, NULL, %3, now(), ?, ? "
                             "FROM drugitems t INNER JOIN mapping_drug_cup_vardola_tovo s "
                             "ON s.mapping_drug_cup_vardola_tovo_id = ? WHERE t.icode = ?")
                  .arg(historyColumns, t.nameSql,
                       pairsSql(
                           t, [](const Kept& k) { return QStringLiteral("t.") + k.column; },
                           [&](const Kept& k) { return staged.value(k.column); }, QString(), QString())),
              {drugKind, loginName(), workstation(), stagingKey, icode});
    return recorded(connection);
}

Recording recordNonDrugMatch(const QString& connection, Kind kind, const QVariant& code, const QString& codeName,
                             const QVariant& stagingKey) {
    const Target t = nonDrugTarget(kind);
    const auto same = lockAndCompare(connection, t, {QStringLiteral("unit_price")}, code, stagingKey);
    if (!same) return {Recorded::Missing, {}};
    if (*same) return {Recorded::Unchanged, {}};
    sql::exec(connection,
              QStringLiteral("INSERT INTO price_change_pexa (%1) SELECT ?, t.%2, %3, ?, %4, now(), ?, ? "
                             "FROM %5 t INNER JOIN mapping_drug_cup_vardola_tovo s "
                             "ON s.mapping_drug_cup_vardola_tovo_id = ? "
                             "LEFT JOIN check_update_d_nd_dttm_tovo c ON c.code_name = ? WHERE t.%2 = ?")
                  .arg(historyColumns, t.codeColumn, t.nameSql,
                       pairsSql(
                           t, [](const Kept& k) { return QStringLiteral("t.") + k.column; },
                           [](const Kept&) { return QStringLiteral("s.unit_price"); }, QStringLiteral("c.last_update"),
                           QStringLiteral("s.last_update")),
                       t.table),
              {kindName(kind), codeName, loginName(), workstation(), stagingKey, codeName, code});
    return recorded(connection);
}

bool keepWritten(const QString& connection, const QVariant& changeId) {
    const QVariant kind = sql::scalar(
        connection, QStringLiteral("SELECT item_kind FROM price_change_pexa WHERE price_change_pexa_id = ?"),
        {changeId});
    if (!kind.isValid()) return false;
    const Target t = targetOf(kind.toString());
    QStringList sets, same;
    for (const Kept& k : t.kept) {
        sets << QStringLiteral("h.new_%1 = t.%2").arg(k.history, k.column);
        // The time stamp is not a value of the price.
        if (k.history != QStringLiteral("last_update"))
            same << sameSql(k, QStringLiteral("h.old_") + k.history, QStringLiteral("h.new_") + k.history);
    }
    sql::exec(connection,
              QStringLiteral("UPDATE price_change_pexa h INNER JOIN %1 t ON t.%2 = h.item_code SET %3 "
                             "WHERE h.price_change_pexa_id = ?")
                  .arg(t.table, t.codeColumn, sets.join(QStringLiteral(", "))),
              {changeId});
    return sql::scalar(connection,
                       QStringLiteral("SELECT %1 FROM price_change_pexa h WHERE h.price_change_pexa_id = ?")
                           .arg(same.join(QStringLiteral(" AND "))),
                       {changeId})
               .toInt() != 1;
}

QList<Row> list(const QString& nameText, const QDate& from, const QDate& to, const QString& connection) {
    if (!sql::fitsThaiCharset(nameText)) return {};
    QString where = QStringLiteral("ifnull(h.item_name, '') LIKE ?");
    Params params = {sql::anywhere(nameText)};
    if (from.isValid()) {
        where += QStringLiteral(" AND h.changed_at >= ?");
        params << sql::dateValue(from);
    }
    if (to.isValid()) {
        where += QStringLiteral(" AND h.changed_at < ?");
        params << sql::dateValue(to.addDays(1));
    }
    return sql::select(
        connection,
        QStringLiteral("SELECT h.*, CASE h.item_kind WHEN 'drugitems' THEN 'ยา' WHEN 'nondrugitems' THEN 'ค่าบริการ' "
                       "WHEN 'health_med_operation_item' THEN 'แผนไทย' WHEN 'dttm' THEN 'ทันตกรรม' "
                       "WHEN 'er_oper_code' THEN 'หัตถการ' ELSE h.item_kind END AS kind_, "
                       "CASE WHEN h.undo_of IS NOT NULL THEN concat('ย้อนกลับรายการที่ ', h.undo_of) "
                       "WHEN h.undone_by IS NOT NULL THEN concat('ย้อนกลับแล้ว (รายการที่ ', h.undone_by, ')') "
                       "ELSE '' END AS note_ "
                       "FROM price_change_pexa h WHERE %1 ORDER BY h.changed_at DESC, h.price_change_pexa_id DESC")
            .arg(where),
        params);
}

namespace {
UndoResult undoOnce(const QVariant& changeId, const QString& connection) {
    UndoResult result;
    // A lost commit is looked up: the undo is told done exactly when it was stored.
    CheckedTransaction tx(connection);
    // Kind and code never change once written.
    const auto change = sql::first(
        connection, QStringLiteral("SELECT item_kind, item_code FROM price_change_pexa WHERE price_change_pexa_id = ?"),
        {changeId});
    if (!change) return result;
    const Target t = targetOf(change->text(QStringLiteral("item_kind")));
    const QString code = change->text(QStringLiteral("item_code"));

    // The item's row first: every writer of the item takes it before its history, so two workstations
    // take their turns here and never wait for each other crosswise.
    if (!sql::first(connection,
                    QStringLiteral("SELECT t.%1 FROM %2 t WHERE t.%1 = ? FOR UPDATE").arg(t.codeColumn, t.table),
                    {code})) {
        result.status = UndoResult::Missing;
        return result;
    }
    // Locking reads from here on: they see what other workstations committed up to now.
    const auto current = sql::first(
        connection, QStringLiteral("SELECT undone_by FROM price_change_pexa WHERE price_change_pexa_id = ? FOR UPDATE"),
        {changeId});
    if (!current->isNull(QStringLiteral("undone_by"))) {
        result.status = UndoResult::AlreadyUndone;
        return result;
    }
    // A later change stands unless it was undone, or is itself the undo of a change later than this one.
    const auto later = sql::first(
        connection,
        QStringLiteral("SELECT price_change_pexa_id FROM price_change_pexa WHERE item_kind = ? AND item_code = ? "
                       "AND price_change_pexa_id > ? AND undone_by IS NULL "
                       "AND NOT (undo_of IS NOT NULL AND undo_of > ?) "
                       "ORDER BY price_change_pexa_id DESC LIMIT 1 FOR UPDATE"),
        {change->value(QStringLiteral("item_kind")), code, changeId, changeId});
    if (later) {
        result.status = UndoResult::LaterChange;
        result.laterChange = later->value(QStringLiteral("price_change_pexa_id"));
        return result;
    }
    QStringList same;
    for (const Kept& k : t.kept)
        same << sameSql(k, QStringLiteral("t.") + k.column, QStringLiteral("h.new_") + k.history);
    const auto unchanged = sql::first(connection,
                                      QStringLiteral("SELECT %1 AS same_ FROM %2 t INNER JOIN price_change_pexa h "
                                                     "ON h.price_change_pexa_id = ? WHERE t.%3 = ? FOR UPDATE")
                                          .arg(same.join(QStringLiteral(" AND ")), t.table, t.codeColumn),
                                      {changeId, code});
    if (!unchanged || unchanged->value(QStringLiteral("same_")).toInt() != 1) {
        result.status = UndoResult::ChangedSince;
        return result;
    }

    // The undo is a change of its own: what the item has now, and what it gets back. The check row of a
    // non-drug item gets its old time back only while it still holds this change's time (another kind's
    // item with the same code-name may share it).
    const QString stampKept = QStringLiteral("(c.last_update <=> h.new_last_update)");
    sql::exec(connection,
              QStringLiteral("INSERT INTO price_change_pexa (%1, undo_of) SELECT h.item_kind, h.item_code, %2, "
                             "h.code_name, %3, now(), ?, ?, h.price_change_pexa_id FROM %4 t "
                             "INNER JOIN price_change_pexa h ON h.price_change_pexa_id = ? "
                             "LEFT JOIN check_update_d_nd_dttm_tovo c ON c.code_name = h.code_name WHERE t.%5 = ?")
                  .arg(historyColumns, t.nameSql,
                       pairsSql(
                           t, [](const Kept& k) { return QStringLiteral("t.") + k.column; },
                           [](const Kept& k) { return QStringLiteral("h.old_") + k.history; },
                           QStringLiteral("c.last_update"),
                           QStringLiteral("IF(%1, h.old_last_update, c.last_update)").arg(stampKept)),
                       t.table, t.codeColumn),
              {loginName(), workstation(), changeId, code});
    result.undoRow = sql::scalar(connection, QStringLiteral("SELECT LAST_INSERT_ID()"));
    QStringList sets;
    for (const Kept& k : t.kept)
        sets << QStringLiteral("t.%1 = h.old_%2").arg(k.column, k.history);
    sql::exec(connection,
              QStringLiteral("UPDATE %1 t INNER JOIN price_change_pexa h ON h.price_change_pexa_id = ? SET %2 "
                             "WHERE t.%3 = ?")
                  .arg(t.table, sets.join(QStringLiteral(", ")), t.codeColumn),
              {changeId, code});
    if (t.nonDrug)
        sql::exec(connection,
                  QStringLiteral("UPDATE check_update_d_nd_dttm_tovo c INNER JOIN price_change_pexa h "
                                 "ON h.price_change_pexa_id = ? SET c.last_update = h.old_last_update "
                                 "WHERE c.code_name = h.code_name AND %1")
                      .arg(stampKept),
                  {changeId});
    sql::exec(connection, QStringLiteral("UPDATE price_change_pexa SET undone_by = ? WHERE price_change_pexa_id = ?"),
              {result.undoRow, changeId});
    tx.commit();
    result.status = UndoResult::Done;
    return result;
}

} // namespace

UndoResult undo(const QVariant& changeId, const QString& connection) {
    // Given up for another workstation's locks, the undo changed nothing and runs once more; inside a
    // caller's transaction nothing can be rolled back on its own.
    const bool nested = inTransaction(connection);
    for (int attempt = 0;; ++attempt) {
        try {
            return remakingHelperTables(connection, [&] { return undoOnce(changeId, connection); });
        } catch (const DbError& e) {
            if (nested || attempt > 0 || !isLockConflict(e)) throw;
        }
    }
}

QString describe(const UndoResult& result) {
    switch (result.status) {
    case UndoResult::Done:
        return QStringLiteral("ย้อนกลับราคาเรียบร้อยแล้ว");
    case UndoResult::AlreadyUndone:
        return QStringLiteral("การปรับราคาครั้งนี้ถูกย้อนกลับไปแล้ว");
    case UndoResult::LaterChange:
        return QStringLiteral("รายการนี้มีการปรับราคาอีกครั้งหลังจากครั้งที่เลือก จึงย้อนกลับไม่ได้ "
                              "เพื่อไม่ให้ทับราคาที่ใหม่กว่า");
    case UndoResult::ChangedSince:
        return QStringLiteral("ราคาของรายการนี้ถูกแก้ไขไปแล้วหลังจากครั้งที่เลือก จึงย้อนกลับไม่ได้ "
                              "เพื่อไม่ให้ทับราคาที่ใหม่กว่า");
    case UndoResult::Missing:
        return QStringLiteral("ไม่พบรายการนี้ในฐานข้อมูล Hosxp แล้ว จึงย้อนกลับไม่ได้");
    case UndoResult::NotFound:
        break;
    }
    return QStringLiteral("ไม่พบประวัติการปรับราคาที่เลือก");
}

} // namespace pexa::price_history
