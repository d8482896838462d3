#include "kit/delimited_text.h"

#include "kit/thai_codepage.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace pexa::delimited {

namespace {
// [+-] digits [. digits] [e [+-] digits], with digits on at least one side of the point. Checked by
// hand: files are read on a thread of their own, and on Windows a regular expression used on such a
// thread crashes the program when the thread ends (the MinGW runtime frees Qt's per-thread match
// stack wrongly).
bool isPlainNumber(const QString& t) {
    qsizetype i = 0;
    const qsizetype n = t.size();
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9')
            ++i;
        return i - start;
    };
    if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
    qsizetype mantissa = digits();
    if (i < n && t[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) ++i;
        if (digits() == 0) return false;
    }
    return i == n;
}

const QString defaultDate = QStringLiteral("yyyy-MM-dd");
const QString defaultDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString dateFormat(const Field& f, const Layout* layout = nullptr) {
    if (!f.format.isEmpty()) return f.format;
    if (f.type == FieldType::DateTime) return defaultDateTime;
    return layout && !layout->dateFormat.isEmpty() ? layout->dateFormat : defaultDate;
}

// A format of letters only ("yyyyMMdd") has no separators to tell where a part ends: the text
// must have exactly its length, so "2024011" is no date.
bool fixedWidth(const QString& format) {
    for (const QChar ch : format)
        if (!ch.isLetter()) return false;
    return true;
}

// Digits with an optional sign, few enough to fit a 64-bit number.
bool plainDigits(const QString& t) {
    qsizetype i = (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+')) ? 1 : 0;
    if (i >= t.size() || t.size() - i > 18) return false;
    for (; i < t.size(); ++i)
        if (t[i] < u'0' || t[i] > u'9') return false;
    return true;
}

// "yyyy-MM-dd" and "yyyyMMdd" read by hand: the general date parser is slow, and a file of people holds
// a date on every line. False when the text or the format is of another kind (the parser decides).
bool quickDate(const QString& t, const QString& format, QDate* d) {
    const bool dashed = format == defaultDate;
    if (!dashed && format != QLatin1String("yyyyMMdd")) return false;
    if (t.size() != format.size()) return false;
    int parts[3] = {0, 0, 0};
    const int starts[3] = {0, 4 + dashed, 6 + 2 * dashed};
    const int widths[3] = {4, 2, 2};
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < widths[p]; ++k) {
            const QChar c = t[starts[p] + k];
            if (c < u'0' || c > u'9') return false;
            parts[p] = parts[p] * 10 + (c.unicode() - u'0');
        }
    if (dashed && (t[4] != u'-' || t[7] != u'-')) return false;
    *d = QDate(parts[0], parts[1], parts[2]);
    return true;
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
    static const Layout plain;
    return convert(text, field, plain, value, problem);
}

