#pragma once

#include <QString>
#include <QStringList>

namespace pexa {

// A classic sectioned key=value text file whose section and key names match without regard to
// letter case (QSettings is case-sensitive on Linux). The file is read on load and written whole on
// save; lines it does not understand are kept as they were. Files from Thai Windows may be saved in
// code page 874 rather than UTF-8: the bytes are read as UTF-8 when they are valid UTF-8 (or start
// with a byte-order mark), otherwise as code page 874, and written back in the encoding they came in.
class IniFile {
public:
    explicit IniFile(QString path);

    // Reads the file; a missing file is an empty one. Throws std::runtime_error when it exists but cannot be read.
    void load();
    // Writes the file, creating it when missing. Throws std::runtime_error on failure.
    void save() const;

    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback = {}) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    // Takes the key's line out; nothing happens when there is none.
    void remove(const QString& section, const QString& key);

    const QString& path() const { return path_; }

    // One-shot helpers: open, read or write one value, close.
    static QString read(const QString& path, const QString& section, const QString& key, const QString& fallback = {});

private:
    int findSection(const QString& section) const;
    int findKey(int sectionLine, const QString& key) const;

    enum class Encoding { Utf8, Utf8WithBom, Windows874 };

    QString path_;
    QStringList lines_;
    Encoding encoding_ = Encoding::Utf8;
};

} // namespace pexa
