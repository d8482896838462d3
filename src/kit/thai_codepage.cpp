#include "kit/thai_codepage.h"

#include <QList>

namespace pexa {

namespace {
char encode(char32_t c) {
    if (c < 0x80) return char(c);
    // TIS-620 leaves 0xDB..0xDE unused, as Unicode leaves U+0E3B..U+0E3E.
    if ((c >= 0x0E01 && c <= 0x0E3A) || (c >= 0x0E3F && c <= 0x0E5B)) return char(c - 0x0E01 + 0xA1);
    switch (c) {
    case 0x00A0:
        return char(0xA0);
    case 0x20AC:
        return char(0x80);
    case 0x2026:
        return char(0x85);
    case 0x2018:
        return char(0x91);
    case 0x2019:
        return char(0x92);
    case 0x201C:
        return char(0x93);
    case 0x201D:
        return char(0x94);
    case 0x2022:
        return char(0x95);
    case 0x2013:
        return char(0x96);
    case 0x2014:
        return char(0x97);
    default:
        return '?';
    }
}
} // namespace

bool fitsWindows874(QStringView text) {
    for (const uint c : text.toUcs4())
        if (c != '?' && encode(c) == '?') return false;
    return true;
}

QString fromWindows874(QByteArrayView bytes) {
    static const char16_t extras[0x20] = {0x20AC, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0x2026, 0xFFFD, 0xFFFD,
                                          0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD,
                                          0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD};
    QString out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80)
            out.append(QChar(b));
        else if (b < 0xA0)
            out.append(QChar(extras[b - 0x80]));
        else if (b == 0xA0)
            out.append(QChar(0x00A0));
        else if ((b >= 0xA1 && b <= 0xDA) || (b >= 0xDF && b <= 0xFB))
            out.append(QChar(char16_t(0x0E01 + b - 0xA1)));
        else
            out.append(QChar(0xFFFD));
    }
    return out;
}

QByteArray toWindows874(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    for (const uint c : text.toUcs4())
        out.append(encode(c));
    return out;
}

} // namespace pexa
