/*
 * Builds the SQL for screening coverage by village and turns the fetched rows into tables, chart
 * bars and CSV. No query runs here: a caller makes a Period, gets a Statement from breastFigures,
 * childFigures or toReach, runs it, and hands the rows to the matching table or bar function. The
 * figures and the to-reach list of a programme share one inner query, so they count the same
 * people. Rows are read by column name, so an alias in a statement and its reader must change
 * together.
 */
#include "screening/screening_coverage_sql.h"

#include "data/sql.h"
#include "kit/delimited_text.h"
#include "reports/report_format.h"
#include "screening/development_sql.h"
#include "screening/fiscal_year.h"

#include <QMap>
#include <stdexcept>

namespace pexa::coverage {

namespace {
QString day(const QDate& d) {
    return d.toString(Qt::ISODate);
}

QString thaiDay(const QDate& d) {
    return reports::formatDateTime(d, {}, QStringLiteral("d mmm bbbb"));
}

qlonglong number(const RowSet& rows, int row, const QString& column) {
    return rows.value(row, rows.columnIndex(column)).toLongLong();
}

QString text(const RowSet& rows, int row, const QString& column) {
    return rows.text(row, rows.columnIndex(column));
}

// The children the programme counts, once per key age whose window ends in the period (two
// parameters: its first and last day), with their first screening and first suspected delay inside
// the window.
QString childWindowsSql(const QString& extraColumns, const QString& extraWhere) {
    using namespace development;
    // The windows are worked out in the inner query so that the outer one can use w1 and w2 by
    // name, in the screening look-ups and in the filter. The key ages are joined without a
    // condition, which pairs each child with every key age; only pairs whose w2 falls in the
    // period stay. For a period ending 31 January, a window ending 2 February is left out. A
    // placeholder in extraWhere stands before the two period dates, so its value is bound first.
    return QStringLiteral(
               "SELECT w.*, %1 AS nn, %2 AS delay_date FROM ("
               "SELECT p.person_id, p.patient_hn, p.village_id, v.village_moo, v.village_name, a.age AS key_age, "
               "%3 AS w1, %4 AS w2%5 "
               "FROM person p INNER JOIN village v ON v.village_id = p.village_id INNER JOIN (%6) a "
               "WHERE %7%8) w WHERE w.w2 BETWEEN ? AND ?")
        .arg(firstScreeningSql(QStringLiteral("w.patient_hn"), QStringLiteral("w.w1"), QStringLiteral("w.w2")),
             firstDelaySql(QStringLiteral("w.patient_hn"), QStringLiteral("w.w1"), QStringLiteral("w.w2")),
             windowStartSql(QStringLiteral("p.birthdate"), QStringLiteral("a.age")),
             windowEndSql(QStringLiteral("p.birthdate"), QStringLiteral("a.age")), extraColumns, keyAgeRowsSql(),
             personFilterSql(), extraWhere);
}

// The target women as the breast project lists them, with whether each was screened either way in
// the period (four parameters: the period twice).
QString breastWomenSql(const QString& extraColumns, const QString& extraWhere) {
    // EXISTS gives 1 or 0 however many examinations a woman has, so sums over these columns do not
    // count repeat visits. The inner joins leave out a target woman without a village or house
    // row. There is no WHERE here, so extraWhere must bring its own, whereas in childWindowsSql it
    // continues one with AND. Placeholders bind in text order: those of extraColumns, the period
    // twice, then those of extraWhere.
    return QStringLiteral(
               "SELECT p.person_id, p.village_id, v.village_moo, v.village_name%1, "
               "EXISTS (SELECT 1 FROM person_bc_self_examination e WHERE e.person_id = t.person_id "
               " AND e.examination_date BETWEEN ? AND ?) AS project, "
               "EXISTS (SELECT 1 FROM ovst o INNER JOIN pp_special s ON s.vn = o.vn "
               " INNER JOIN pp_special_type pt ON pt.pp_special_type_id = s.pp_special_type_id "
               " WHERE o.hn = p.patient_hn AND o.vstdate BETWEEN ? AND ? AND upper(pt.pp_special_code) LIKE '%2') "
               "AS visit "
               "FROM person p INNER JOIN person_bc_target t ON t.person_id = p.person_id "
               "INNER JOIN village v ON v.village_id = p.village_id INNER JOIN house h ON h.house_id = p.house_id%3")
        .arg(extraColumns, breastVisitCodes, extraWhere);
}

// One pair of dates for the project EXISTS and one for the visit EXISTS of breastWomenSql.
QVariantList twice(const Period& period) {
    return {day(period.from), day(period.to), day(period.from), day(period.to)};
}

delimited::Layout csvLayout(const Table& table) {
    delimited::Layout l;
    l.delimiter = u',';
    l.qualifier = u'"';
    l.byteOrderMark = true;
    l.header = table.headers;
    for (const QString& caption : table.headers)
        l.fields << delimited::Field(caption);
    return l;
}

QList<QVariantList> csvRecords(const Table& table) {
    QList<QVariantList> records;
    records.reserve(table.rows.size());
    for (const QStringList& r : table.rows) {
        QVariantList record;
        for (const QString& text : r)
            record << text;
        records << record;
    }
    return records;
}
} // namespace

// The start year is read from October's own date, as a fiscal year begins in the calendar year
// before the one it is named for. Fiscal year 2567 with month 3 gives 1 October 2023 to 31 January
// 2024.
Period periodOf(int fiscalYearBE, int monthIndex) {
    const TargetMonthDates month = targetMonthDates(fiscalYearBE, monthIndex);
    const QDate october = targetMonthDates(fiscalYearBE, 0).lastDay;
    return {QDate(october.year(), 10, 1), month.lastDay};
}

// Shifts the calendar month by two and wraps at 12: October (10 + 2) gives 0, January 3, September
// 11. The date must be valid, as a null QDate has month 0 and would come out as 2.
int fiscalMonthIndexOf(const QDate& d) {
    return (d.month() + 2) % 12;
}

QString periodText(const Period& period) {
    return thaiDay(period.from) + QStringLiteral(" - ") + thaiDay(period.to);
}

Statement breastFigures(const Period& period) {
    // A woman with both a project result and a visit adds 1 to project, 1 to visit and only 1 to
    // either, so either can be less than project + visit.
    return {QStringLiteral("SELECT b.village_id, b.village_moo, b.village_name, COUNT(*) AS target, "
                           "SUM(b.project) AS project, SUM(b.visit) AS visit, SUM(b.project OR b.visit) AS either "
                           "FROM (%1) b GROUP BY b.village_id, b.village_moo, b.village_name ORDER BY b.village_id")
                .arg(breastWomenSql({}, {})),
            twice(period)};
}

Statement childFigures(const Period& period) {
    // Followed up as the child development screen lists follow-ups.
    const development::DaysSql followUp = development::followUpDaysSql(QStringLiteral("k.delay_date"));
    // Each IS NOT NULL test adds 1 or 0 to its sum. A child counts as followed only with a delay
    // and a visit in the follow-up days that has both a diagnosis row and a pp_special row;
    // several such visits still count once.
    return {
        QStringLiteral(
            "SELECT k.village_id, k.village_moo, k.village_name, k.key_age, COUNT(*) AS target, "
            "SUM(k.nn IS NOT NULL) AS screened, SUM(k.delay_date IS NOT NULL) AS delays, "
            "SUM(k.delay_date IS NOT NULL AND EXISTS (SELECT 1 FROM ovstdiag f WHERE f.hn = k.patient_hn "
            " AND f.vstdate BETWEEN %2 AND %3 AND EXISTS (SELECT 1 FROM pp_special s WHERE s.vn = f.vn))) AS followed "
            "FROM (%1) k GROUP BY k.village_id, k.village_moo, k.village_name, k.key_age "
            "ORDER BY k.village_id, k.key_age")
            .arg(childWindowsSql({}, {}), followUp.first, followUp.last),
        {day(period.from), day(period.to)}};
}

Statement toReach(Programme programme, const Period& period, qlonglong villageId) {
    if (programme == Programme::Breast) {
        // The values follow the placeholders: the end date for the age in the select list, the
        // period twice, then the village in the WHERE. Age is in full years on the period's last
        // day: a woman born 15 June 1980 is 43 on 31 January 2024.
        QVariantList params{day(period.to)};
        params << twice(period) << villageId;
        // Having neither flag is the exact opposite of either in breastFigures, so a village's
        // list is as long as its target less either.
        return {QStringLiteral("SELECT r.person_id, r.name, r.age, r.house, NULL AS last_day FROM (%1) r "
                               "WHERE NOT r.project AND NOT r.visit ORDER BY r.house, r.name")
                    .arg(breastWomenSql(QStringLiteral(", %1 AS name, TIMESTAMPDIFF(YEAR, p.birthdate, ?) AS age, "
                                                       "h.address AS house")
                                            .arg(sql::personNameSql(QStringLiteral("p"))),
                                        QStringLiteral(" WHERE p.village_id = ?"))),
                params};
    }
    // Here the village is bound first, because its condition sits in the inner query and the
    // period filter in the outer one. A child with two missed key ages gets two rows, each with
    // its own last day. The house comes from a subquery, so a child without a house row stays
    // listed.
    return {
        QStringLiteral("SELECT c.person_id, c.name, c.key_age AS age, c.house, c.w2 AS last_day FROM (%1) c "
                       "WHERE c.nn IS NULL ORDER BY c.house, c.name, c.key_age")
            .arg(childWindowsSql(
                QStringLiteral(", %1 AS name, (SELECT h.address FROM house h WHERE h.house_id = p.house_id) AS house")
                    .arg(sql::personNameSql(QStringLiteral("p"))),
                QStringLiteral(" AND p.village_id = ?"))),
        {villageId, day(period.from), day(period.to)}};
}

double sharePercent(qlonglong done, qlonglong target) {
    return target > 0 ? 100.0 * double(done) / double(target) : 0.0;
}

QString shareText(qlonglong done, qlonglong target) {
    // Keeps a village without a target ("-") apart from one where nobody was screened ("0.0").
    if (target <= 0) return QStringLiteral("-");
    return QString::number(sharePercent(done, target), 'f', 1);
}

Table breastTable(const RowSet& f) {
    Table t;
    t.headers = {QStringLiteral("หมู่ที่"),        QStringLiteral("หมู่บ้าน"),     QStringLiteral("สตรีเป้าหมาย"),
                 QStringLiteral("มีผลโครงการ"), QStringLiteral("ตรวจเต้านม"), QStringLiteral("คัดกรองแล้ว (ไม่นับซ้ำ)"),
                 QStringLiteral("ร้อยละ")};
    qlonglong target = 0, project = 0, visit = 0, either = 0;
    for (int r = 0; r < f.size(); ++r) {
        const qlonglong tg = number(f, r, QStringLiteral("target"));
        const qlonglong pr = number(f, r, QStringLiteral("project"));
        const qlonglong vi = number(f, r, QStringLiteral("visit"));
        const qlonglong ei = number(f, r, QStringLiteral("either"));
        t.rows << QStringList{text(f, r, QStringLiteral("village_moo")),
                              text(f, r, QStringLiteral("village_name")),
                              QString::number(tg),
                              QString::number(pr),
                              QString::number(vi),
                              QString::number(ei),
                              shareText(ei, tg)};
        target += tg;
        project += pr;
        visit += vi;
        either += ei;
    }
    // The total share comes from the summed counts, not from the mean of the village shares: 1 of
    // 2 and 30 of 40 give 31 of 42, 73.8, where the mean would be 62.5. Without figures this row
    // still appears, with zeros and "-".
    t.rows << QStringList{QStringLiteral("รวม"),    QString(),
                          QString::number(target),  QString::number(project),
                          QString::number(visit),   QString::number(either),
                          shareText(either, target)};
    return t;
}

Table childTable(const RowSet& f) {
    Table t;
    t.headers = {QStringLiteral("หมู่ที่"),           QStringLiteral("หมู่บ้าน"),         QStringLiteral("อายุ (เดือน)"),
                 QStringLiteral("เด็กครบช่วงตรวจ"), QStringLiteral("ตรวจในช่วง"),     QStringLiteral("ร้อยละ"),
                 QStringLiteral("สงสัยล่าช้า"),      QStringLiteral("ติดตามใน 1 เดือน")};
    struct Sum {
        qlonglong target = 0, screened = 0, delays = 0, followed = 0;
    };
    // QMap keeps its keys sorted, so the totals per age run from the youngest key age up.
    QMap<int, Sum> byAge;
    Sum all;
    auto row = [](const QString& moo, const QString& name, const QString& age, const Sum& s) {
        return QStringList{moo,
                           name,
                           age,
                           QString::number(s.target),
                           QString::number(s.screened),
                           shareText(s.screened, s.target),
                           QString::number(s.delays),
                           QString::number(s.followed)};
    };
    for (int r = 0; r < f.size(); ++r) {
        const Sum s{number(f, r, QStringLiteral("target")), number(f, r, QStringLiteral("screened")),
                    number(f, r, QStringLiteral("delays")), number(f, r, QStringLiteral("followed"))};
        const int age = int(number(f, r, QStringLiteral("key_age")));
        t.rows << row(text(f, r, QStringLiteral("village_moo")), text(f, r, QStringLiteral("village_name")),
                      QString::number(age), s);
        // byAge[age] adds a zeroed Sum the first time an age is met.
        for (Sum* to : {&byAge[age], &all}) {
            to->target += s.target;
            to->screened += s.screened;
            to->delays += s.delays;
            to->followed += s.followed;
        }
    }
    for (auto i = byAge.cbegin(); i != byAge.cend(); ++i)
        t.rows << row(QStringLiteral("รวม"), QString(), QString::number(i.key()), i.value());
    // A child counts once for each key age due, so this is a total of windows, not of children.
    t.rows << row(QStringLiteral("รวม"), QString(), QStringLiteral("ทุกช่วงอายุ"), all);
    return t;
}

Table toReachTable(Programme programme, const RowSet& people) {
    Table t;
    const bool child = programme == Programme::Child;
    t.headers = {QStringLiteral("ลำดับ"), QStringLiteral("ชื่อ - นามสกุล"),
                 child ? QStringLiteral("อายุ (เดือน)") : QStringLiteral("อายุ (ปี)"), QStringLiteral("บ้านเลขที่")};
    // The caption and its cell depend on the same flag, so headers and rows stay equally long:
    // five for children, four for women.
    if (child) t.headers << QStringLiteral("ตรวจได้ถึงวันที่");
    for (int r = 0; r < people.size(); ++r) {
        QStringList line{QString::number(r + 1), text(people, r, QStringLiteral("name")),
                         text(people, r, QStringLiteral("age")), text(people, r, QStringLiteral("house"))};
        if (child) line << thaiDay(people.value(r, people.columnIndex(QStringLiteral("last_day"))).toDate());
        t.rows << line;
    }
    return t;
}

QList<Bar> breastBars(const RowSet& f) {
    QList<Bar> bars;
    for (int r = 0; r < f.size(); ++r) {
        const qlonglong target = number(f, r, QStringLiteral("target"));
        bars << Bar{QStringLiteral("ม.") + text(f, r, QStringLiteral("village_moo")) + u' ' +
                        text(f, r, QStringLiteral("village_name")),
                    sharePercent(number(f, r, QStringLiteral("either")), target), target};
    }
    return bars;
}

QList<Bar> childBars(const RowSet& f) {
    // All key ages of a village together, villages in the order the figures come.
    QList<Bar> bars;
    // Runs beside bars, one entry per bar, because Bar has no field for the screened count that
    // percent needs.
    QList<qlonglong> screened;
    QString last;
    for (int r = 0; r < f.size(); ++r) {
        const QString id = text(f, r, QStringLiteral("village_id"));
        // A new bar starts when the village changes, which relies on childFigures ordering by
        // village_id; scattered rows would give a village several bars. The isEmpty test makes the
        // first row open a bar even if its id is empty, as last is at the start.
        if (bars.isEmpty() || id != last) {
            bars << Bar{QStringLiteral("ม.") + text(f, r, QStringLiteral("village_moo")) + u' ' +
                            text(f, r, QStringLiteral("village_name")),
                        0, 0};
            screened << 0;
            last = id;
        }
        bars.last().target += number(f, r, QStringLiteral("target"));
        screened.last() += number(f, r, QStringLiteral("screened"));
    }
    // Shares wait until every key age is added: 1 of 4 and 2 of 2 make 3 of 6, so 50.
    for (int i = 0; i < bars.size(); ++i)
        bars[i].percent = sharePercent(screened[i], bars[i].target);
    return bars;
}

QByteArray csvBytes(const Table& table) {
    QByteArray bytes;
    // A qualified file holds any text.
    delimited::fileBytes(csvLayout(table), csvRecords(table), &bytes);
    return bytes;
}

bool writeCsv(const QString& path, const Table& table, QString* error) {
    // The file the user chose to replace stays when the new one cannot be written.
    return delimited::writeFile(path, csvLayout(table), csvRecords(table), error, delimited::OnFailure::KeepOlderFile);
}

} // namespace pexa::coverage
