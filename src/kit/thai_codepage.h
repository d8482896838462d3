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

// The two encodings of the Thai text files the program reads.
enum class TextEncoding { Utf8, Windows874 };
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or cut-off sequences).
bool isValidUtf8(QByteArrayView bytes);
// A file's encoding from its bytes: UTF-8 when they start with its byte-order mark or are valid
// UTF-8 throughout (plain ASCII included); code page 874 otherwise, as files of Thai government
// offices come.
TextEncoding detectTextEncoding(QByteArrayView bytes);
// Bytes in the given encoding as text; a UTF-8 byte-order mark at the start is dropped.
QString decodeText(QByteArrayView bytes, TextEncoding encoding);

// A message of the database client library. The server's texts come in UTF-8, but the library's own
// on Windows carry the system's texts (a DLL that cannot load, a TLS failure) in the system's ANSI
// code page, 874 on a Thai Windows: bytes that are not UTF-8 are read in that code page.
QString fromClientText(const char* bytes);
// The same with the code page given (Windows only; elsewhere the locale's encoding is used).
QString fromClientText(const char* bytes, unsigned codePage);

} // namespace pexa