bool convert(const QString& text, const Field& field, const Layout& layout, QVariant* value, QString* problem) {
    if (field.type == FieldType::Text) {
        // Never a null text: the database helper would store a null one as NULL.
        *value = text.isNull() ? QStringLiteral("") : text;
        return true;
    }
    QString t = text.trimmed();
    switch (field.type) {
    case FieldType::Text:
        break;
    case FieldType::Boolean: {
        if (t.isEmpty()) {
            *value = QVariant(QMetaType(QMetaType::Bool));
            return true;
        }
        if (t.compare(layout.trueText, Qt::CaseInsensitive) == 0) {
            *value = true;
            return true;
        }
        if (t.compare(layout.falseText, Qt::CaseInsensitive) == 0) {
            *value = false;
            return true;
        }
        return fail(problem,
                    QStringLiteral("\"%1\" is neither \"%2\" nor \"%3\"").arg(text, layout.trueText, layout.falseText));
    }
    case FieldType::Integer: {
        if (t.isEmpty()) {
            *value = QVariant(QMetaType(QMetaType::LongLong));
            return true;
        }
        bool ok = false;
        // Plain digits, by far the most common, without the locale's parser.
        const qlonglong n = plainDigits(t) ? QStringView(t).toLongLong(&ok) : QLocale::c().toLongLong(t, &ok);
        if (!ok) return fail(problem, QStringLiteral("\"%1\" is not a whole number").arg(text));
        *value = n;
        return true;
    }
    case FieldType::Decimal: {
        if (t.isEmpty()) {
            *value = QVariant(QMetaType(QMetaType::Double));
            return true;
        }
        const QString asWritten = t;
        if (!layout.thousandsSeparator.isNull()) {
            QString kept;
            for (qsizetype i = 0; i < t.size(); ++i) {
                const bool between = i > 0 && i + 1 < t.size() && t[i - 1].isDigit() && t[i + 1].isDigit();
                if (t[i] == layout.thousandsSeparator && between) continue;
                kept += t[i];
            }
            t = kept;
        }
        if (layout.decimalPoint != u'.') {
            if (t.contains(u'.'))
                return fail(problem, QStringLiteral("\"%1\" is not a number with \"%2\" decimals")
                                         .arg(asWritten, QString(layout.decimalPoint)));
            t.replace(layout.decimalPoint, u'.');
        }
        // The C locale reads "." decimals and refuses a "," in any place.
        bool ok = isPlainNumber(t);
        const double d = ok ? QLocale::c().toDouble(t, &ok) : 0;
        if (!ok)
            return fail(
                problem,
                QStringLiteral("\"%1\" is not a number with \"%2\" decimals").arg(text, QString(layout.decimalPoint)));
        *value = d;
        return true;
    }
    case FieldType::Date: {
        if (t.isEmpty()) {
            *value = QVariant(QMetaType(QMetaType::QDate));
            return true;
        }
        const QString format = dateFormat(field, &layout);
        QDate d;
        if (!quickDate(t, format, &d))
            d = fixedWidth(format) && t.size() != format.size() ? QDate() : QDate::fromString(t, format);
        if (!d.isValid()) return fail(problem, QStringLiteral("\"%1\" is not a date of the form %2").arg(text, format));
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
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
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
    if (!escaped || !line.contains(u'\\')) return line.split(delimiter);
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

QStringList splitQualified(const QString& line, QChar delimiter, QChar qualifier) {
    QStringList fields;
    QString current;
    bool quoted = false;
    bool atStart = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted) {
            if (ch != qualifier)
                current += ch;
            else if (i + 1 < line.size() && line[i + 1] == qualifier)
                current += ch, ++i;
            else
                quoted = false;
        } else if (ch == delimiter) {
            fields << current;
            current.clear();
            atStart = true;
            continue;
        } else if (ch == qualifier && atStart) {
            quoted = true;
        } else {
            current += ch;
        }
        atStart = false;
    }
    fields << current;
    return fields;
}

QStringList splitLine(const QString& line, const Layout& layout) {
    if (!layout.qualifier.isNull()) return splitQualified(line, layout.delimiter, layout.qualifier);
    return splitLine(line, layout.delimiter, layout.escaped);
}

namespace {
TextEncoding textEncoding(Encoding e) {
    return e == Encoding::Windows874 ? TextEncoding::Windows874 : TextEncoding::Utf8;
}

// The encoding a file is read in: the given one, or the detected one.
Encoding resolveEncoding(QIODevice& file, Encoding wanted) {
    if (wanted != Encoding::Detect) return wanted;
    const qint64 at = file.pos();
    const QByteArray all = file.readAll();
    file.seek(at);
    return detectTextEncoding(all) == TextEncoding::Utf8 ? Encoding::Utf8 : Encoding::Windows874;
}
} // namespace

bool readFirstLines(const QString& path, Encoding encoding, int count, QStringList* lines, Encoding* used,
                    QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    const Encoding e = resolveEncoding(file, encoding);
    if (used) *used = e;
    lines->clear();
    while (lines->size() < count && !file.atEnd()) {
        QByteArray bytes = file.readLine();
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        lines->append(decodeText(bytes, textEncoding(e)));
    }
    return true;
}

Reader::Reader(Layout layout) : layout_(std::move(layout)) {}

bool Reader::open(const QString& path) {
    close();
    file_.setFileName(path);
    return start(&file_, path);
}

bool Reader::open(const QByteArray& bytes, const QString& name) {
    close();
    buffer_.setData(bytes);
    return start(&buffer_, name);
}

void Reader::close() {
    if (in_) in_->close();
    in_ = nullptr;
}

bool Reader::start(QIODevice* in, const QString& name) {
    line_ = 0;
    size_ = 0;
    if (!in->open(QIODevice::ReadOnly)) {
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(name), in->errorString());
        return false;
    }
    in_ = in;
    size_ = in_->size();
    encoding_ = resolveEncoding(*in_, layout_.encoding);
    error_.clear();
    return true;
}

