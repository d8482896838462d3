/*
 * Turns a data value into the text a report field prints. formatValue is the entry: null gives
 * empty text, then the format's kind sends the value to plainText, to formatDateTime by way of
 * readDateTime, or to formatNumber. readDateTime takes typed dates and times as well as database
 * text, so both follow one path afterwards. Text that cannot be read as the kind asks prints as it
 * stands, apart from zero dates, which print empty. No state is kept between calls beyond the
 * constant month tables.
 */
#include "reports/report_format.h"

#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace pexa::reports {

namespace {

// Full month names as the program's month choices spell them.
const char16_t* const kThaiMonths[12] = {
    u"มกราคม",  u"กุมภาพันธ์", u"มีนาคม",  u"เมษายน", u"พฤษภาคม",  u"มิถุนายน",
    u"กรกฎาคม", u"สิงหาคม",  u"กันยายน", u"ตุลาคม",  u"พฤศจิกายน", u"ธันวาคม",
};

// The width is a minimum: 5 at width 2 gives "05", while 13 at width 1 stays "13".
QString zeroPadded(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Reads a date, a time or both out of a value; text is read in the forms the database returns.
void readDateTime(const QVariant& value, QDate* date, QTime* time) {
    // Typed values return at once; other types are read through their text. Only the parts found
    // are written, so the caller passes in default-constructed, invalid QDate and QTime and tests
    // each one afterwards.
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        *date = value.toDate();
        return;
    case QMetaType::QTime:
        *time = value.toTime();
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        *date = dt.date();
        *time = dt.time();
        return;
    }
    default:
        break;
    }
    const QString text = value.toString().trimmed();
    // fromString must match the whole text, so "2024-08-15 13:30:00" fits the first form and a
    // bare date falls through all three.
    for (const QString& f : {QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-ddThh:mm:ss"),
                             QStringLiteral("yyyy-MM-dd hh:mm")}) {
        const QDateTime dt = QDateTime::fromString(text, f);
        if (dt.isValid()) {
            *date = dt.date();
            *time = dt.time();
            return;
        }
    }
    if (const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd")); d.isValid()) {
        *date = d;
        return;
    }
    // A time alone leaves the date invalid, so a date pattern on "13:30:00" prints nothing.
    for (const QString& f : {QStringLiteral("h:mm:ss"), QStringLiteral("h:mm")}) {
        if (const QTime t = QTime::fromString(text, f); t.isValid()) {
            *time = t;
            return;
        }
    }
}

bool isDateTimeText(const QVariant& value) {
    QDate d;
    QTime t;
    readDateTime(value, &d, &t);
    return d.isValid() || t.isValid();
}

} // namespace

DisplayFormat DisplayFormat::number(int decimals, bool groupThousands) {
    QString p = groupThousands ? QStringLiteral("#,##0") : QStringLiteral("0");
    // number(2, true) builds "#,##0.00" and number(0) builds "0" without a point.
    if (decimals > 0) p += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return {Kind::Number, p};
}

QString thaiMonthName(int month) {
    // Months count from 1 and the table from 0, so the range is checked before month 8 reads index
    // 7.
    if (month < 1 || month > 12) return {};
    return QString::fromUtf16(kThaiMonths[month - 1]);
}

QString thaiMonthAbbreviation(int month) {
    // A table of our own, like the full names: printed dates never depend on a platform's locale data.
    static const QStringList abbreviations = {
        QStringLiteral("ม.ค."),  QStringLiteral("ก.พ."), QStringLiteral("มี.ค."), QStringLiteral("เม.ย."),
        QStringLiteral("พ.ค."),  QStringLiteral("มิ.ย."), QStringLiteral("ก.ค."), QStringLiteral("ส.ค."),
        QStringLiteral("ก.ย."),  QStringLiteral("ต.ค."), QStringLiteral("พ.ย."), QStringLiteral("ธ.ค.")};
    if (month < 1 || month > 12) return {};
    return abbreviations[month - 1];
}

int buddhistEraYear(int christianEraYear) {
    return christianEraYear + 543;
}

