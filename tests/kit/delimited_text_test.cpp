/*
 * Checks that delimited text files are written, read and converted according to a Layout, which
 * the writer and the reader share. The writer is first held to exact bytes, then its output goes
 * back through the reader to show that values survive the round trip. The reader also gets
 * handmade bytes with bad lines, other encodings and qualifiers, from a file and from memory, and
 * must report the same for both. A reader is opened first and then asked for the next record until
 * it answers End; a Bad line in between does not stop it. Tests that need files keep them in a
 * temporary folder of their own.
 */
#include "kit/delimited_text.h"
#include "kit/thai_codepage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pexa::delimited;

namespace {

// The lab staging file's layout: the program's own, with escapes.
Layout labLayout() {
    Layout l;
    l.escaped = true;
    // No numbers are given here, so the fields stand in the file in the order of this list.
    l.fields = {Field("cid"), Field("vstdate", FieldType::Date), Field("lab_items_code"), Field("lab_items_name"),
                Field("lab_order_result")};
    return l;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one when the bytes are
    // compared.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opened without the Text flag, so line ends reach the disk exactly as given on every platform.
// The file is closed when f goes out of scope, which makes the bytes complete before a reader
// opens the path. A failed ASSERT leaves only this helper, not the calling test.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QList<QVariantList> readRecords(const QString& path, const Layout& layout) {
    Reader r(layout);
    EXPECT_TRUE(r.open(path)) << r.error().toStdString();
    QList<QVariantList> out;
    QVariantList values;
    // A bad line fails the test but the loop goes on, so one run reports each of them.
    for (auto s = r.next(&values); s != Reader::Status::End; s = r.next(&values)) {
        EXPECT_EQ(s, Reader::Status::Record) << r.error().toStdString();
        out << values;
    }
    return out;
}

} // namespace

TEST(DelimitedText, WriterMakesHeaderAndCrLfLinesInUtf8) {
    QTemporaryDir dir;
    const QString path = dir.filePath("staging/pexa_import.text"); // the folder is made when missing
    QString error;
    // The null result in the second row becomes an empty last field, so that line ends with the
    // delimiter. Dates are written as yyyy-MM-dd.
    ASSERT_TRUE(writeFile(path, labLayout(),
                          {{"3100000000011", QDate(2024, 3, 5), "1284", "Total cholesterol", "212"},
                           {"3100000000011", QDate(2024, 3, 5), "2249", "eGFR", QVariant()}},
                          &error))
        << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("cid|vstdate|lab_items_code|lab_items_name|lab_order_result\r\n"
                                        "3100000000011|2024-03-05|1284|Total cholesterol|212\r\n"
                                        "3100000000011|2024-03-05|2249|eGFR|\r\n"));

    // A second use overwrites the file.
    ASSERT_TRUE(writeFile(path, labLayout(), {}, &error));
    // With no rows the header is still written, and nothing of the two earlier records remains.
    EXPECT_EQ(readAll(path), QByteArray("cid|vstdate|lab_items_code|lab_items_name|lab_order_result\r\n"));
}