Reader::Status Reader::next(QVariantList* values) {
    if (!in_) return Status::End;
    while (!in_->atEnd()) {
        QByteArray bytes = in_->readLine();
        ++line_;
        if (line_ == 1 && bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        if (line_ < layout_.firstDataLine || bytes.isEmpty()) continue;

        const QStringList parts = splitLine(decodeText(bytes, textEncoding(encoding_)), layout_);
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
            if (!convert(parts[index], f, layout_, &v, &problem)) {
                error_ = QStringLiteral("line %1, field %2 (%3): %4").arg(line_).arg(index + 1).arg(f.column, problem);
                return Status::Bad;
            }
            values->append(v);
        }
        return Status::Record;
    }
    return Status::End;
}

namespace {
// A value as a qualified file holds it: in the qualifier when it must be, one inside doubled.
QString qualified(const QString& value, const Layout& layout) {
    const QChar q = layout.qualifier;
    if (!value.contains(layout.delimiter) && !value.contains(q) && !value.contains(u'\r') && !value.contains(u'\n'))
        return value;
    QString inner = value;
    inner.replace(q, QString(2, q));
    return q + inner + q;
}

QByteArray lineBytes(const QStringList& texts, const Layout& layout) {
    if (layout.qualifier.isNull()) return joinLine(texts, layout.delimiter, layout.escaped).toUtf8() + "\r\n";
    QStringList out;
    out.reserve(texts.size());
    for (const QString& t : texts)
        out << qualified(t, layout);
    return out.join(layout.delimiter).toUtf8() + "\r\n";
}
} // namespace

bool fileBytes(const Layout& layout, const QList<QVariantList>& rows, QByteArray* bytes, QString* error) {
    QByteArray out = layout.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    const QStringList header = layout.header.isEmpty() ? layout.columns() : layout.header;
    // The header as it always was: the captions of the program's own files hold no delimiter.
    out += layout.qualifier.isNull() ? header.join(layout.delimiter).toUtf8() + "\r\n" : lineBytes(header, layout);
    const bool plain = !layout.escaped && layout.qualifier.isNull();
    for (const QVariantList& row : rows) {
        QStringList texts;
        for (qsizetype i = 0; i < layout.fields.size(); ++i) {
            texts << (i < row.size() ? formatValue(row[i], layout.fields[i]) : QString());
            // Without escapes or a qualifier such a value would shift the fields after it or break its line.
            if (plain && (texts.back().contains(layout.delimiter) || texts.back().contains(u'\r') ||
                          texts.back().contains(u'\n'))) {
                if (error)
                    *error = QStringLiteral("the value \"%1\" of %2 holds the delimiter or a line break")
                                 .arg(texts.back(), layout.fields[i].column);
                return false;
            }
        }
        out += lineBytes(texts, layout);
    }
    *bytes = out;
    return true;
}

namespace {
bool failedWrite(const QString& path, const QString& why, QString* error, OnFailure onFailure) {
    // An older file must not be taken for this one.
    if (onFailure == OnFailure::RemoveFile) QFile::remove(path);
    if (error) *error = why;
    return false;
}
} // namespace

bool writeFile(const QString& path, const Layout& layout, const QList<QVariantList>& rows, QString* error,
               OnFailure onFailure) {
    QByteArray out;
    QString why;
    if (!fileBytes(layout, rows, &out, &why)) return failedWrite(path, why, error, onFailure);
    return writeFile(path, out, error, onFailure);
}

bool writeFile(const QString& path, const QByteArray& out, QString* error, OnFailure onFailure) {
    const auto failed = [&](const QString& why) { return failedWrite(path, why, error, onFailure); };
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.write(out) != out.size() || !file.commit())
        return failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return true;
}

} // namespace pexa::delimited
