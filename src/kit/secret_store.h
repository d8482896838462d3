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

// Who can read a protected value. User: the Windows user who protected it (DPAPI's user scope).
// Machine: every user of this computer, and nobody on another (DPAPI's machine scope), for values
// kept in a file all the computer's users share. Elsewhere than on Windows both use the user's key.
enum class Scope { User, Machine };

bool isProtected(const QString& value);
QString protect(const QString& clear, Scope scope = Scope::User);
// Who can read what protect() gives in that scope on this computer, in words for IT staff.
QString scopeDescription(Scope scope);
// The clear text of a stored value; nothing when a protected value cannot be read on this computer
// (the key file is missing, damaged, readable by others, or another user's; DPAPI refuses), which
// is not the same as an empty password.
std::optional<QString> tryUnprotect(const QString& stored);
// The clear text, or an empty text when it cannot be read (for callers that treat both alike).
QString unprotect(const QString& stored);

// What the user is told when a stored password cannot be read; `where` names the file.
QString unreadableMessage(const QString& where);
// The same for a secret of the site's file, which only an administrator can write again.
QString unreadableSiteMessage(const QString& where);

// Where the per-user key lives (not used on Windows). Tests point it at a temporary folder.
QString keyFilePath();
void setKeyFilePath(const QString& path);

// The user's own copies of passwords, in the user's profile beside the key file, each kept under the
// settings file it stands in for, its section and its key: one user saving a password never touches
// another user's. Values are kept as given (protected by the caller).
namespace own {
QString storePath();
std::optional<QString> value(const QString& settingsFile, const QString& section, const QString& key);
void setValue(const QString& settingsFile, const QString& section, const QString& key, const QString& stored);
void remove(const QString& settingsFile, const QString& section, const QString& key);
} // namespace own

} // namespace secret
} // namespace pexa
