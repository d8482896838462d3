/*
 * Formats dates and date-times as Thai text with Buddhist-era years, leaves other grid values
 * alone, and turns a typed year back into a Christian-era one.
 */
#include "ui/thai_date.h"

#include "reports/report_format.h"

namespace pexa::thai_date {

QString text(const QDate& date) {
    if (!date.isValid()) return {};
    return reports::formatDateTime(date, {}, QStringLiteral("dd/mm/bbbb"));
}

QString dateTimeText(const QDateTime& dateTime) {
    if (!dateTime.isValid()) return {};
    return text(dateTime.date()) + u' ' + dateTime.time().toString(QStringLiteral("HH:mm:ss"));
}

QVariant display(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::QDate:
        // A '0000-00-00' of the database comes as an invalid date: shown empty.
        return text(value.toDate());
    case QMetaType::QDateTime:
        return dateTimeText(value.toDateTime());
    default:
        return value;
    }
}

int christianYear(int typedYear) {
    // The result can still lie outside firstYear to lastYear: 2400 gives 1857, and 2399 stays
    // 2399.
    return typedYear >= firstBuddhistYear ? typedYear - buddhistEraOffset : typedYear;
}

} // namespace pexa::thai_date