QString formatDateTime(const QDate& date, const QTime& time, const QString& pattern) {
    // A date pattern on a missing date (or a time pattern on a missing time) prints nothing at all,
    // never half a date.
    QString out;
    // Remembers whether the last specifier was an hour, so "mm" means minutes in "hh:mm" and the
    // month in "dd/mm". Literals do not change it, so the ':' in between keeps the link.
    bool lastWasHour = false;
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = pattern.indexOf(c, i + 1);
            // A quote without its partner takes the rest of the pattern as literal text; i then
            // passes n and ends the loop.
            const qsizetype stop = end < 0 ? n : end;
            out += pattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const QChar lc = c.toLower();
        qsizetype run = 1;
        while (i + run < n && pattern.at(i + run).toLower() == lc)
            ++run;
        const bool isSpecifier = QStringLiteral("dmybhns").contains(lc);
        if (!isSpecifier) {
            out += c;
            ++i;
            continue;
        }
        const bool needsDate = lc == QLatin1Char('d') || lc == QLatin1Char('y') || lc == QLatin1Char('b') ||
                               (lc == QLatin1Char('m') && !(lastWasHour && run <= 2));
        // Returning here drops the text built so far, as when "dd/mm/yyyy hh:mm" meets a date with
        // no time.
        if (needsDate ? !date.isValid() : !time.isValid()) return {};
        switch (lc.unicode()) {
        case 'd':
            out += zeroPadded(date.day(), run >= 2 ? 2 : 1);
            break;
        case 'm':
            // Up to two letters after an hour are minutes; three or more name the month even
            // there.
            if (lastWasHour && run <= 2)
                out += zeroPadded(time.minute(), run);
            else if (run >= 4)
                out += thaiMonthName(date.month());
            else if (run == 3)
                out += thaiMonthAbbreviation(date.month());
            else
                out += zeroPadded(date.month(), run);
            break;
        case 'y':
        case 'b': {
            const int year = lc == QLatin1Char('y') ? date.year() : buddhistEraYear(date.year());
            // For 2024, "yy" gives 24, "bb" gives 67 and "bbbb" gives 2567; three letters print
            // four digits too.
            out += run <= 2 ? zeroPadded(year % 100, 2) : zeroPadded(year, 4);
            break;
        }
        case 'h':
            out += zeroPadded(time.hour(), run >= 2 ? 2 : 1);
            break;
        case 'n':
            out += zeroPadded(time.minute(), run >= 2 ? 2 : 1);
            break;
        case 's':
            out += zeroPadded(time.second(), run >= 2 ? 2 : 1);
            break;
        default:
            break;
        }
        lastWasHour = lc == QLatin1Char('h');
        i += run;
    }
    return out;
}

QString formatNumber(double value, const QString& pattern) {
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? pattern : pattern.left(point);
    const QString fractionPart = point < 0 ? QString() : pattern.mid(point + 1);
    const int fixed = int(fractionPart.count(QLatin1Char('0')));
    const int optional = int(fractionPart.count(QLatin1Char('#')));
    const bool group = integerPart.contains(QLatin1Char(','));

    // Rounds to the longest fraction the pattern allows. The sign is left off here and added at
    // the end.
    QString digits = QString::number(std::abs(value), 'f', fixed + optional);
    if (optional > 0) {
        qsizetype keep = digits.size();
        // The minimum protects the fixed decimals: with "0.0#", 2.50 becomes 2.5 and 2.00 becomes
        // 2.0. With "0.##", 3.00 is cut to "3." and then loses the point as well.
        const qsizetype minimum = digits.size() - optional;
        while (keep > minimum && digits.at(keep - 1) == QLatin1Char('0'))
            --keep;
        digits.truncate(keep);
        if (digits.endsWith(QLatin1Char('.'))) digits.chop(1);
    }
    if (group) {
        const qsizetype dot = digits.indexOf(QLatin1Char('.'));
        // Goes from right to left so that a new comma does not shift the places still to come:
        // 1234567.50 gets commas at 4 and then at 1, giving 1,234,567.50.
        for (qsizetype pos = (dot < 0 ? digits.size() : dot) - 3; pos > 0; pos -= 3)
            digits.insert(pos, QLatin1Char(','));
    }
    // -0.00 prints as 0.00
    const bool negative =
        value < 0 && std::any_of(digits.cbegin(), digits.cend(), [](QChar c) { return c.isDigit() && c != u'0'; });
    return negative ? QLatin1Char('-') + digits : digits;
}

QString plainText(const QVariant& value) {
    if (value.isNull() || !value.isValid()) return {};
    switch (value.metaType().id()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 prints 0.3.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString formatValue(const QVariant& value, const DisplayFormat& format) {
    if (value.isNull() || !value.isValid()) return {};
    switch (format.kind) {
    case DisplayFormat::Kind::Plain:
        return plainText(value);
    case DisplayFormat::Kind::DateTime: {
        if (!isDateTimeText(value)) {
            // An invalid date ('0000-00-00') is empty; other text prints as it stands.
            if (value.metaType().id() == QMetaType::QDate || value.metaType().id() == QMetaType::QDateTime) return {};
            const QString text = value.toString();
            return text.startsWith(QStringLiteral("0000-00-00")) ? QString() : text;
        }
        QDate d;
        QTime t;
        readDateTime(value, &d, &t);
        return formatDateTime(d, t, format.pattern);
    }
    case DisplayFormat::Kind::Number: {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // Text that is not a number, such as "N/A", prints unchanged.
        return ok ? formatNumber(v, format.pattern) : value.toString();
    }
    }
    return {};
}

} // namespace pexa::reports