TEST(DelimitedText, WhatTheWriterWritesTheReaderReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath("round.text");
    Layout l;
    l.escaped = true;
    l.fields = {Field("name"), Field("n", FieldType::Integer), Field("price", FieldType::Decimal),
                Field("day", FieldType::Date), Field("at", FieldType::DateTime)};
    // The names hold what could break a line apart: the delimiter, a line break and a backslash.
    // The file must have four line ends, one for the header and three for the records; the break
    // inside the second name would make a fifth if it were written as it is.
    const QList<QVariantList> rows = {
        {QStringLiteral("ผลปกติ | ไม่พบ"), 42, 12.35, QDate(2024, 2, 29), QDateTime(QDate(2024, 3, 1), QTime(8, 5, 9))},
        {QStringLiteral("two\r\nlines and a back\\slash"), -7, 0.1, QDate(2000, 1, 1),
         QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))},
        {QString(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    QString error;
    ASSERT_TRUE(writeFile(path, l, rows, &error)) << error.toStdString();
    // Every record stays on one line of its own.
    EXPECT_EQ(readAll(path).count("\r\n"), 4);

    const QList<QVariantList> back = readRecords(path, l);
    // Stops the test here when records are missing, since the checks below index the list
    // directly.
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back[0][0].toString(), rows[0][0].toString());
    EXPECT_EQ(back[0][1].toLongLong(), 42);
    EXPECT_DOUBLE_EQ(back[0][2].toDouble(), 12.35);
    EXPECT_EQ(back[0][3].toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(back[0][4].toDateTime(), rows[0][4].toDateTime());
    EXPECT_EQ(back[1][0].toString(), rows[1][0].toString());
    EXPECT_EQ(back[1][1].toLongLong(), -7);
    // Empty fields: an empty text, nulls of the other types.
    EXPECT_FALSE(back[2][0].isNull());
    // A null text does not come back as null: the file has only an empty field for both, and the
    // reader gives an empty, non-null string.
    EXPECT_EQ(back[2][0].toString(), "");
    for (int i = 1; i < 5; ++i)
        EXPECT_TRUE(back[2][i].isNull()) << i;
}

TEST(DelimitedText, FieldsAreConvertedByTypeOrRefused) {
    // A refused case leaves value empty, as it is compared only when ok is true. Dates must match
    // the field's format as well as the calendar: 2024-3-5 passes with the format yyyy-M-d, while
    // 2024-02-30 has the right form but no such day. Numbers may have spaces around them but no
    // grouping or decimal comma, and text keeps its spaces.
    struct Case {
        const char* text;
        Field field;
        bool ok;
        QVariant value;
    } cases[] = {
        {"2024-03-05", Field("d", FieldType::Date), true, QDate(2024, 3, 5)},
        {"2024-3-5", Field("d", FieldType::Date, "yyyy-M-d"), true, QDate(2024, 3, 5)},
        {"05/03/2024", Field("d", FieldType::Date), false, {}},
        {"2024-02-30", Field("d", FieldType::Date), false, {}},
        {"24-03-05", Field("d", FieldType::Date), false, {}},
        {"2024-03-05 13:30:00", Field("t", FieldType::DateTime), true, QDateTime(QDate(2024, 3, 5), QTime(13, 30))},
        {"2024-03-05", Field("t", FieldType::DateTime), false, {}},
        {" 1234 ", Field("n", FieldType::Integer), true, 1234},
        {"12a", Field("n", FieldType::Integer), false, {}},
        {"1.5", Field("n", FieldType::Integer), false, {}},
        {"1234.50", Field("x", FieldType::Decimal), true, 1234.5},
        {".5", Field("x", FieldType::Decimal), true, 0.5},
        {"1,234.50", Field("x", FieldType::Decimal), false, {}},
        {"12,5", Field("x", FieldType::Decimal), false, {}},
        {"  keeps its spaces ", Field("s"), true, QStringLiteral("  keeps its spaces ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QVariant v;
        QString problem;
        EXPECT_EQ(convert(QString::fromUtf8(c.text), c.field, &v, &problem), c.ok);
        if (c.ok) {
            // QVariant compares numbers by value, so the int 1234 in the table also matches a
            // wider integer type.
            EXPECT_EQ(v, c.value);
        } else {
            // A refusal must come with a reason, because the reader's user needs something to show
            // for the line.
            EXPECT_FALSE(problem.isEmpty());
        }
    }
}

TEST(DelimitedText, ReaderSkipsTheHeaderAndEmptyLinesAndNamesABadLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("in.text");
    Layout l;
    l.fields = {Field("code", FieldType::Text, {}, 2), Field("day", FieldType::Date, {}, 1)}; // fields picked by number
    // The byte-order mark is a literal of its own because a hex escape takes in every hex digit
    // that follows, and the d and a of "day" are such digits.
    writeBytes(path, "\xEF\xBB\xBF"
                     "day|code\r\n"
                     "2024-01-02|A\r\n"
                     "\r\n"
                     "2024-01-03|B\n"       // a bare LF ends a line too
                     "2024-13-01|C\r\n"     // line 5: no such month
                     "2024-01-04\r\n"       // line 6: too few fields
                     "2024-01-05|D|extra"); // the last line needs no line end; more fields are ignored
    Reader r(l);
    ASSERT_TRUE(r.open(path));
    QVariantList v;
    ASSERT_EQ(r.next(&v), Reader::Status::Record);
    EXPECT_EQ(v, (QVariantList{"A", QDate(2024, 1, 2)}));
    EXPECT_EQ(r.lineNumber(), 2);
    ASSERT_EQ(r.next(&v), Reader::Status::Record);
    EXPECT_EQ(v, (QVariantList{"B", QDate(2024, 1, 3)}));
    ASSERT_EQ(r.next(&v), Reader::Status::Bad);
    EXPECT_EQ(r.lineNumber(), 5);
    EXPECT_TRUE(r.error().contains("line 5")) << r.error().toStdString();
    ASSERT_EQ(r.next(&v), Reader::Status::Bad);
    EXPECT_EQ(r.lineNumber(), 6);
    // Reading goes on behind the two bad lines, so one bad line does not cost the records after
    // it.
    ASSERT_EQ(r.next(&v), Reader::Status::Record);
    EXPECT_EQ(v, (QVariantList{"D", QDate(2024, 1, 5)}));
    EXPECT_EQ(r.next(&v), Reader::Status::End);
    // At the end the bytes read equal the size, header, byte-order mark and skipped lines
    // included.
    EXPECT_EQ(r.bytesRead(), r.size());

    // A file that is not there is reported by open() itself, with a text in error().
    Reader missing(l);
    EXPECT_FALSE(missing.open(dir.filePath("none.text")));
    EXPECT_FALSE(missing.error().isEmpty());
}

TEST(DelimitedText, BytesInMemoryReadAsTheFileOfThoseBytes) {
    QTemporaryDir dir;
    Layout detect;
    detect.encoding = Encoding::Detect;
    detect.fields = {Field("name"), Field("n", FieldType::Integer)};
    Layout qualified;
    // The qualified case has a delimiter inside the quotes and quotes doubled within a value, the
    // places where splitting at each delimiter would go wrong.
    qualified.qualifier = u'"';
    qualified.fields = {Field("name"), Field("day", FieldType::Date)};
    // The encoding is the one the reader must report after opening. The same Thai word comes once
    // in code page 874 and once in UTF-8, so detection has to tell them apart by the bytes.
    const struct {
        const char* name;
        Layout layout;
        QByteArray bytes;
        Encoding encoding;
    } cases[] = {
        {"escaped, with a byte-order mark, a bad line and no last line end", labLayout(),
         "\xEF\xBB\xBF"
         "cid|vstdate|lab_items_code|lab_items_name|lab_order_result\r\n"
         "3100000000011|2024-03-05|1284|Total\\|cholesterol|212\r\n"
         "\r\n"
         "3100000000011|2024-13-05|1313|HbA1C|6.1\n"
         "3100000000011|2024-03-05\r\n"
         "3100000000011|2024-03-05|2249|eGFR|",
         Encoding::Utf8},
        {"code page 874, detected", detect, "name|n\r\n" + pexa::toWindows874(u"ผลปกติ|7") + "\r\n",
         Encoding::Windows874},
        {"UTF-8, detected", detect, QStringLiteral("name|n\r\nผลปกติ|7\r\nx|y\r\n").toUtf8(), Encoding::Utf8},
        {"qualified", qualified, "name|day\r\n\"a|b\"|2024-01-02\r\n\"say \"\"hi\"\"\"|\r\n", Encoding::Utf8},
        {"the header alone", labLayout(), "cid|vstdate|lab_items_code|lab_items_name|lab_order_result\r\n",
         Encoding::Utf8},
        {"nothing at all", labLayout(), "", Encoding::Utf8},
    };
    // Everything a load learns from the reader, record by record.
    const auto readAllOf = [](Reader& r) {
        QStringList seen;
        QVariantList values;
        for (auto s = r.next(&values); s != Reader::Status::End; s = r.next(&values)) {
            QStringList texts;
            for (const QVariant& v : values)
                texts << v.toString();
            // Line number and byte position go into the text with the values or the error, so two
            // readers that agree on the values but count differently still compare as unequal.
            seen << QStringLiteral("%1 line %2 at %3: %4")
                        .arg(s == Reader::Status::Record ? QStringLiteral("record") : QStringLiteral("bad"))
                        .arg(r.lineNumber())
                        .arg(r.bytesRead())
                        .arg(s == Reader::Status::Record ? texts.join(u'/') : r.error());
        }
        seen << QStringLiteral("end at %1 of %2").arg(r.bytesRead()).arg(r.size());
        return seen;
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("case%1.text").arg(++i));
        writeBytes(path, c.bytes);
        Reader fromFile(c.layout), fromBytes(c.layout);
        ASSERT_TRUE(fromFile.open(path)) << fromFile.error().toStdString();
        // Opened again, a reader reads the new bytes from their start.
        QVariantList values;
        ASSERT_TRUE(fromBytes.open(QByteArray("earlier|bytes\r\nread|before\r\n"), QStringLiteral("earlier")));
        // Moves the reader off its start before it is opened again. The status is not checked,
        // since read|before is no valid record in these layouts: it has too few fields, or a
        // second field that is neither a number nor a date.
        fromBytes.next(&values);
        // The file's path is given as the name of the bytes, so the error texts compared below
        // cannot differ by the name of the source.
        ASSERT_TRUE(fromBytes.open(c.bytes, path)) << fromBytes.error().toStdString();
        EXPECT_EQ(fromBytes.size(), c.bytes.size());
        EXPECT_EQ(fromBytes.encoding(), c.encoding);
        EXPECT_EQ(fromFile.encoding(), c.encoding);
        EXPECT_EQ(readAllOf(fromBytes), readAllOf(fromFile));
    }
}

TEST(DelimitedText, WriterRefusesWhatItCannotWriteAndLeavesNoOldFile) {
    QTemporaryDir dir;
    QString error;
    // Without escapes a value holding the delimiter would shift the fields after it.
    Layout plain;
    plain.fields = {Field("a"), Field("b")};
    const QString path = dir.filePath("plain.text");
    // This good write puts the older file in place that the refused write must remove.
    ASSERT_TRUE(writeFile(path, plain, {{"1", "2"}}, &error));
    EXPECT_FALSE(writeFile(path, plain, {{"1", "x|y"}}, &error));
    // The message quotes the refused value, so the record can be found in the data.
    EXPECT_TRUE(error.contains("x|y")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path)) << "the older file must not be read in place of the new one";

    // A folder that cannot be made (its parent is a file).
    writeBytes(dir.filePath("blocker"), "file");
    // Cleared so that the text checked next can only come from this call.
    error.clear();
    EXPECT_FALSE(writeFile(dir.filePath("blocker/sub/out.text"), plain, {{"1", "2"}}, &error));
    EXPECT_TRUE(error.contains("folder")) << error.toStdString();
}
