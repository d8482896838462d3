#pragma once

#include <QString>

namespace pexa::development {

// The pieces of SQL that decide who child development screening counts and when, shared by the
// screening screen and the coverage overview so both count the same children the same way.

// The key ages as rows of one column `age`, to join children with.
QString keyAgeRowsSql();
// The development results that count as normal, upper case, as an SQL list; any other code recorded
// at a screening is a suspected delay. Compare with upper(code): the sites' tables write them either way.
QString normalCodesSql();
// The children the programme counts (alias p for person): resident in the area, alive, not moved away.
QString personFilterSql();
// The screening window of a key age: from the birthday of that age to one month on, both included
// (adding months clamps to the last day of a shorter month).
QString windowStartSql(const QString& birthdate, const QString& ageMonths);
QString windowEndSql(const QString& birthdate, const QString& ageMonths);
// Whether a child's key-age window (its first and last day) shares a day with the days from `from`
// to `to`. A child is due in every month its window touches: one born on the 31st may never be a
// whole number of months old at a month's end.
QString windowOverlapsSql(const QString& windowStart, const QString& windowEnd, const QString& from, const QString& to);
// Whether `day` lies in one of the key-age windows of a child born on `birthdate`.
QString inKeyAgeWindowSql(const QString& birthdate, const QString& day);

// Two date expressions: the first and the last day of a range, both included.
struct DaysSql {
    QString first;
    QString last;
};
// The follow-up of a screening on `screened`: the days from the next one to one month on (clamped
// like the windows). The screen's follow-up list and the overview's follow-up count both take it.
DaysSql followUpDaysSql(const QString& screened);
// The date ("yyyy-mm-dd") of the child's first screening visit inside a window: the earliest
// diagnosis row of the child on a visit with at least one PP special row; NULL when none.
QString firstScreeningSql(const QString& hn, const QString& from, const QString& to);
// Whether a PP special code outside the normal ones was recorded on a screening of the child inside
// the window (1 or 0).
QString delayInWindowSql(const QString& hn, const QString& from, const QString& to);
// The date of the first such screening inside the window; NULL when none.
QString firstDelaySql(const QString& hn, const QString& from, const QString& to);

} // namespace pexa::development
