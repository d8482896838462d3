#pragma once

#include <QString>

namespace pexa {

// Protects stored secrets (passwords in the settings files). On Windows the current user's DPAPI
// protects them; elsewhere a libsodium secretbox with a per-user key file (mode 0600, created on
// first use). A protected value carries a marker; a value without the marker is used as it stands,
// so a password typed into a file in clear still works.
namespace secret {

inline constexpr auto marker = "enc1:";

bool isProtected(const QString& value);
QString protect(const QString& clear);
// Returns the clear text; a value that cannot be unprotected (another user's key) gives an empty text.
QString unprotect(const QString& stored);

// Where the per-user key lives (not used on Windows). Tests point it at a temporary folder.
QString keyFilePath();
void setKeyFilePath(const QString& path);

} // namespace secret
} // namespace pexa
