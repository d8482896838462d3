#include "hospital/lab_import_sql.h"

#include "data/helper_tables.h"
#include "data/staging.h"
#include "data/visit.h"

#include <QTime>

namespace pexa::lab_import {

namespace {
const QString notImported = QStringLiteral("ยังไม่ได้นำเข้าผล LAB");
// Another copy of the program on this workstation wrote its own rows into the staging file since the
// person was chosen: those are never imported into this person's visit.
const QString stagingChanged = QStringLiteral("ไฟล์ผล LAB ที่บันทึกไว้ตอนเลือกผู้ป่วยถูกเปลี่ยนไปแล้ว จึงไม่ได้นำเข้า "
                                              "กรุณาเลือกผู้ป่วยรายนี้อีกครั้ง แล้วกดนำเข้าผล LAB ใหม่");
const QString loadedOtherRows =
    QStringLiteral("ข้อมูลที่นำเข้าจากไฟล์ผล LAB ไม่ตรงกับที่บันทึกไว้ตอนเลือกผู้ป่วย (บันทึกไว้ %1 แถว นำเข้าได้ %2 แถว) "
                   "จึงไม่ได้นำเข้า กรุณาเลือกผู้ป่วยรายนี้อีกครั้ง แล้วกดนำเข้าผล LAB ใหม่");

const QString vitalDefaults = QStringLiteral(
    "ifnull(opdscreen.bpd, '80') AS bpd, ifnull(opdscreen.bps, '110') AS bps, ifnull(opdscreen.bw, '0') AS bw, "
    "ifnull(opdscreen.hr, '80') AS hr, ifnull(opdscreen.pulse, '18') AS pulse, "
    "ifnull(opdscreen.temperature, '37') AS temperature, ifnull(opdscreen.rr, '18') AS rr, "
    "ifnull(opdscreen.height, '0') AS height, ifnull(opdscreen.waist, '0') AS waist");

// Hospital item codes are text in the staging table and numbers in the mapping: compared as text, so
// a code that is no number matches nothing instead of failing the statement.
const QString mappingJoin = QStringLiteral(
    "INNER JOIN lab_item_matching_pexa m ON CAST(m.lab_item_vardola_hos_code AS CHAR) = s.lab_items_code ");

// For each health-centre lab item with a complete mapping, the staging row it is written from (the
// first numbered, when two hospital items map to it). One parameter: the person's CID.
const QString chosenRows =
    QStringLiteral("(SELECT m.lab_item_code AS code, MIN(s.lab_order_number) AS n FROM lab_hosxp_pexa s "
                   "INNER JOIN person p ON p.cid = s.cid ") +
    mappingJoin +
    QStringLiteral("INNER JOIN lab_form f ON f.hos_guid = m.hos_guid_lab_form "
                   "INNER JOIN lab_items i ON i.lab_items_code = m.lab_item_code "
                   "WHERE s.lab_order_number IS NOT NULL AND s.cid = ? GROUP BY m.lab_item_code) c ");

// Loads the staging file's checked bytes and writes the lab orders into the visit, inside the caller's
// transaction.
void importLabRows(const Request& r, const QByteArray& staged, const Visit& visit, const ImportProgress& progress,
                   const QString& c, Imported& out) {
    const QString labTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));

    out.loaded = importDelimitedBytes(staged, r.stagingFile, stagingLayout(),
                                      ImportTarget(helper_table::labHosxpPexa, ImportMode::Replace), progress, c);
    // Every row written must have been loaded, no more and no fewer; a load that stopped at a bad line
    // is told to the user afterwards.
    if (out.loaded.complete() && out.loaded.stored != r.staged.rows)
        throw ImportError(loadedOtherRows.arg(r.staged.rows).arg(out.loaded.stored).toStdString());

