#pragma once

#include <QDate>

namespace pexa {

// The fiscal year, in the Buddhist era, that a day belongs to: October starts the next one.
int fiscalYearOf(const QDate& day);

// The reference dates of one target month of a fiscal year (Buddhist era). Months are counted as
// the year runs, 0 for October to 11 for September. The children's ages are taken at the last day
// of the month; October also looks back to the last day of the September before, so that children
// who reached a key age just before the year began are not missed.
struct TargetMonthDates {
    QDate lastDay;
    QDate previousMonthEnd; // October only; invalid for the other months
};

// Throws std::out_of_range for a month outside 0 to 11.
TargetMonthDates targetMonthDates(int fiscalYearBE, int monthIndex);

} // namespace pexa
