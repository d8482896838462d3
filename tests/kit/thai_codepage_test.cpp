/*
 * Runs toWindows874 over a table of texts and compares its bytes with ones written out by hand,
 * naming the failing row through SCOPED_TRACE.
 */
#include "kit/thai_codepage.h"

#include <QString>
#include <gtest/gtest.h>

using namespace pexa;

TEST(ThaiCodePage, EncodesTheThaiBlockAsciiAndTheExtras) {
    struct Case {
        const char* what;
        QString text;
        // In the last row the emoji is a surrogate pair, two QChars, yet it must give a single
        // question mark: three characters in, three bytes out, not four.
        QByteArray bytes;
    } cases[] = {
        {"ascii stays as it is", QStringLiteral("PID|2024-03-05\r\n"), QByteArray("PID|2024-03-05\r\n")},
        // ko kai, the first letter, and the last character of the block (khomut).
        {"ends of the Thai block", QString(QChar(0x0E01)) + QChar(0x0E5B), QByteArray("\xA1\xFB")},
        {"phinthu and the baht sign around the gap", QString(QChar(0x0E3A)) + QChar(0x0E3F), QByteArray("\xDA\xDF")},
        {"a Thai word with vowels and tone marks", QString::fromUtf8("ปกติ"), QByteArray("\xBB\xA1\xB5\xD4")},
        {"the word of a name", QString::fromUtf8("นาง สมหญิง"), QByteArray("\xB9\xD2\xA7 \xCA\xC1\xCB\xAD\xD4\xA7")},
        {"euro, ellipsis, quotes, bullet and dashes", QString::fromUtf8("€…‘’“”•–—\u00A0"),
         QByteArray("\x80\x85\x91\x92\x93\x94\x95\x96\x97\xA0")},
        {"what the code page cannot hold", QString::fromUtf8("é\u0E3B😀"), QByteArray("???")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Hex text keeps bytes above 7F readable in a failure message.
        EXPECT_EQ(toWindows874(c.text).toHex(' '), c.bytes.toHex(' '));
    }
}