    sql::exec(c, QStringLiteral("UPDATE lab_hosxp_pexa s SET s.lab_order_number = get_serialnumber('lab_order_number') "
                                "WHERE s.lab_order_number IS NULL AND EXISTS (SELECT 1 FROM lab_item_matching_pexa m "
                                "WHERE CAST(m.lab_item_vardola_hos_code AS CHAR) = s.lab_items_code)"));
    out.orderNumbers.clear();
    for (const Row& n : sql::select(
             c, QStringLiteral("SELECT DISTINCT c.n FROM ") + chosenRows + QStringLiteral("ORDER BY c.n"), {r.cid}))
        out.orderNumbers << n.value(QStringLiteral("n")).toInt();

    sql::exec(
        c,
        QStringLiteral("INSERT INTO lab_head (lab_order_number, doctor_code, vn, hn, order_date, report_date, "
                       "report_time, order_time, confirm_report, department, form_name, appointment, "
                       "confirm_charge_money, finance_lab_confirm, lab_perform_status_id, spclty, report_lock) "
                       "SELECT c.n, ?, ?, ?, ?, ?, ?, ?, 'Y', 'OPD', MIN(f.form_name), 'N', 'N', 'N', 2, ?, 'N' "
                       "FROM ") +
            chosenRows + QStringLiteral("INNER JOIN lab_hosxp_pexa s ON s.lab_order_number = c.n ") + mappingJoin +
            QStringLiteral("AND m.lab_item_code = c.code INNER JOIN lab_form f ON f.hos_guid = m.hos_guid_lab_form "
                           "GROUP BY c.n"),
        {visit.doctor, visit.vn, visit.hn, visit.vstdate, visit.vstdate, labTime, labTime, visit.spclty, r.cid});

    sql::exec(c,
              QStringLiteral("INSERT INTO lab_order (lab_order_number, lab_items_code, lab_order_result, confirm, "
                             "lab_items_name_ref, lab_items_normal_value_ref, specimen_code, order_type, "
                             "staff_lock_result) SELECT c.n, i.lab_items_code, s.lab_order_result, 'Y', "
                             "i.lab_items_name, i.lab_items_normal_value, i.specimen_code, 'A', 'N' FROM ") +
                  chosenRows +
                  QStringLiteral("INNER JOIN lab_items i ON i.lab_items_code = c.code "
                                 "INNER JOIN lab_hosxp_pexa s ON s.lab_order_number = c.n"),
              {r.cid});

    sql::exec(c,
              QStringLiteral("INSERT INTO lab_order_service (lab_order_service_id, lab_order_number, lab_order_type, "
                             "lab_code, lab_name, price, icode, vn, department) "
                             "SELECT get_serialnumber('lab_order_service_id'), c.n, 'ITEM', i.lab_items_code, "
                             "i.lab_items_name, i.service_price, i.icode, ?, 'OPD' FROM ") +
                  chosenRows + QStringLiteral("INNER JOIN lab_items i ON i.lab_items_code = c.code"),
              {visit.vn, r.cid});
    out.vn = visit.vn;
}
} // namespace

delimited::Layout stagingLayout() {
    delimited::Layout l;
    l.delimiter = u'|';
    l.firstDataLine = 2;
    l.escaped = true;
    l.fields = {{QStringLiteral("cid")},
                {QStringLiteral("vstdate"), delimited::FieldType::Date, QStringLiteral("yyyy-MM-dd")},
                {QStringLiteral("lab_items_code")},
                {QStringLiteral("lab_items_name")},
                {QStringLiteral("lab_order_result")}};
    return l;
}

std::optional<Staged> stage(const QString& path, const QList<QVariantList>& lines, QString* error) {
    const auto fileLock = staging::lock(path, error);
    if (!fileLock) return std::nullopt;
    return staging::writeChecked(path, stagingLayout(), lines, error);
}

