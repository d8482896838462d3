// Files from elsewhere: their encoding, the layout's formats, quoted fields, saved profiles.
#include "kit/delimited_text.h"
#include "kit/import_profile.h"
#include "kit/thai_codepage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::delimited;

TEST(ThaiTextFiles, EncodingIsDetectedFromTheBytes) {
    // A leading byte-order mark settles it for UTF-8, whatever follows. Without one, bytes that
    // form strict UTF-8 are taken as such and the rest as code page 874. Dropping one byte leaves
    // the final three-byte character unfinished, C0 AF spells a slash in two bytes, and ED A0 80
    // would be U+D800, so these three fall to the code page.
    const QString thai = QStringLiteral("นางสมศรี ใจดี|ณัฐฐ์");
    struct Case {
        const char* what;
        QByteArray bytes;
        TextEncoding expected;
    } cases[] = {
        {"UTF-8 Thai", thai.toUtf8(), TextEncoding::Utf8},
        {"a byte-order mark before code page bytes", "\xEF\xBB\xBF" + toWindows874(thai), TextEncoding::Utf8},
        {"code page 874 Thai", toWindows874(thai), TextEncoding::Windows874},
        {"plain ASCII", "3100000000011|Mr|John", TextEncoding::Utf8},
        {"UTF-8 cut off at the end", thai.toUtf8().chopped(1), TextEncoding::Windows874},
        {"an overlong form", "\xC0\xAF", TextEncoding::Windows874},
        {"a surrogate", "\xED\xA0\x80", TextEncoding::Windows874},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(detectTextEncoding(c.bytes), c.expected);
    }
    EXPECT_EQ(decodeText(toWindows874(thai), TextEncoding::Windows874), thai);
    // The mark is an encoding sign and must not turn up as a character in the text.
    EXPECT_EQ(decodeText("\xEF\xBB\xBF" + thai.toUtf8(), TextEncoding::Utf8), thai);
}

