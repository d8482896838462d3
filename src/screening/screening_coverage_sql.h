#pragma once

#include "data/rows.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace pexa::coverage {

// The period of the overview: from 1 October that starts a fiscal year (Buddhist era) to the end of
// one of its months, counted as the year runs (0 for October to 11 for September).
struct Period {
    QDate from;
    QDate to;
};
// Throws std::out_of_range for a month outside 0 to 11.
Period periodOf(int fiscalYearBE, int monthIndex);
// The month of a day counted as the fiscal year runs: 0 for October.
int fiscalMonthIndexOf(const QDate& day);
// "1 ต.ค. 2566 - 31 ม.ค. 2567": the period as the screen and the printed list show it.
QString periodText(const Period& period);

// A statement with its parameters in order.
struct Statement {
    QString text;
    QVariantList params;
};

// The PP special codes of a breast examination (1B0030 a normal result, 1B0031 to 1B0039 the
// others), matched in upper case.
inline const QString breastVisitCodes = QStringLiteral("1B003%");

// Breast cancer screening per village: village_id, village_moo, village_name, target (the women of
// person_bc_target), project (with a result of the screening project in the period), visit (with a
// breast examination visit in the period), either (one of the two, each woman once).
Statement breastFigures(const Period& period);
// Child development screening per village and key age: village_id, village_moo, village_name,
// key_age, target (children whose window of that age ends in the period), screened (screened inside
// that window), delays (a suspected delay recorded in the window) and followed (of those, seen again
// with a screening visit in the follow-up days of the first delayed screening, development_sql.h).
Statement childFigures(const Period& period);

enum class Programme { Breast, Child };
// The target people of one village not yet screened in the period: person_id, name, age (years for
// a woman, the key age in months for a child), house (house number), last_day (the window's last
// date of a child; NULL for a woman). Ordered by house number and name.
Statement toReach(Programme programme, const Period& period, qlonglong villageId);

// A table as the screen shows it and the CSV holds it: captions and rows of texts, the total last.
struct Table {
    QStringList headers;
    QList<QStringList> rows;
};
// "85.7": the share in per cent with one decimal; "-" when there is no target.
QString shareText(qlonglong done, qlonglong target);
double sharePercent(qlonglong done, qlonglong target);
Table breastTable(const RowSet& figures);
// Rows per village and key age, then a total per key age and one for all ages.
Table childTable(const RowSet& figures);
Table toReachTable(Programme programme, const RowSet& people);

// One bar of a chart: the village and its share (per cent) of the target screened, all ages
// together for the children.
struct Bar {
    QString label;
    double percent = 0;
    qlonglong target = 0;
};
QList<Bar> breastBars(const RowSet& figures);
QList<Bar> childBars(const RowSet& figures);

// The table as CSV that Excel opens with its Thai intact: UTF-8 with a byte-order mark, fields
// quoted when they must be, lines ended by CR LF.
QByteArray csvBytes(const Table& table);
// Writes those bytes to a file; false with the reason in *error, leaving a file that was there.
bool writeCsv(const QString& path, const Table& table, QString* error = nullptr);

} // namespace pexa::coverage
