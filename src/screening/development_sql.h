#pragma once

#include <QString>

namespace pexa::development {

// The pieces of SQL that decide who child development screening counts and when, shared by the
// screening screen and the coverage overview so both count the same children the same way.

// The key ages in months, as an SQL list "(9, 18, 30, 42, 60)".
QString keyAgesSql();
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
// The date ("yyyy-mm-dd") of the child's first screening visit inside a window: the earliest
// diagnosis row of the child on a visit with at least one PP special row; NULL when none.
QString firstScreeningSql(const QString& hn, const QString& from, const QString& to);
// Whether a PP special code outside the normal ones was recorded on a screening of the child inside
// the window (1 or 0).
QString delayInWindowSql(const QString& hn, const QString& from, const QString& to);
// The date of the first such screening inside the window; NULL when none.
QString firstDelaySql(const QString& hn, const QString& from, const QString& to);

} // namespace pexa::development
