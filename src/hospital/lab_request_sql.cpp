/*
 * Builds the SQL fragments that join people to their addresses and turn registration flags into
 * display text, and stores registrations in lab_ncd_corvelin. The fragments use the full table
 * names, so a SELECT with them must not alias those tables and needs personAddressJoins for the
 * address column. saveRegistration calls nextNumberInDate inside its transaction to settle the
 * day's number before it writes the row.
 */
#include "hospital/lab_request_sql.h"

#include "reports/lab_request.h"

#include <QSqlRecord>
#include <algorithm>

namespace pexa::lab_request {

QString personNameColumn() {
    return sql::personNameSql(QStringLiteral("person")) + QStringLiteral(" AS ") +
           sql::quoteIdentifier(reports::labPersonName);
}

QString addressColumn() {
    // A missing part leaves a gap rather than emptying the whole address.
    return QStringLiteral("concat(ifnull(patient.addrpart, ''), ' หมู่ ', ifnull(patient.moopart, ''), ' ', "
                          "ifnull(thaiaddress.full_name, '')) AS addr");
}

QString clinicColumn() {
    // IF takes its empty branch for a NULL flag too, so the concat never turns NULL. DM and gout
    // together give "DM, Gout ".
    return QStringLiteral("concat(IF(lab_ncd_corvelin.DM = 'true', 'DM, ', ''), "
                          "IF(lab_ncd_corvelin.HT = 'true', 'HT, ', ''), "
                          "IF(lab_ncd_corvelin.lopid = 'true', 'ไขมัน, ', ''), "
                          "IF(lab_ncd_corvelin.gout = 'true', 'Gout ', '')) AS clinic_ncd");
}

QString otherClinicColumn(bool withElyte) {
    if (!withElyte) return QStringLiteral("ifnull(lab_ncd_corvelin.other, '') AS other_clinic");
    return QStringLiteral("concat(ifnull(lab_ncd_corvelin.other, ''), "
                          "IF(lab_ncd_corvelin.elyte = 'true', ' ,Elyte', '')) AS other_clinic");
}

QString personAddressJoins() {
    // The address is matched on all three codes, as a sub-district code alone repeats across
    // districts. The space at the end lets callers append their next JOIN or WHERE directly.
    return QStringLiteral("INNER JOIN patient ON patient.hn = person.patient_hn "
                          "INNER JOIN thaiaddress ON thaiaddress.chwpart = patient.chwpart "
                          "AND thaiaddress.amppart = patient.amppart AND thaiaddress.tmbpart = patient.tmbpart ");
}

QString flagText(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

bool isFlagOn(const QVariant& stored) {
    // NULL reads as empty text and so as off. Case and outer spaces do not matter: " True " is on.
    return stored.toString().trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QVariantMap toReportRow(const Row& row) {
    QVariantMap map;
    const QSqlRecord& rec = row.record();
    // Two columns of one name would leave only the later value in the map, so a SELECT meant for a
    // report needs distinct aliases.
    for (int i = 0; i < rec.count(); ++i)
        map.insert(rec.fieldName(i), rec.value(i));
    return map;
}

QList<QVariantMap> toReportRows(const QList<Row>& rows) {
    QList<QVariantMap> maps;
    maps.reserve(rows.size());
    for (const Row& r : rows)
        maps.append(toReportRow(r));
    return maps;
}

int nextNumberInDate(const QDate& date, const QString& orderNumber, bool lockDay) {
    // <=> is the NULL-safe comparison: for a new registration the bound NULL equals no stored
    // order number, so all rows of the day count, while = would match none. With 1, 2 and 3 stored
    // and the order holding 3 passed in, the top is 2 and the answer is 3 again.
    QString statement = QStringLiteral("SELECT max(number_in_date) AS top_ FROM lab_ncd_corvelin "
                                       "WHERE vstdate = ? AND NOT (order_number <=> ?)");
    if (lockDay) statement += QStringLiteral(" FOR UPDATE");
    const auto r = sql::first(conn::healthCentre, statement, {sql::dateValue(date), sql::nullIfEmpty(orderNumber)});
    // max over no rows still returns one row, holding NULL, and that marks the first registration
    // of a day.
    if (!r || r->isNull(QStringLiteral("top_"))) return 1;
    return r->value(QStringLiteral("top_")).toInt() + 1;
}

Saved saveRegistration(const Registration& r) {
    const QString& c = conn::healthCentre;
    // These eight values fill the first eight marks of both statements below, so their order must
    // follow both column lists. Further parameters are appended after them.
    const Params values = {sql::dateValue(r.vstdate),
                           flagText(r.dm),
                           flagText(r.ht),
                           flagText(r.lopid),
                           flagText(r.gout),
                           flagText(r.elyte),
                           sql::nullIfEmpty(r.other),
                           r.fbs};
    Saved saved;
    // Two workstations registering the first person of a day can deadlock on the day's numbers: the
    // server gives one of them up, and that one is written again once.
    runInTransaction(c, [&] {
        // Both fields start from r inside the block, so a second run does not build on what the
        // first one left.
        saved.orderNumber = r.orderNumber;
        saved.numberInDate = r.numberInDate;
        // The day's rows are locked here and stay so until the commit, which covers the write
        // below. With 5 the highest of the others, a chosen 4 becomes 6 and a chosen 9 stays 9.
        if (r.numberChosen)
            saved.numberInDate = std::max(r.numberInDate, nextNumberInDate(r.vstdate, r.orderNumber, true));
        if (r.orderNumber.isEmpty()) {
            const QSqlQuery insert =
                sql::run(c,
                         QStringLiteral("INSERT INTO lab_ncd_corvelin (vstdate, DM, HT, lopid, gout, elyte, other, "
                                        "fbs, number_in_date, person_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                         values + Params{saved.numberInDate, r.personId});
            saved.orderNumber = insert.lastInsertId().toString();
            return;
        }
        QString statement = QStringLiteral("UPDATE lab_ncd_corvelin SET vstdate = ?, DM = ?, HT = ?, lopid = ?, "
                                           "gout = ?, elyte = ?, other = ?, fbs = ?");
        Params params = values;
        // Without a newly chosen number the column is left out, so the stored number stays. The
        // order number must be appended last, as its mark is in the WHERE.
        if (r.numberChosen) {
            statement += QStringLiteral(", number_in_date = ?");
            params << saved.numberInDate;
        }
        statement += QStringLiteral(" WHERE order_number = ?");
        params << r.orderNumber;
        sql::exec(c, statement, params);
    });
    return saved;
}

} // namespace pexa::lab_request
