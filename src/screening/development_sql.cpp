/*
 * Builds pieces of MySQL text for screening queries and runs none of them. The arguments are
 * themselves SQL expressions, such as a column or another piece, and are pasted in as they stand,
 * with no quoting or escaping. Small pieces feed larger ones: the key ages and the window bounds
 * make up the key-age test, and the two delay queries wrap one shared SELECT.
 */
#include "screening/development_sql.h"

namespace pexa::development {

QString keyAgeRowsSql() {
    return QStringLiteral("SELECT 9 AS age UNION ALL SELECT 18 UNION ALL SELECT 30 UNION ALL SELECT 42 "
                          "UNION ALL SELECT 60");
}

QString normalCodesSql() {
    return QStringLiteral("('1B200', '1B210', '1B220', '1B230', '1B240', '1B260')");
}

// ifnull keeps a person whose death column is NULL: NULL <> 'y' is not true and would drop the
// row.
QString personFilterSql() {
    return QStringLiteral("p.village_id <> 1 AND p.house_regist_type_id IN (1, 3) "
                          "AND ifnull(p.death, '') <> 'y' AND p.person_discharge_id = 9");
}

QString windowStartSql(const QString& birthdate, const QString& ageMonths) {
    return QStringLiteral("DATE_ADD(%1, INTERVAL %2 MONTH)").arg(birthdate, ageMonths);
}

// Counts from the birthdate, not from the window's start, so a clamped start does not shorten the
// window: born 2023-05-31, age 9 gives 2024-02-29 to 2024-03-31, not to 2024-03-29.
QString windowEndSql(const QString& birthdate, const QString& ageMonths) {
    return QStringLiteral("DATE_ADD(%1, INTERVAL (%2 + 1) MONTH)").arg(birthdate, ageMonths);
}

QString windowOverlapsSql(const QString& windowStart, const QString& windowEnd, const QString& from,
                          const QString& to) {
    // `from` comes first in the text, for a caller that binds parameters in order.
    return QStringLiteral("(%2 >= %3 AND %1 <= %4)").arg(windowStart, windowEnd, from, to);
}

QString inKeyAgeWindowSql(const QString& birthdate, const QString& day) {
    return QStringLiteral("EXISTS (SELECT 1 FROM (%1) ka WHERE %2 BETWEEN %3 AND %4)")
        .arg(keyAgeRowsSql(), day, windowStartSql(birthdate, QStringLiteral("ka.age")),
             windowEndSql(birthdate, QStringLiteral("ka.age")));
}

DaysSql followUpDaysSql(const QString& screened) {
    return {QStringLiteral("DATE_ADD(%1, INTERVAL 1 DAY)").arg(screened),
            QStringLiteral("DATE_ADD(%1, INTERVAL 1 MONTH)").arg(screened)};
}

QString firstScreeningSql(const QString& hn, const QString& from, const QString& to) {
    // MIN gives one value even when nothing matches. QString::arg leaves %Y, %m and %d alone,
    // because its place markers need digits.
    return QStringLiteral("(SELECT DATE_FORMAT(MIN(d.vstdate), '%Y-%m-%d') FROM ovstdiag d WHERE d.hn = %1 "
                          "AND d.vstdate BETWEEN %2 AND %3 AND EXISTS (SELECT 1 FROM pp_special s WHERE s.vn = d.vn))")
        .arg(hn, from, to);
}

namespace {
// The child's screenings inside the window that recorded a code outside the normal ones.
QString delayedScreeningsSql(const QString& what, const QString& hn, const QString& from, const QString& to) {
    // A NULL code does not count as a delay, since NULL NOT IN (...) is not true.
    return QStringLiteral("SELECT %1 FROM opdscreen o INNER JOIN pp_special s ON s.vn = o.vn "
                          "INNER JOIN pp_special_type t ON t.pp_special_type_id = s.pp_special_type_id "
                          "WHERE o.hn = %2 AND o.vstdate BETWEEN %3 AND %4 AND upper(t.pp_special_code) NOT IN %5")
        .arg(what, hn, from, to, normalCodesSql());
}
} // namespace

QString delayInWindowSql(const QString& hn, const QString& from, const QString& to) {
    return QStringLiteral("EXISTS (%1)").arg(delayedScreeningsSql(QStringLiteral("1"), hn, from, to));
}

QString firstDelaySql(const QString& hn, const QString& from, const QString& to) {
    return QStringLiteral("(%1)").arg(delayedScreeningsSql(QStringLiteral("MIN(o.vstdate)"), hn, from, to));
}

} // namespace pexa::development
