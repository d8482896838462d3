#include "kit/ini_file.h"
#include "kit/file_access.h"

#include "kit/thai_codepage.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringConverter>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pexa {

namespace {
bool isSectionLine(const QString& line, QString* name = nullptr) {
    const QString t = line.trimmed();
    if (t.size() < 2 || !t.startsWith(u'[') || !t.endsWith(u']')) return false;
    if (name) *name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

bool splitKey(const QString& line, QString* key, QString* value) {
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#')) return false;
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0) return false;
    if (key) *key = t.left(eq).trimmed();
    if (value) *value = t.mid(eq + 1).trimmed();
    return true;
}
} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

void IniFile::load() {
    lines_.clear();
    QFile f(path_);
    if (!f.exists()) return;
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(path_, f.errorString()).toStdString());
    QByteArray bytes = f.readAll();
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        encoding_ = Encoding::Utf8WithBom;
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(bytes);
        encoding_ = Encoding::Utf8;
        if (utf8.hasError()) {
            encoding_ = Encoding::Windows874;
            text = fromWindows874(bytes);
        }
    }
    lines_ = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // The line break after the last line does not start another one.
    if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
}

namespace {
// Writes the file through its one handle, in place, for a folder the user may change this file in
// but not add files to (Program Files, where the installer lets the users change just the settings
// files): no temporary file can be made beside it there, on Windows or elsewhere. The old content is
// kept in memory and written back when the new one cannot be written whole.
void writeInPlace(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()).toStdString());
    const QByteArray old = f.readAll();
    const auto durable = [&f] {
        if (!f.flush()) return false;
#ifdef Q_OS_WIN
        return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(f.handle()))) != 0;
#else
        return ::fsync(f.handle()) == 0;
#endif
    };
    if (f.seek(0) && f.write(bytes) == bytes.size() && f.resize(bytes.size()) && durable()) return;
    const QString error = f.errorString();
    f.seek(0);
    f.write(old);
    f.resize(old.size());
    durable();
    throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path, error).toStdString());
}
} // namespace

void IniFile::save() const {
    QString text;
    for (const QString& l : lines_)
        text += l + QStringLiteral("\r\n");
    QByteArray bytes;
    if (encoding_ == Encoding::Windows874 && fitsWindows874(text)) {
        bytes = toWindows874(text);
    } else {
        // A value code page 874 cannot hold turns the file into UTF-8, marked so it is read back as such.
        if (encoding_ != Encoding::Utf8) bytes = "\xEF\xBB\xBF";
        bytes += text.toUtf8();
    }
#ifdef Q_OS_WIN
    // The new copy would take the folder's access list in place of the file's own: the users' right to
    // write Mysetting.ini would go with an administrator's save. A list of the file's own (protected,
    // as the installer sets it) goes over to the new copy.
    QString access = QFile::exists(path_) ? access::accessOf(path_) : QString();
    if (!access.contains(QLatin1String("D:P"))) access.clear();
#endif
    // Whole or not at all: written beside the file and put in its place.
    QSaveFile f(path_);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (f.write(bytes) != bytes.size() || !f.commit())
            throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path_, f.errorString()).toStdString());
#ifdef Q_OS_WIN
        if (!access.isEmpty()) access::setAccess(path_, access);
#endif
        return;
    }
    if (!QFile::exists(path_))
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(path_, f.errorString()).toStdString());
    writeInPlace(path_, bytes);
}

int IniFile::findSection(const QString& section) const {
    QString name;
    for (int i = 0; i < lines_.size(); ++i)
        if (isSectionLine(lines_[i], &name) && name.compare(section, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int IniFile::findKey(int sectionLine, const QString& key) const {
    QString k;
    for (int i = sectionLine + 1; i < lines_.size() && !isSectionLine(lines_[i]); ++i)
        if (splitKey(lines_[i], &k, nullptr) && k.compare(key, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool IniFile::contains(const QString& section, const QString& key) const {
    const int s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

QString IniFile::value(const QString& section, const QString& key, const QString& fallback) const {
    const int s = findSection(section);
    if (s < 0) return fallback;
    const int k = findKey(s, key);
    if (k < 0) return fallback;
    QString v;
    splitKey(lines_[k], nullptr, &v);
    return v;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    int s = findSection(section);
    if (s < 0) {
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty()) lines_ << QString();
        lines_ << QStringLiteral("[%1]").arg(section);
        s = int(lines_.size()) - 1;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        // Keep the key's spelling as the file has it; only the value changes.
        QString existing;
        splitKey(lines_[k], &existing, nullptr);
        lines_[k] = existing + u'=' + value;
        return;
    }
    int insertAt = s + 1;
    while (insertAt < lines_.size() && !isSectionLine(lines_[insertAt]))
        ++insertAt;
    while (insertAt > s + 1 && lines_[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    lines_.insert(insertAt, key + u'=' + value);
}

void IniFile::remove(const QString& section, const QString& key) {
    const int s = findSection(section);
    const int k = s < 0 ? -1 : findKey(s, key);
    if (k >= 0) lines_.removeAt(k);
}

QString IniFile::read(const QString& path, const QString& section, const QString& key, const QString& fallback) {
    IniFile f(path);
    f.load();
    return f.value(section, key, fallback);
}

} // namespace pexa