std::optional<Screening> latestScreening(const QString& cid, const QString& connection) {
    const auto row =
        sql::lookUp(connection,
                    QStringLiteral("SELECT person.person_id, person.patient_hn, opdscreen.vstdate, ") + vitalDefaults +
                        QStringLiteral(" FROM opdscreen INNER JOIN person ON person.patient_hn = opdscreen.hn "
                                       "WHERE person.cid = ? ORDER BY opdscreen.vstdate DESC LIMIT 1"),
                    cid);
    if (!row) return std::nullopt;
    Screening s;
    s.person_id = row->value(QStringLiteral("person_id")).toLongLong();
    s.patient_hn = row->text(QStringLiteral("patient_hn"));
    for (const char* column : vitalSignColumns)
        s.signs.insert(QString::fromLatin1(column), row->value(QString::fromLatin1(column)));
    return s;
}

std::optional<Visit> findVisit(const QString& hn, const QString& date, const QString& connection) {
    const auto row =
        sql::first(connection,
                   QStringLiteral("SELECT opdscreen.vn, opdscreen.hn, opdscreen.vstdate, ovst.doctor, "
                                  "ovst.spclty FROM opdscreen INNER JOIN ovst ON ovst.vn = opdscreen.vn "
                                  "WHERE opdscreen.hn = ? AND opdscreen.hn <> '' AND opdscreen.hn IS NOT NULL "
                                  "AND opdscreen.vstdate = ? ORDER BY opdscreen.vn DESC LIMIT 1"),
                   {hn, date});
    if (!row) return std::nullopt;
    return Visit{row->text(QStringLiteral("vn")), row->text(QStringLiteral("hn")),
                 sql::dateValue(row->value(QStringLiteral("vstdate")).toDate()).toString(),
                 row->text(QStringLiteral("doctor")), row->value(QStringLiteral("spclty"))};
}

Imported importResults(const Request& r, const Screening& screening, const std::optional<Visit>& visit,
                       const ImportProgress& progress, const QString& connection) {
    Imported out;
    // The file is read once under its lock, and its bytes are loaded only when they are still those
    // written for this person: the file itself is never opened again.
    QString problem;
    auto fileLock = staging::lock(r.stagingFile, &problem);
    if (!fileLock) {
        out.problem = notImported + u'\n' + problem;
        return out;
    }
    const auto staged = staging::readBack(r.stagingFile, r.staged, stagingLayout(), &problem);
    fileLock.reset();
    if (!staged) {
        out.problem = stagingChanged + u'\n' + problem;
        return out;
    }

    // The visit, the load of the staging table and the lab rows succeed or fail together; a second
    // workstation's import waits at the staging table until this one is done.
    if (visit) {
        // A lost commit is looked up: the import is told done exactly when it was stored.
        runInTransaction(connection, [&] { importLabRows(r, *staged, *visit, progress, connection, out); });
    } else {
        VisitParams p;
        p.person_id = screening.person_id;
        p.hn = screening.patient_hn;
        p.vstdate = r.serviceDate;
        p.vsttime = r.moment.toString(QStringLiteral("HH:mm:ss"));
        p.stamp = r.moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        p.doctor = r.doctor;
        p.cc = QStringLiteral("ตรวจ LAB ประจำปี");
        p.signs.values = screening.signs;
        p.diagnosis = QStringLiteral("Z017");
        out.number = writeWithVisitNumber(
            r.moment,
            [&](const VisitNumber& number) {
                p.vn = number.vn_thai_;
                createVisit(p, VisitOptions::hospitalLabImport(), connection);
                // The visit just made, by its VN: another visit of the person that day, stored since the
                // screen looked, must not get the orders.
                Visit made{p.vn, p.hn, p.vstdate, p.doctor, QVariant()};
                const auto row = sql::first(connection, QStringLiteral("SELECT spclty FROM ovst WHERE vn = ?"), {p.vn});
                if (!row) throw DbError(QStringLiteral("The lab visit %1 cannot be found after it was made").arg(p.vn));
                made.spclty = row->value(QStringLiteral("spclty"));
                importLabRows(r, *staged, made, progress, connection, out);
            },
            connection);
        out.madeVisit = true;
    }
    out.done = true;
    return out;
}

} // namespace pexa::lab_import
