#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Dates the way Thai staff read and write them: day/month/Buddhist-era year. The program keeps
// Christian-era dates everywhere else (in its fields and in the database); only what is shown and
// typed is Buddhist era.
namespace pexa::thai_date {

// The years a date may have, Christian era.
inline constexpr int firstYear = 1900;
inline constexpr int lastYear = 2200;
// A typed year of this or more is a Buddhist-era year; a smaller one a Christian-era year.
inline constexpr int firstBuddhistYear = 2400;
inline constexpr int buddhistEraOffset = 543;

// "15/08/2567" for 2024-08-15; empty for an invalid date.
QString text(const QDate& date);
// "15/08/2567 13:30:00"; empty for an invalid date-time.
QString dateTimeText(const QDateTime& dateTime);
// What a grid shows for a value: dates and date-times as Thai text, anything else as it is.
QVariant display(const QVariant& value);

// The Christian-era year of a typed year (2567 -> 2024, 2024 -> 2024).
int christianYear(int typedYear);

} // namespace pexa::thai_date
