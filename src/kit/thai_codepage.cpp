/*
 * Converts between Unicode and code page 874, with one offset for the Thai letters and short
 * tables for the punctuation, and tells such bytes from UTF-8. The choice rests on isValidUtf8(),
 * a strict check of the whole input. decodeText() is handed the encoding, normally the one
 * detectTextEncoding() found, while fromClientText() decides for itself and falls back on a system
 * code page.
 */
#include "kit/thai_codepage.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <QList>

namespace pexa {

namespace {
// Both Thai ranges share one offset: U+0E3F gives 0x0E3F - 0x0E01 + 0xA1 = 0xDF. A '?' result may
// be a real question mark or a character without a place, which fitsWindows874() has to tell
// apart.
char encode(char32_t c) {
    if (c < 0x80) return char(c);
    // TIS-620 leaves 0xDB..0xDE unused, as Unicode leaves U+0E3B..U+0E3E.
    if ((c >= 0x0E01 && c <= 0x0E3A) || (c >= 0x0E3F && c <= 0x0E5B)) return char(c - 0x0E01 + 0xA1);
    // These pairs mirror `extras` in fromWindows874(); a change to one belongs in the other.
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
    // Indexed by the byte less 0x80: 0x85 is entry 5, U+2026.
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
    // Going by code points makes a character outside the BMP one '?' and not two.
    for (const uint c : text.toUcs4())
        out.append(encode(c));
    return out;
}

bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        // `least` is the smallest value that needs this length, which exposes overlong forms: E0
        // 80 80 decodes to 0, below 0x800.
        char32_t c = 0, least = 0;
        if (b >= 0xC2 && b <= 0xDF)
            more = 1, c = b & 0x1F, least = 0x80;
        else if (b >= 0xE0 && b <= 0xEF)
            more = 2, c = b & 0x0F, least = 0x800;
        else if (b >= 0xF0 && b <= 0xF4)
            more = 3, c = b & 0x07, least = 0x10000;
        else
            return false;
        // Must come before the loop, which would otherwise read past the end.
        if (i + more >= n) return false; // cut off at the end
        for (int k = 1; k <= more; ++k) {
            const unsigned char t = p[i + k];
            if ((t & 0xC0) != 0x80) return false;
            // Each byte adds six bits: E0 B8 81 goes from 0 to 0x38 to 0x0E01.
            c = (c << 6) | (t & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

TextEncoding detectTextEncoding(QByteArrayView bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return TextEncoding::Utf8;
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows874;
}

QString decodeText(QByteArrayView bytes, TextEncoding encoding) {
    if (encoding == TextEncoding::Windows874) return fromWindows874(bytes);
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
    return QString::fromUtf8(bytes);
}

QString fromClientText(const char* bytes, unsigned codePage) {
    // A null pointer is read as an empty text.
    const QByteArrayView view(bytes ? bytes : "");
    if (isValidUtf8(view)) return QString::fromUtf8(view);
#ifdef Q_OS_WIN
    // The first call only measures. Empty input has already returned as UTF-8, so 0 means the
    // conversion failed, for instance on an unknown code page.
    const int wide = MultiByteToWideChar(codePage, 0, view.data(), int(view.size()), nullptr, 0);
    if (wide > 0) {
        QString text(wide, Qt::Uninitialized);
        MultiByteToWideChar(codePage, 0, view.data(), int(view.size()), reinterpret_cast<wchar_t*>(text.data()), wide);
        return text;
    }
    return QString::fromLocal8Bit(view);
#else
    Q_UNUSED(codePage);
    return QString::fromLocal8Bit(view);
#endif
}

QString fromClientText(const char* bytes) {
#ifdef Q_OS_WIN
    return fromClientText(bytes, GetACP());
#else
    return fromClientText(bytes, 0);
#endif
}

} // namespace pexa
