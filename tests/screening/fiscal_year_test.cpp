/*
 * Pins down the fiscal year calendar: which Buddhist Era year a date belongs to, and the last day
 * of each of its twelve months, indexed from 0 for October to 11 for September.
 */
#include "screening/fiscal_year.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace pexa;

// The Buddhist Era year is the Gregorian year plus 543, and from October one more: 1 October 2023
// gives 2023 + 543 + 1 = 2567.
TEST(FiscalYear, OctoberStartsTheNextBuddhistEraYear) {
    EXPECT_EQ(fiscalYearOf(QDate(2023, 9, 30)), 2566);
    EXPECT_EQ(fiscalYearOf(QDate(2023, 10, 1)), 2567);
    EXPECT_EQ(fiscalYearOf(QDate(2024, 9, 30)), 2567);
    EXPECT_EQ(fiscalYearOf(QDate(2024, 12, 31)), 2568);
}

TEST(FiscalYear, TargetMonthsEndOnTheLastDayOfEachMonthOctoberFirst) {
    // Fiscal year 2567, as the screen has always listed it (2024 is a leap year).
    const QDate year2567[] = {{2023, 10, 31}, {2023, 11, 30}, {2023, 12, 31}, {2024, 1, 31},
                              {2024, 2, 29},  {2024, 3, 31},  {2024, 4, 30},  {2024, 5, 31},
                              {2024, 6, 30},  {2024, 7, 31},  {2024, 8, 31},  {2024, 9, 30}};
    // 2568 runs a year later; February 2025 has 28 days.
    const QDate year2568[] = {{2024, 10, 31}, {2024, 11, 30}, {2024, 12, 31}, {2025, 1, 31},
                              {2025, 2, 28},  {2025, 3, 31},  {2025, 4, 30},  {2025, 5, 31},
                              {2025, 6, 30},  {2025, 7, 31},  {2025, 8, 31},  {2025, 9, 30}};
    for (int m = 0; m < 12; ++m) {
        SCOPED_TRACE(m);
        const TargetMonthDates a = targetMonthDates(2567, m);
        const TargetMonthDates b = targetMonthDates(2568, m);
        EXPECT_EQ(a.lastDay, year2567[m]);
        EXPECT_EQ(b.lastDay, year2568[m]);
        EXPECT_EQ(a.previousMonthEnd.isValid(), m == 0) << "only October looks back";
    }
    // October alone also carries the end of the September before; for the other months
    // previousMonthEnd is an invalid date.
    EXPECT_EQ(targetMonthDates(2567, 0).previousMonthEnd, QDate(2023, 9, 30));
    EXPECT_EQ(targetMonthDates(2568, 0).previousMonthEnd, QDate(2024, 9, 30));
    EXPECT_THROW(targetMonthDates(2567, 12), std::out_of_range);
    EXPECT_THROW(targetMonthDates(2567, -1), std::out_of_range);
}
