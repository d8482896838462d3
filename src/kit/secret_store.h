#pragma once

#include <QString>
#include <optional>

namespace pexa {

// Protects stored secrets (passwords in the settings files). On Windows the current user's DPAPI
// protects them; elsewhere a libsodium secretbox with a per-user key file (mode 0600, created on
// first use). A protected value carries a marker; a value without the marker is used as it stands,
// so a password typed into a file in clear still works.
namespace secret {

inline constexpr auto marker = "enc1:";

bool isProtected(const QString& value);
QString protect(const QString& clear);
// The clear text of a stored value; nothing when a protected value cannot be read on this computer
// (the key file is missing, damaged, readable by others, or another user's; DPAPI refuses), which
// is not the same as an empty password.
std::optional<QString> tryUnprotect(const QString& stored);
// The clear text, or an empty text when it cannot be read (for callers that treat both alike).
QString unprotect(const QString& stored);

// What the user is told when a stored password cannot be read; `where` names the file.
QString unreadableMessage(const QString& where);

// Where the per-user key lives (not used on Windows). Tests point it at a temporary folder.
QString keyFilePath();
void setKeyFilePath(const QString& path);

} // namespace secret
} // namespace pexa
