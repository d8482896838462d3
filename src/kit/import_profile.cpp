/*
 * Stores a Layout as a JSON file and rebuilds it, one file per profile name inside a folder per
 * kind. Saving, loading and removing check both the name and the kind before filePath joins them
 * into a path, because that helper checks nothing itself. Loading begins with the caller's base
 * layout and lays the saved values over it, so the result depends on both. Failures come back as
 * false or an empty optional, with a text for the user in *error. The folder root is state shared
 * by the whole process, so setProfileRoot has to run before the calls it should affect.
 */
#include "kit/import_profile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace pexa::delimited {

namespace {
// A function-local static is built on first use, so start-up order does not matter. Empty means
// the platform's settings folder.
QString& root() {
    static QString dir;
    return dir;
}

const QString extension = QStringLiteral(".json");

QString encodingName(Encoding e) {
    switch (e) {
    case Encoding::Utf8:
        return QStringLiteral("utf-8");
    case Encoding::Windows874:
        return QStringLiteral("windows-874");
    case Encoding::Detect:
        break;
    }
    return QStringLiteral("detect");
}

// Reverse of encodingName. An unknown or missing name gives Detect, not the base layout's
// encoding.
Encoding encodingFromName(const QString& name) {
    if (name == QLatin1String("utf-8")) return Encoding::Utf8;
    if (name == QLatin1String("windows-874")) return Encoding::Windows874;
    return Encoding::Detect;
}

// A null character is written as an empty text, which keeps "none" distinct from a key that is
// absent.
QString charText(QChar c) {
    return c.isNull() ? QString() : QString(c);
}

// Three cases: a value that is not a text gives the fallback, an empty text gives the null
// character, and a longer text gives its first character, so ";x" reads as ";".
QChar charFrom(const QJsonValue& v, QChar fallback) {
    if (!v.isString()) return fallback;
    const QString s = v.toString();
    return s.isEmpty() ? QChar() : s.front();
}

// Returns false so a caller can set the reason and leave in one statement; a null error pointer
// just drops the text.
bool fail(QString* error, const QString& why) {
    if (error) *error = why;
    return false;
}

QString filePath(const QString& kind, const QString& name) {
    return QDir(profileFolder(kind)).filePath(name + extension);
}
} // namespace

// Works out the path without creating the folder; saveProfile does that.
QString profileFolder(const QString& kind) {
    const QString base = root().isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                                                QStringLiteral("/import-profiles")
                                          : root();
    return QDir(base).filePath(kind);
}

void setProfileRoot(const QString& dir) {
    root() = dir;
}

bool isValidProfileName(const QString& name) {
    // A name of 60 characters passes and one of 61 does not. Refusing a leading dot also refuses
    // "..", which as a kind would lead out of the root.
    if (name.isEmpty() || name.size() > 60 || name != name.trimmed() || name.startsWith(u'.')) return false;
    for (const QChar ch : name)
        if (ch.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(ch)) return false;
    return true;
}

QStringList profileNames(const QString& kind) {
    QStringList names;
    const QDir dir(profileFolder(kind));
    for (const QString& file : dir.entryList({QStringLiteral("*") + extension}, QDir::Files, QDir::Name)) {
        const QString name = file.chopped(extension.size());
        // A file put there by other means may have a name loadProfile would refuse, so it is not
        // offered.
        if (isValidProfileName(name)) names << name;
    }
    return names;
}

bool saveProfile(const QString& kind, const QString& name, const Layout& layout, QString* error) {
    // The kind becomes a folder name, so it obeys the same rule as the profile name.
    if (!isValidProfileName(name) || !isValidProfileName(kind))
        return fail(error, QStringLiteral("\"%1\" cannot be the name of a profile").arg(name));
    QJsonObject o;
    o[QStringLiteral("delimiter")] = charText(layout.delimiter);
    o[QStringLiteral("qualifier")] = charText(layout.qualifier);
    o[QStringLiteral("firstDataLine")] = layout.firstDataLine;
    o[QStringLiteral("encoding")] = encodingName(layout.encoding);
    o[QStringLiteral("dateFormat")] = layout.dateFormat;
    o[QStringLiteral("decimalPoint")] = charText(layout.decimalPoint);
    o[QStringLiteral("thousandsSeparator")] = charText(layout.thousandsSeparator);
    o[QStringLiteral("trueText")] = layout.trueText;
    o[QStringLiteral("falseText")] = layout.falseText;
    QJsonArray fields;
    for (qsizetype i = 0; i < layout.fields.size(); ++i) {
        const Field& f = layout.fields[i];
        QJsonObject fo;
        fo[QStringLiteral("column")] = f.column;
        // A field number of 0 or less stands for the column's own position, made explicit here:
        // the third column with 0 is saved as 3. It then keeps its meaning when columns are left
        // out or the base order changes.
        fo[QStringLiteral("field")] = f.field > 0 ? f.field : int(i + 1);
        if (!f.format.isEmpty()) fo[QStringLiteral("format")] = f.format;
        fields.append(fo);
    }
    o[QStringLiteral("fields")] = fields;

    const QString folder = profileFolder(kind);
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
    // QSaveFile writes to a temporary file and replaces the old profile at commit, so a failed
    // write leaves the previous one as it was.
    QSaveFile file(filePath(kind, name));
    const QByteArray bytes = QJsonDocument(o).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    return true;
}

