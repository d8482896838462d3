#pragma once

#include <QByteArray>
#include <QStringView>

namespace pexa {

// Windows code page 874, the 8-bit Thai text of files that Thai government sites accept: ASCII, the
// Thai block U+0E01..U+0E5B at 0xA1..0xFB (TIS-620) and the code page's few punctuation extras.
// Qt has no such codec on every platform, so the program carries its own. A character the code page
// cannot hold is written as '?'.
QByteArray toWindows874(QStringView text);

} // namespace pexa
