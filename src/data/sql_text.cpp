#include "data/sql.h"

#include <QDate>

// Statement text: read-only detection, quoting, patterns and values for binding.

namespace pexa::sql {

bool fitsThaiCharset(const QString& text) {
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80 || (u >= 0x0E01 && u <= 0x0E5B)) continue;
        return false;
    }
    return true;
}

std::optional<Row> lookUp(const QString& connection, const QString& statement, const QString& typed) {
    if (!fitsThaiCharset(typed)) return std::nullopt;
    return first(connection, statement, {typed});
}

namespace {
bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}
} // namespace

// Read word by word, without QRegularExpression: this runs on the search threads too, and the Windows
// build's clean-up of a regular expression's per-thread state at a thread's end crashes there.
bool isReadOnly(const QString& statement) {
    struct Word {
        QStringView text;
        qsizetype start, end;
    };
    QList<Word> words;
    for (qsizetype i = 0; i < statement.size();) {
        if (!isWordChar(statement[i])) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < statement.size() && isWordChar(statement[j]))
            ++j;
        words.append({QStringView(statement).mid(i, j - i), i, j});
        i = j;
    }
    if (words.isEmpty()) return false;
    // Only blanks and opening brackets before the first word.
    for (qsizetype i = 0; i < words.first().start; ++i)
        if (!statement[i].isSpace() && statement[i] != u'(') return false;
    static const QStringList reads = {QStringLiteral("SELECT"), QStringLiteral("SHOW"), QStringLiteral("DESCRIBE"),
                                      QStringLiteral("DESC"), QStringLiteral("EXPLAIN")};
    bool reading = false;
    for (const QString& r : reads)
        reading = reading || words.first().text.compare(r, Qt::CaseInsensitive) == 0;
    if (!reading) return false;
    // A read that moves a counter or takes a lock is a write for this purpose.
    if (statement.contains(QLatin1String("get_serialnumber"), Qt::CaseInsensitive)) return false;
    for (qsizetype k = 0; k < words.size(); ++k) {
        const QStringView w = words[k].text;
        if (w.compare(QLatin1String("INTO"), Qt::CaseInsensitive) == 0) return false;
        if (w.compare(QLatin1String("FOR"), Qt::CaseInsensitive) == 0 && k + 1 < words.size() &&
            words[k + 1].text.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) == 0) {
            bool blanksBetween = true;
            for (qsizetype i = words[k].end; i < words[k + 1].start; ++i)
                blanksBetween = blanksBetween && statement[i].isSpace();
            if (blanksBetween) return false;
        }
    }
    return true;
}

QString personNameSql(const QString& table) {
    const QString t = table.isEmpty() ? QString() : table + u'.';
    return QStringLiteral("concat(ifnull(%1pname, ''), ifnull(%1fname, ''), ' ', ifnull(%1lname, ''))").arg(t);
}

QString quoteIdentifier(const QString& name) {
    QString inner = name;
    inner.replace(u'`', QLatin1String("``"));
    return u'`' + inner + u'`';
}

QString anywhere(const QString& text) {
    return u'%' + text + u'%';
}

QVariant dateValue(const QDate& date) {
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
}

QVariant nullIfEmpty(const QString& text) {
    return text.trimmed().isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

} // namespace pexa::sql
