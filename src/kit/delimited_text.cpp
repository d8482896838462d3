#include "kit/delimited_text.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

namespace pexa::delimited {

namespace {
const QString defaultDate = QStringLiteral("yyyy-MM-dd");
const QString defaultDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString dateFormat(const Field& f) {
    if (!f.format.isEmpty()) return f.format;
    return f.type == FieldType::DateTime ? defaultDateTime : defaultDate;
}

bool fail(QString* problem, const QString& text) {
    if (problem) *problem = text;
    return false;
}
} // namespace

QStringList Layout::columns() const {
    QStringList names;
    for (const Field& f : fields)
        names << f.column;
    return names;
}

bool convert(const QString& text, const Field& field, QVariant* value, QString* problem) {
    if (field.type == FieldType::Text) {
        // Never a null text: the database helper would store a null one as NULL.
        *value = text.isNull() ? QStringLiteral("") : text;
        return true;
    }
    const QString t = text.trimmed();
    switch (field.type) {
    case FieldType::Text:
        break;
    case FieldType::Integer: {
        if (t.isEmpty()) {
            *value = QVariant(QMetaType(QMetaType::LongLong));
            return true;
        }
        bool ok = false;
        const qlonglong n = QLocale::c().toLongLong(t, &ok);
        if (!ok) return fail(problem, QStringLiteral("\"%1\" is not a whole number").arg(text));
        *value = n;
        return true;
    }
    case FieldType::Decimal: {
        if (t.isEmpty()) {
            *value = QVariant(QMetaType(QMetaType::Double));
            return true;
        }
        // The C locale reads "." decimals and refuses a "," in any place.
        static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
        bool ok = plain.match(t).hasMatch();
        const double d = ok ? QLocale::c().toDouble(t, &ok) : 0;
        if (!ok) return fail(problem, QStringLiteral("\"%1\" is not a number with \".\" decimals").arg(text));
        *value = d;
        return true;
    }
    case FieldType::Date: {
        if (t.isEmpty()) {
            *value = QVariant(QMetaType(QMetaType::QDate));
            return true;
        }
        const QDate d = QDate::fromString(t, dateFormat(field));
        if (!d.isValid())
            return fail(problem, QStringLiteral("\"%1\" is not a date of the form %2").arg(text, dateFormat(field)));
        *value = d;
        return true;
    }
    case FieldType::DateTime: {
        if (t.isEmpty()) {
            *value = QVariant(QMetaType(QMetaType::QDateTime));
            return true;
        }
        const QDateTime d = QDateTime::fromString(t, dateFormat(field));
        if (!d.isValid())
            return fail(problem,
                        QStringLiteral("\"%1\" is not a date and time of the form %2").arg(text, dateFormat(field)));
        *value = d;
        return true;
    }
    }
    return fail(problem, QStringLiteral("unknown field type"));
}

QString formatValue(const QVariant& value, const Field& field) {
    if (value.isNull()) return QString();
    switch (field.type) {
    case FieldType::Text:
        return value.toString();
    case FieldType::Integer:
        return QString::number(value.toLongLong());
    case FieldType::Decimal:
        return QLocale::c().toString(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Date: {
        const QDate d = value.toDate();
        return d.isValid() ? d.toString(dateFormat(field)) : QString();
    }
    case FieldType::DateTime: {
        const QDateTime d = value.toDateTime();
        return d.isValid() ? d.toString(dateFormat(field)) : QString();
    }
    }
    return value.toString();
}

QStringList splitLine(const QString& line, QChar delimiter, bool escaped) {
    if (!escaped) return line.split(delimiter);
    QStringList fields;
    QString current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (ch == u'\\' && i + 1 < line.size()) {
            const QChar next = line[++i];
            if (next == u'r')
                current += u'\r';
            else if (next == u'n')
                current += u'\n';
            else
                current += next;
        } else if (ch == delimiter) {
            fields << current;
            current.clear();
        } else {
            current += ch;
        }
    }
    fields << current;
    return fields;
}

QString joinLine(const QStringList& values, QChar delimiter, bool escaped) {
    if (!escaped) return values.join(delimiter);
    QStringList out;
    out.reserve(values.size());
    for (const QString& v : values) {
        QString e;
        e.reserve(v.size());
        for (const QChar ch : v) {
            if (ch == u'\\' || ch == delimiter)
                e += u'\\', e += ch;
            else if (ch == u'\r')
                e += QLatin1String("\\r");
            else if (ch == u'\n')
                e += QLatin1String("\\n");
            else
                e += ch;
        }
        out << e;
    }
    return out.join(delimiter);
}

Reader::Reader(Layout layout) : layout_(std::move(layout)) {}

bool Reader::open(const QString& path) {
    file_.setFileName(path);
    line_ = 0;
    if (!file_.open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file_.errorString());
        return false;
    }
    size_ = file_.size();
    error_.clear();
    return true;
}

Reader::Status Reader::next(QVariantList* values) {
    while (!file_.atEnd()) {
        QByteArray bytes = file_.readLine();
        ++line_;
        if (line_ == 1 && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        if (line_ < layout_.firstDataLine || bytes.isEmpty()) continue;

        const QStringList parts = splitLine(QString::fromUtf8(bytes), layout_.delimiter, layout_.escaped);
        values->clear();
        for (qsizetype i = 0; i < layout_.fields.size(); ++i) {
            const Field& f = layout_.fields[i];
            const qsizetype index = f.field > 0 ? f.field - 1 : i;
            if (index >= parts.size()) {
                error_ = QStringLiteral("line %1 has %2 fields; field %3 (%4) is missing")
                             .arg(line_)
                             .arg(parts.size())
                             .arg(index + 1)
                             .arg(f.column);
                return Status::Bad;
            }
            QVariant v;
            QString problem;
            if (!convert(parts[index], f, &v, &problem)) {
                error_ = QStringLiteral("line %1, field %2 (%3): %4").arg(line_).arg(index + 1).arg(f.column, problem);
                return Status::Bad;
            }
            values->append(v);
        }
        return Status::Record;
    }
    return Status::End;
}

bool writeFile(const QString& path, const Layout& layout, const QList<QVariantList>& rows, QString* error) {
    auto failed = [&](const QString& why) {
        // An older file must not be taken for this one.
        QFile::remove(path);
        if (error) *error = why;
        return false;
    };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    const QByteArray eol("\r\n");
    const QStringList header = layout.header.isEmpty() ? layout.columns() : layout.header;
    QByteArray out = header.join(layout.delimiter).toUtf8() + eol;
    for (const QVariantList& row : rows) {
        QStringList texts;
        for (qsizetype i = 0; i < layout.fields.size(); ++i) {
            texts << (i < row.size() ? formatValue(row[i], layout.fields[i]) : QString());
            // Without escapes such a value would shift the fields after it or break its line.
            if (!layout.escaped && (texts.back().contains(layout.delimiter) || texts.back().contains(u'\r') ||
                                    texts.back().contains(u'\n')))
                return failed(QStringLiteral("the value \"%1\" of %2 holds the delimiter or a line break")
                                  .arg(texts.back(), layout.fields[i].column));
        }
        out += joinLine(texts, layout.delimiter, layout.escaped).toUtf8() + eol;
    }
    if (file.write(out) != out.size() || !file.commit())
        return failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return true;
}

} // namespace pexa::delimited
