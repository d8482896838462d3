#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace pexa {

// Windows code page 874, the 8-bit Thai text of files that Thai government sites accept: ASCII, the
// Thai block U+0E01..U+0E5B at 0xA1..0xFB (TIS-620) and the code page's few punctuation extras.
// Qt has no such codec on every platform, so the program carries its own. A character the code page
// cannot hold is written as '?'.
QByteArray toWindows874(QStringView text);
// Whether every character of a text has a place in the code page (nothing would become '?').
bool fitsWindows874(QStringView text);
// Reads code page 874 bytes; a byte the code page leaves unassigned becomes U+FFFD.
QString fromWindows874(QByteArrayView bytes);

} // namespace pexa