TEST(ThaiTextFiles, TheLayoutsFormatsReadDatesNumbersAndTruth) {
    // The separator has to make sense as grouping: 1,234,567.25 is read, while 1,2, is refused. 29
    // February passes for 2024 and fails for 2023.
    Layout l;
    l.dateFormat = QStringLiteral("yyyyMMdd");
    l.thousandsSeparator = u',';
    const Field date("d", FieldType::Date), number("n", FieldType::Decimal), truth("b", FieldType::Boolean);
    struct Case {
        QString text;
        const Field* field;
        QVariant expected; // invalid: refused
    } cases[] = {
        {"20240229", &date, QDate(2024, 2, 29)},
        {"20230229", &date, {}},
        {"2024011", &date, {}}, // not eight digits
        {"202401011", &date, {}},
        {"2024-01-01", &date, {}},
        {"1,234,567.25", &number, 1234567.25},
        {"-1,000", &number, -1000.0},
        {"1,2,", &number, {}},
        {"12.5", &number, 12.5},
        {"True", &truth, true},
        {"false", &truth, false},
        {"yes", &truth, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QVariant v;
        QString problem;
        const bool ok = convert(c.text, *c.field, l, &v, &problem);
        EXPECT_EQ(ok, c.expected.isValid()) << problem.toStdString();
        // The value is compared just for accepted texts; a refusal is judged by the return value.
        if (ok) {
            EXPECT_EQ(v, c.expected);
        }
    }
    // An empty text is no error, even for a Boolean that refuses "yes": it converts to a null
    // value.
    QVariant v;
    EXPECT_TRUE(convert("", truth, l, &v));
    EXPECT_TRUE(v.isNull());
    // A field's own format wins over the layout's.
    EXPECT_TRUE(convert("01/02/2024", Field("d", FieldType::Date, "dd/MM/yyyy"), l, &v));
    // Day first, so this is 1 February. The layout's yyyyMMdd would not fit this text.
    EXPECT_EQ(v.toDate(), QDate(2024, 2, 1));
}

TEST(ThaiTextFiles, QualifiedFieldsMayHoldTheDelimiter) {
    // A qualifier counts where a field begins with it: there it protects the delimiter, and a
    // doubled one stands for one. The quote inside x"y is plain text, and || yields an empty
    // field.
    EXPECT_EQ(splitQualified(R"(a|"b|c"|"say ""hi"""||x"y)", u'|', u'"'),
              (QStringList{"a", "b|c", "say \"hi\"", "", "x\"y"}));
    Layout l;
    l.qualifier = u'"';
    EXPECT_EQ(splitLine(R"("1|2"|3)", l), (QStringList{"1|2", "3"}));
}

TEST(ThaiTextFiles, TheReaderDetectsACodePageFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("f.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(toWindows874(QStringLiteral("id|name|day\r\n1|นางสมศรี|25670101\r\n")));
    // Writes are buffered, so the file must be closed before the reader opens it by path.
    f.close();
    Layout l;
    l.encoding = Encoding::Detect;
    l.dateFormat = QStringLiteral("yyyyMMdd");
    l.fields = {Field("id", FieldType::Integer), Field("name"), Field("day", FieldType::Date)};
    Reader r(l);
    ASSERT_TRUE(r.open(path));
    EXPECT_EQ(r.encoding(), Encoding::Windows874);
    QVariantList values;
    ASSERT_EQ(r.next(&values), Reader::Status::Record) << r.error().toStdString();
    EXPECT_EQ(values[1].toString(), QStringLiteral("นางสมศรี"));
    // The year stays 2567 as written: unlike the dates on an ID card, it is not moved by 543
    // years.
    EXPECT_EQ(values[2].toDate(), QDate(2567, 1, 1));

    QStringList lines;
    // Starts as the wrong answer, so the check below proves that the call sets it. Five lines are
    // asked for and the file's two come back, header included, without their line ends.
    Encoding used = Encoding::Utf8;
    ASSERT_TRUE(readFirstLines(path, Encoding::Detect, 5, &lines, &used));
    EXPECT_EQ(used, Encoding::Windows874);
    EXPECT_EQ(lines, (QStringList{"id|name|day", QStringLiteral("1|นางสมศรี|25670101")}));
}

TEST(ThaiTextFiles, ProfilesRoundTripAndRefuseStrangeNamesAndColumns) {
    QTemporaryDir dir;
    // The root is shared by the whole process, which is why the test sets it back at the end,
    // before the temporary folder goes.
    setProfileRoot(dir.path());
    Layout base;
    base.fields = {Field("A"), Field("B", FieldType::Date), Field("C", FieldType::Decimal)};
    Layout mine = base;
    mine.delimiter = u';';
    mine.qualifier = u'\'';
    mine.firstDataLine = 4;
    mine.encoding = Encoding::Windows874;
    mine.dateFormat = QStringLiteral("dd.MM.yyyy");
    mine.decimalPoint = u',';
    mine.thousandsSeparator = QChar();
    mine.trueText = QStringLiteral("Y");
    mine.falseText = QStringLiteral("N");
    // Order and types differ from the base on purpose. Loading takes both from the base and just
    // the positions from the profile: A comes first with position 5, then C as Decimal although
    // saved as Text.
    mine.fields = {Field("C", FieldType::Text, QString(), 1), Field("A", FieldType::Text, QString(), 5)};
    ASSERT_TRUE(saveProfile("t", "monthly", mine));

    const auto back = loadProfile("t", "monthly", base);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->delimiter, QChar(u';'));
    EXPECT_EQ(back->qualifier, QChar(u'\''));
    EXPECT_EQ(back->firstDataLine, 4);
    EXPECT_EQ(back->encoding, Encoding::Windows874);
    EXPECT_EQ(back->dateFormat, "dd.MM.yyyy");
    EXPECT_EQ(back->decimalPoint, QChar(u','));
    EXPECT_TRUE(back->thousandsSeparator.isNull());
    EXPECT_EQ(back->trueText + back->falseText, "YN");
    ASSERT_EQ(back->fields.size(), 2) << "B is not imported";
    EXPECT_EQ(back->fields[0].column, "A"); // in the base's order
    EXPECT_EQ(back->fields[0].field, 5);
    EXPECT_EQ(back->fields[1].type, FieldType::Decimal) << "types stay the program's";

    // Refused are an empty name, a leading blank or dot, both slashes and a colon. A blank inside,
    // as in "other table", is fine.
    for (const char* name : {"", " x", "../x", "a/b", "a\\b", ".hidden", "con:x"})
        EXPECT_FALSE(saveProfile("t", QString::fromLatin1(name), mine)) << name;
    // Saving does not compare columns with a base. The unknown Z comes to light on loading, and
    // the error names it.
    Layout other = base;
    other.fields = {Field("Z")};
    ASSERT_TRUE(saveProfile("t", "other table", other));
    QString error;
    EXPECT_FALSE(loadProfile("t", "other table", base, &error));
    EXPECT_TRUE(error.contains("Z"));
    // Lists the two saved profiles and nothing from the refused names.
    EXPECT_EQ(profileNames("t"), (QStringList{"monthly", "other table"}));
    EXPECT_TRUE(removeProfile("t", "monthly"));
    EXPECT_EQ(profileNames("t"), QStringList{"other table"});
    setProfileRoot({});
}
