/*
 * Calendar arithmetic without state of its own: days become Buddhist-era fiscal years, and fiscal
 * months become month-end dates.
 */
#include "screening/fiscal_year.h"

#include <stdexcept>

namespace pexa {

namespace {
constexpr int buddhistEraOffset = 543;

QDate monthEnd(int year, int month) {
    const QDate first(year, month, 1);
    return QDate(year, month, first.daysInMonth());
}
} // namespace

// 30 September 2023 gives 2023 + 543 = 2566; the next day gives 2567.
int fiscalYearOf(const QDate& day) {
    return day.year() + (day.month() >= 10 ? 1 : 0) + buddhistEraOffset;
}

TargetMonthDates targetMonthDates(int fiscalYearBE, int monthIndex) {
    if (monthIndex < 0 || monthIndex > 11) throw std::out_of_range("target month outside October to September");
    // Fiscal year 2567 runs from October 2023 to September 2024.
    const int startYear = fiscalYearBE - buddhistEraOffset - 1;
    // Index 0 gives 10, index 3 wraps to 1 and index 11 gives 9.
    const int month = (9 + monthIndex) % 12 + 1;
    const int year = month >= 10 ? startYear : startYear + 1;
    TargetMonthDates d;
    d.lastDay = monthEnd(year, month);
    if (monthIndex == 0) d.previousMonthEnd = monthEnd(startYear, 9);
    return d;
}

} // namespace pexa
