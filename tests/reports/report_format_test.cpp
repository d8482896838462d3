/*
 * Checks how a report cell's value and display format become text: Thai month names, Buddhist-era
 * years, date and time patterns, numbers and plain values. The first test pins the month names to
 * literal lists, and the pattern table then builds its August texts from thaiMonthName(8). The two
 * table tests pass their rows through formatValue, with a trace that names the failing row. The
 * tests share no state and need no database.
 */
#include "reports/report_format.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace pexa::reports;

TEST(ReportFormat, ThaiMonthNamesForAllTwelveMonths) {
    const QStringList names = {"มกราคม", "กุมภาพันธ์", "มีนาคม", "เมษายน", "พฤษภาคม", "มิถุนายน",
                               "กรกฎาคม", "สิงหาคม", "กันยายน", "ตุลาคม", "พฤศจิกายน", "ธันวาคม"};
    const QStringList abbreviations = {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.",
                                       "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.", "พ.ย.", "ธ.ค."};
    // The lists count from 0 and months from 1, so month 8 is compared with names[7] and
    // abbreviations[7].
    for (int month = 1; month <= 12; ++month) {
        const QDate date(2024, month, 1);
        SCOPED_TRACE(month);
        EXPECT_EQ(thaiMonthName(month), names[month - 1]);
        EXPECT_EQ(formatValue(date, DisplayFormat::dateTime(QStringLiteral("mmmm"))), names[month - 1]);
        EXPECT_EQ(formatValue(date, DisplayFormat::dateTime(QStringLiteral("mmm"))), abbreviations[month - 1]);
    }
    // A month outside 1 to 12 gives an empty string, not a neighbour's name.
    EXPECT_TRUE(thaiMonthName(0).isEmpty());
    EXPECT_TRUE(thaiMonthName(13).isEmpty());
}

TEST(ReportFormat, BuddhistEraYear) {
    // The two eras lie 543 years apart: 2024 + 543 = 2567, of which bb keeps the last two digits,
    // 67.
    EXPECT_EQ(buddhistEraYear(2024), 2567);
    EXPECT_EQ(formatValue(QDate(2024, 8, 15), DisplayFormat::dateTime(QStringLiteral("bbbb"))), "2567");
    EXPECT_EQ(formatValue(QDate(2024, 8, 15), DisplayFormat::dateTime(QStringLiteral("bb"))), "67");
    // The last days of a Christian year stay in the same Buddhist-era year count.
    EXPECT_EQ(formatValue(QDate(1999, 12, 31), DisplayFormat::dateTime(QStringLiteral("bbbb"))), "2542");
}

TEST(ReportFormat, DateAndTimePatterns) {
    const QString august = thaiMonthName(8);
    struct Case {
        QVariant value;
        QString pattern;
        QString expected;
    };
    // The letter m depends on its neighbours: it is the month in dd/mm/yyyy but the minutes in
    // hh:mm, while nn means minutes by itself. A single d, m or h drops the leading zero. A
    // missing or zero date gives an empty cell, but text that cannot be read as a date passes
    // through unchanged.
    const Case cases[] = {
        {QDate(2024, 8, 15), "dd mmmm", "15 " + august},
        {QDate(2024, 8, 5), "dd mmmm", "05 " + august},
        {QDate(2024, 8, 5), "d/m/bbbb", "5/8/2567"},
        {QDate(2024, 8, 5), "dd/mm/yyyy", "05/08/2024"},
        {QDate(2024, 8, 5), "DD/MM/YY", "05/08/24"},
        {QString("2024-08-15"), "d mmmm bbbb", "15 " + august + " 2567"}, // a date as text
        {QString("13:30:00"), "h:nn", "13:30"},                           // TIME columns come back as text
        {QString("09:05:00"), "h:nn", "9:05"},
        {QTime(9, 5, 7), "hh:nn:ss", "09:05:07"},
        {QTime(9, 5), "hh:mm", "09:05"}, // m right after an hour means minutes
        {QDateTime(QDate(2024, 8, 15), QTime(13, 30)), "d/m/bbbb h:nn", "15/8/2567 13:30"},
        {QString("2024-08-15 13:30:00"), "'at' h:nn", "at 13:30"},
        {QDate(), "dd mmmm", ""}, // '0000-00-00' from the driver
        {QString("0000-00-00"), "dd mmmm", ""},
        {QVariant(), "dd mmmm", ""},
        {QTime(13, 30), "dd mmmm", ""}, // no date, no half a date
        {QString("not a date"), "dd mmmm", "not a date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString() + " on " + c.value.toString().toStdString());
        EXPECT_EQ(formatValue(c.value, DisplayFormat::dateTime(c.pattern)), c.expected);
    }
}

TEST(ReportFormat, NumbersAndPlainValues) {
    struct Case {
        QVariant value;
        DisplayFormat format;
        QString expected;
    };
    // A value that rounds to zero loses its minus sign, so -0.001 with two decimals is 0.00. In
    // 0.0# the second decimal is optional: 2.5 stays 2.5 and 2.567 becomes 2.57. Numeric text is
    // formatted like a number, 120 giving 120.0, and other text is kept.
    const Case cases[] = {
        {1234.5, DisplayFormat::number(QStringLiteral("#,##0.00")), "1,234.50"},
        {-1234567.891, DisplayFormat::number(2, true), "-1,234,567.89"},
        {3.14159, DisplayFormat::number(2), "3.14"},
        {2.5, DisplayFormat::number(QStringLiteral("0.0#")), "2.5"},
        {2.567, DisplayFormat::number(QStringLiteral("0.0#")), "2.57"},
        {-0.001, DisplayFormat::number(2), "0.00"},
        {QString("120"), DisplayFormat::number(1), "120.0"},
        {7, DisplayFormat::number(0), "7"},
        {QString("n/a"), DisplayFormat::number(2), "n/a"},
        {QDate(2024, 8, 15), DisplayFormat::plain(), "2024-08-15"},
        {QTime(13, 30), DisplayFormat::plain(), "13:30:00"},
        {2567, DisplayFormat::plain(), "2567"},
        {12.5, DisplayFormat::plain(), "12.5"},
        {QString("HN0001"), DisplayFormat::plain(), "HN0001"},
        {QVariant(), DisplayFormat::plain(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString() + " / " + c.format.pattern.toStdString());
        EXPECT_EQ(formatValue(c.value, c.format), c.expected);
    }
}