std::optional<Layout> loadProfile(const QString& kind, const QString& name, const Layout& base, QString* error) {
    if (!isValidProfileName(name) || !isValidProfileName(kind)) {
        fail(error, QStringLiteral("\"%1\" cannot be the name of a profile").arg(name));
        return std::nullopt;
    }
    QFile file(filePath(kind, name));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    // Also turns away valid JSON whose top level is not an object, such as an array.
    if (!doc.isObject()) {
        fail(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()), parse.errorString()));
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    Layout l = base;
    l.delimiter = charFrom(o.value(QStringLiteral("delimiter")), base.delimiter);
    // An import needs a delimiter, so an empty one gives way to the base's. The qualifier and
    // thousands separator below may stay null, meaning none.
    if (l.delimiter.isNull()) l.delimiter = base.delimiter;
    l.qualifier = charFrom(o.value(QStringLiteral("qualifier")), base.qualifier);
    // Lines count from 1, so a saved 0 or negative number becomes 1.
    l.firstDataLine = qMax(1, o.value(QStringLiteral("firstDataLine")).toInt(base.firstDataLine));
    l.encoding = encodingFromName(o.value(QStringLiteral("encoding")).toString());
    l.dateFormat = o.value(QStringLiteral("dateFormat")).toString(base.dateFormat);
    l.decimalPoint = charFrom(o.value(QStringLiteral("decimalPoint")), base.decimalPoint);
    if (l.decimalPoint.isNull()) l.decimalPoint = u'.';
    l.thousandsSeparator = charFrom(o.value(QStringLiteral("thousandsSeparator")), base.thousandsSeparator);
    l.trueText = o.value(QStringLiteral("trueText")).toString(base.trueText);
    l.falseText = o.value(QStringLiteral("falseText")).toString(base.falseText);

    // Keyed by lower-cased column name, to match the base without regard to case; when a column is
    // listed twice, the later entry wins.
    QHash<QString, QJsonObject> saved;
    for (const QJsonValue& v : o.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject fo = v.toObject();
        const QString column = fo.value(QStringLiteral("column")).toString();
        bool known = false;
        for (const Field& f : base.fields)
            known = known || f.column.compare(column, Qt::CaseInsensitive) == 0;
        // One unknown column refuses the whole profile, instead of quietly importing without it.
        if (!known) {
            fail(error, QStringLiteral("the profile names the column \"%1\", which this import does not have")
                            .arg(column));
            return std::nullopt;
        }
        saved.insert(column.toLower(), fo);
    }
    // Walking the base, not the file, keeps the base's column order and types. With base columns
    // A, B, C and a profile listing c and A, the result is A, C. A profile without fields gives a
    // layout with no columns.
    l.fields.clear();
    for (const Field& f : base.fields) {
        const auto it = saved.constFind(f.column.toLower());
        if (it == saved.constEnd()) continue;
        Field taken = f;
        taken.field = qMax(1, it->value(QStringLiteral("field")).toInt(1));
        // saveProfile leaves an empty format out, and an entry without one takes the base's.
        taken.format = it->value(QStringLiteral("format")).toString(f.format);
        l.fields << taken;
    }
    return l;
}

bool removeProfile(const QString& kind, const QString& name, QString* error) {
    if (!isValidProfileName(name) || !isValidProfileName(kind))
        return fail(error, QStringLiteral("\"%1\" cannot be the name of a profile").arg(name));
    QFile file(filePath(kind, name));
    // A profile that is already gone counts as removed.
    if (!file.exists()) return true;
    if (!file.remove())
        return fail(error, QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    return true;
}

} // namespace pexa::delimited
