#pragma once

// Delimited text files: a header line, then one record per line, fields split at one delimiter
// character ("|" in every file of the program), lines ended by CR LF, UTF-8. The reader turns each
// line into typed values by a field-to-column mapping; the writer makes files the reader reads back.
// Nothing here knows of databases: data/table_import.h stores the records.

#include <QBuffer>
#include <QByteArray>
#include <QChar>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace pexa::delimited {

enum class FieldType {
    Text,     // as it stands; an empty field is an empty text
    Integer,  // digits with an optional sign
    Decimal,  // "." before the decimals, no thousands separators
    Date,     // by the field's format (default "yyyy-MM-dd"; "yyyy-M-d" also takes one-digit parts)
    DateTime, // by the field's format (default "yyyy-MM-dd HH:mm:ss")
    Boolean,  // the layout's true and false texts, in any letter case
};

// How the bytes of a file become text. Detect: UTF-8 when the file starts with its byte-order mark
// or is valid UTF-8 throughout, code page 874 otherwise (see thai_codepage.h).
enum class Encoding { Utf8, Windows874, Detect };

// One column of a record and where it comes from.
struct Field {
    Field(QString column = {}, FieldType type = FieldType::Text, QString format = {}, int field = 0)
        : column(std::move(column)), type(type), format(std::move(format)), field(field) {}

    QString column;
    FieldType type = FieldType::Text;
    QString format; // Date and DateTime: a Qt date format; empty for the default
    int field = 0;  // 1-based number of the line's field; 0 takes the field at the mapping's place
};

struct Layout {
    QChar delimiter = u'|';
    int firstDataLine = 2; // 1-based; the lines before it (the header) are skipped
    // The program's own staging files escape a delimiter, a line break or a backslash inside a value
    // with a backslash, so a lab result holding "|" cannot shift the fields after it. Off for files
    // that come from elsewhere, which may hold backslashes of their own.
    bool escaped = false;
    // A character around a field that may hold the delimiter (a doubled one inside stands for
    // itself); null for none. The writer puts it around a value (or caption) holding the delimiter,
    // the qualifier or a line break, as spreadsheets do; the reader reads such a value back unless it
    // holds a line break.
    QChar qualifier;
    Encoding encoding = Encoding::Utf8; // the reader's; the writer always writes UTF-8
    // The writer starts the file with UTF-8's byte-order mark, by which Excel knows the encoding.
    bool byteOrderMark = false;
    // For the fields that give no format of their own.
    QString dateFormat;        // Date fields; empty for "yyyy-MM-dd"
    QChar decimalPoint = u'.'; // Decimal fields
    QChar thousandsSeparator;  // Decimal fields: dropped where it stands between digits; null for none
    QString trueText = QStringLiteral("True");
    QString falseText = QStringLiteral("False");
    QList<Field> fields;
    // The writer's header line; the mapping's column names when empty.
    QStringList header;

    QStringList columns() const;
};

// The text of a field turned into the value of its type: null for an empty field of a type other
// than Text. Returns false, with the reason in *problem, when the text is not of that type.
bool convert(const QString& text, const Field& field, QVariant* value, QString* problem = nullptr);
// The same with the layout's date format, decimal point, thousands separator and boolean texts.
bool convert(const QString& text, const Field& field, const Layout& layout, QVariant* value,
             QString* problem = nullptr);
// The text the writer puts into a file for a value of the field's type (null: an empty field).
QString formatValue(const QVariant& value, const Field& field);

QStringList splitLine(const QString& line, QChar delimiter, bool escaped);
QString joinLine(const QStringList& values, QChar delimiter, bool escaped);
// Splits at the delimiter outside the qualifier (a field wholly inside the qualifier loses it, and
// a doubled qualifier inside stands for one).
QStringList splitQualified(const QString& line, QChar delimiter, QChar qualifier);
// Splits a line as the layout says.
QStringList splitLine(const QString& line, const Layout& layout);

// The first lines of a file as text, for a preview: in the given encoding, or the one detected
// (told in *used). False with the reason in *error when the file cannot be read.
bool readFirstLines(const QString& path, Encoding encoding, int count, QStringList* lines, Encoding* used,
                    QString* error = nullptr);

// Reads a file, or the bytes of one already in memory, line by line. Empty lines are skipped; a UTF-8
// byte-order mark is ignored.
class Reader {
public:
    explicit Reader(Layout layout);

    // Opens the file; false with the reason in error() when it cannot be read.
    bool open(const QString& path);
    // Reads these bytes as the content of a file; `name` stands for it in messages.
    bool open(const QByteArray& bytes, const QString& name);

    enum class Status { Record, End, Bad };
    // Reads the next record into values (one per mapped field, in the mapping's order). Bad: the
    // line has too few fields or a field not of its type; error() says which, lineNumber() where.
    // Reading on after a bad line goes on with the line after it.
    Status next(QVariantList* values);

    int lineNumber() const { return line_; } // 1-based number of the line read last
    const QString& error() const { return error_; }
    qint64 bytesRead() const { return in_ ? in_->pos() : 0; }
    qint64 size() const { return size_; }
    const Layout& layout() const { return layout_; }
    // The encoding the file is read in (the detected one when the layout asks to detect).
    Encoding encoding() const { return encoding_; }

private:
    void close();
    bool start(QIODevice* in, const QString& name);

    Layout layout_;
    Encoding encoding_ = Encoding::Utf8;
    QFile file_;
    QBuffer buffer_;
    QIODevice* in_ = nullptr; // file_ or buffer_
    qint64 size_ = 0;
    int line_ = 0;
    QString error_;
};

// The bytes of a whole file: the header, then one line per row (values in the mapping's order,
// formatted by type), each line ended by CR LF, UTF-8 (with a byte-order mark when the layout asks).
// False with the reason in *error for a value the layout cannot hold (the delimiter or a line break
// in a file with neither escapes nor a qualifier).
bool fileBytes(const Layout& layout, const QList<QVariantList>& rows, QByteArray* bytes, QString* error = nullptr);

// What a failed write leaves at the path: no file, so an older one can never be read in place of
// the new one (the staging files); or the file that was there (a user's own file).
enum class OnFailure { RemoveFile, KeepOlderFile };

// Writes a whole file of fileBytes(). The folder is created when missing. The file is written aside
// and put in place when complete; when anything fails, false is returned with the reason in *error.
bool writeFile(const QString& path, const Layout& layout, const QList<QVariantList>& rows, QString* error = nullptr,
               OnFailure onFailure = OnFailure::RemoveFile);
// The same with bytes already made by fileBytes().
bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr,
               OnFailure onFailure = OnFailure::RemoveFile);

} // namespace pexa::delimited
