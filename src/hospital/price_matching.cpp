#include "hospital/price_matching.h"

#include "data/helper_tables.h"
#include "data/staging.h"
#include "hospital/price_history_sql.h"
#include "kit/delimited_text.h"

#include <functional>

namespace pexa::price_matching {

namespace {

const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

delimited::Layout drugLayout() {
    delimited::Layout l;
    l.escaped = true;
    l.fields = {{QStringLiteral("drugaccount")},
                {QStringLiteral("unit_cost"), delimited::FieldType::Decimal},
                {QStringLiteral("unit_price"), delimited::FieldType::Decimal},
                {QStringLiteral("did")},
                {QStringLiteral("last_update"), delimited::FieldType::DateTime, dateTimeFormat}};
    return l;
}

delimited::Layout nonDrugLayout() {
    delimited::Layout l;
    l.escaped = true;
    l.fields = {{QStringLiteral("unit_price"), delimited::FieldType::Decimal},
                {QStringLiteral("last_update"), delimited::FieldType::DateTime, dateTimeFormat}};
    return l;
}

const QString notStaged = QStringLiteral("บันทึกไฟล์ราคาสำหรับนำเข้าไม่สำเร็จ จึงไม่ได้ปรับราคา!");
const QString notLoaded = QStringLiteral("นำเข้าราคาจากไฟล์ไม่สำเร็จ จึงไม่ได้ปรับราคา!");
const QString stagingChanged = QStringLiteral("ไฟล์ราคาสำหรับนำเข้าไม่ใช่ไฟล์ที่เพิ่งบันทึกไว้ จึงไม่ได้ปรับราคา!");
const QString itemMissing = QStringLiteral("ไม่พบรายการนี้ในฐานข้อมูล Hosxp แล้ว จึงไม่ได้ปรับราคา!");

// Stages one row and runs the copy inside one transaction. `record` gets the generated key of the
// staging row this match inserted and records the change in the price history (or finds there is
// none to make); `apply` then copies the staged values.
Outcome stageAndApplyOnce(const delimited::Layout& layout, QVariantList row, const QString& stagingFile,
                          const ImportProgress& progress, const QString& connection,
                          const std::function<price_history::Recording(const QVariant& key)>& record,
                          const std::function<void(const QVariant& key)>& apply) {
    Outcome outcome;
    outcome.stamp = QDateTime::currentDateTime();
    // Seconds only: the file carries no fraction, and the stamp must equal what the table gets.
    outcome.stamp.setTime(
        QTime(outcome.stamp.time().hour(), outcome.stamp.time().minute(), outcome.stamp.time().second()));
    row << outcome.stamp;

    // Two copies of the program on one workstation share the staging file: one writes and reads it
    // back at a time, so neither loads the other's row.
    QString error;
    auto fileLock = staging::lock(stagingFile, &error);
    if (!fileLock) {
        outcome.problem = notStaged + u'\n' + error;
        return outcome;
    }
    // A failed write leaves no file behind, so an older file is never loaded in its place.
    const auto written = staging::writeChecked(stagingFile, layout, {row}, &error);
    if (!written) {
        outcome.problem = notStaged + u'\n' + error;
        return outcome;
    }
    // The row is loaded from the bytes checked here, whatever is put in the file's place afterwards.
    const auto bytes = staging::readBack(stagingFile, *written, layout, &error);
    fileLock.reset();
    if (!bytes) {
        outcome.problem = stagingChanged + u'\n' + error;
        return outcome;
    }

    // A lost commit is looked up: the match is told done exactly when it was stored.
    CheckedTransaction tx(connection);
    const ImportResult loaded = importDelimitedBytes(
        *bytes, stagingFile, layout, ImportTarget(helper_table::mappingDrugCupVardola, ImportMode::Append), progress,
        connection);
    if (!loaded.complete() || loaded.stored != 1) {
        outcome.problem = notLoaded + (loaded.problem.isEmpty() ? QString() : u'\n' + loaded.problem);
        return outcome; // rolled back
    }
    const QVariant key = sql::scalar(connection, QStringLiteral("SELECT LAST_INSERT_ID()"));
    // The change and its history go together or not at all; a match that would change nothing
    // writes nothing, not even its time.
    const price_history::Recording recording = record(key);
    switch (recording.status) {
    case price_history::Recorded::Unchanged:
        outcome.unchanged = true;
        outcome.problem = alreadyThePrice;
        return outcome; // rolled back
    case price_history::Recorded::Missing:
        outcome.problem = itemMissing;
        return outcome; // rolled back
    case price_history::Recorded::Recorded:
        break;
    }
    apply(key);
    // Staged values the item's columns round to those it holds already change nothing either.
    if (!price_history::keepWritten(connection, recording.changeId)) {
        outcome.unchanged = true;
        outcome.problem = alreadyThePrice;
        return outcome; // rolled back
    }
    tx.commit();
    outcome.done = true;

    // The staging table keeps the row of the last match only. Rows of matches still running elsewhere
    // have higher keys and stay; this runs outside the transaction, so it never holds up another match
    // while waiting for one. A row left over by a failure here goes with the next match.
    try {
        sql::exec(
            connection,
            QStringLiteral("DELETE FROM mapping_drug_cup_vardola_tovo WHERE mapping_drug_cup_vardola_tovo_id < ?"),
            {key});
    } catch (const DbError&) {
    }
    return outcome;
}

// The staging, check and history tables may have gone since the screen made them (the database
// restored under a running Pexa): one that a match finds missing is made again and the match runs anew.
Outcome stageAndApply(const delimited::Layout& layout, const QVariantList& row, const QString& stagingFile,
                      const ImportProgress& progress, const QString& connection,
                      const std::function<price_history::Recording(const QVariant& key)>& record,
                      const std::function<void(const QVariant& key)>& apply) {
    return remakingHelperTables(
        connection, [&] { return stageAndApplyOnce(layout, row, stagingFile, progress, connection, record, apply); });
}

} // namespace

Standard Standard::vardola() {
    return {QStringLiteral("drugitems_vardola"), QStringLiteral("nondrugitems_dttm_vardola"), QString()};
}

Standard Standard::ofCup(const QString& cup) {
    return {QStringLiteral("drugitems_ORVANE"), QStringLiteral("nondrugitems_dttm_ORVANE"), cup};
}

const KindTable& kindTable(Kind kind) {
    static const KindTable tables[] = {
        {QStringLiteral("nondrugitems"), QStringLiteral("icode"), QStringLiteral("name"), QStringLiteral("price"),
         QStringLiteral("t.istatus = 'y'"), QStringLiteral("nondrugs")},
        {QStringLiteral("health_med_operation_item"), QStringLiteral("health_med_operation_item_id"),
         QStringLiteral("health_med_operation_item_name"), QStringLiteral("price"), QString(),
         QStringLiteral("แผนไทย")},
        {QStringLiteral("dttm"), QStringLiteral("code"), QStringLiteral("name"), QStringLiteral("opd_price1"),
         QString(), QStringLiteral("ทันตกรรม")},
        {QStringLiteral("er_oper_code"), QStringLiteral("er_oper_code"), QStringLiteral("name"),
         QStringLiteral("price"), QString(), QStringLiteral("nondrugs")},
    };
    return tables[static_cast<int>(kind)];
}

QString codeNameSql(Kind kind) {
    const KindTable& k = kindTable(kind);
    // An item without a name still has a code-name (its code and the space).
    return QStringLiteral("concat(t.%1, ' ', ifnull(t.%2, ''))").arg(k.codeColumn, k.nameColumn);
}

Outcome matchDrug(const QString& icode, const DrugPrice& price, const QString& stagingFile,
                  const ImportProgress& progress, const QString& connection) {
    return stageAndApply(
        drugLayout(), {price.drugaccount, price.unit_cost, price.unit_price, price.did}, stagingFile, progress,
        connection, [&](const QVariant& key) { return price_history::recordDrugMatch(connection, icode, key); },
        [&](const QVariant& key) {
            sql::exec(connection,
                      QStringLiteral("UPDATE drugitems d INNER JOIN mapping_drug_cup_vardola_tovo s "
                                     "ON s.mapping_drug_cup_vardola_tovo_id = ? "
                                     "SET d.drugaccount = s.drugaccount, d.unitcost = s.unit_cost, "
                                     "d.unitprice = s.unit_price, d.did = s.did, d.last_update = s.last_update "
                                     "WHERE d.icode = ?"),
                      {key, icode});
        });
}

Outcome matchNonDrug(Kind kind, const QVariant& code, const QString& codeName, const QVariant& unitPrice,
                     const QString& stagingFile, const ImportProgress& progress, const QString& connection) {
    const KindTable& k = kindTable(kind);
    return stageAndApply(
        nonDrugLayout(), {unitPrice}, stagingFile, progress, connection,
        [&](const QVariant& key) { return price_history::recordNonDrugMatch(connection, kind, code, codeName, key); },
        [&](const QVariant& key) {
            // The item's check row, made at its first match.
            sql::exec(connection,
                      QStringLiteral("INSERT INTO check_update_d_nd_dttm_tovo (code_name) VALUES (?) "
                                     "ON DUPLICATE KEY UPDATE code_name = code_name"),
                      {codeName});
            sql::exec(connection,
                      QStringLiteral("UPDATE %1 t INNER JOIN mapping_drug_cup_vardola_tovo s "
                                     "ON s.mapping_drug_cup_vardola_tovo_id = ? SET t.%2 = s.unit_price WHERE t.%3 = ?")
                          .arg(k.table, k.priceColumn, k.codeColumn),
                      {key, code});
            sql::exec(connection,
                      QStringLiteral("UPDATE check_update_d_nd_dttm_tovo c INNER JOIN mapping_drug_cup_vardola_tovo s "
                                     "ON s.mapping_drug_cup_vardola_tovo_id = ? SET c.last_update = s.last_update "
                                     "WHERE c.code_name = ?"),
                      {key, codeName});
        });
}

} // namespace pexa::price_matching
