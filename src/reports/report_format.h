#pragma once

// Display formats of data fields, in the pattern language the printed layouts are written in.
//
// Date and time patterns (letters match in either case):
//   d dd        day of month, without / with a leading zero
//   m mm        month number (minutes when it follows an hour specifier, as in "hh:mm")
//   mmm mmmm    Thai month name, abbreviated / full
//   yy yyyy     Christian-era year, two / four digits
//   bb bbbb     Buddhist-era year (Christian era + 543), two / four digits
//   h hh        hour 0-23;  n nn  minutes;  s ss  seconds
//   '...' "..." literal text; any other character stands for itself
// Number patterns: "0", "0.00", "#,##0.00", "0.0#": ',' groups thousands, each '0' after the
// point is a fixed decimal and each '#' an optional one.

#include <QDate>
#include <QString>
#include <QVariant>

namespace pexa::reports {

struct DisplayFormat {
    enum class Kind { Plain, DateTime, Number };
    Kind kind = Kind::Plain;
    QString pattern;

    static DisplayFormat plain() { return {}; }
    static DisplayFormat dateTime(const QString& pattern) { return {Kind::DateTime, pattern}; }
    static DisplayFormat number(const QString& pattern) { return {Kind::Number, pattern}; }
    static DisplayFormat number(int decimals, bool groupThousands = false);
};

// The text a field prints for a value. Null values and invalid dates (a '0000-00-00' from the
// database) print empty. Dates and times given as text ("2024-08-15", "13:30:00", as the database
// driver returns TIME columns) are read before formatting.
QString formatValue(const QVariant& value, const DisplayFormat& format);

// Plain text of a value: dates "yyyy-MM-dd", times "hh:mm:ss", numbers without trailing zeros.
QString plainText(const QVariant& value);

QString formatDateTime(const QDate& date, const QTime& time, const QString& pattern);
QString formatNumber(double value, const QString& pattern);

QString thaiMonthName(int month);         // 1..12, full name; empty outside
QString thaiMonthAbbreviation(int month); // 1..12; empty outside
int buddhistEraYear(int christianEraYear);

} // namespace pexa::reports
