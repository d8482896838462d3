#pragma once

#include "kit/ini_file.h"
#include "kit/program_dir.h"
#include "kit/secret_store.h"

#include <QString>
#include <optional>

namespace pexa {

// Mysetting.ini beside the executable, section "connect": the health-centre connection.
QString mySettingPath();
inline constexpr auto connectSection = "connect";

// pexa-site.ini beside the executable: everything site-specific that Mysetting.ini does not hold
// (central and hospital servers and accounts, tunnel, update and web addresses, printed names, ...).
// A missing key takes its built-in default. Passwords are stored protected (see secret_store.h).
QString siteSettingsPath();

namespace site {
QString value(const QString& section, const QString& key);
// A password or other secret: read and unprotected. Never log or show the result.
QString secret(const QString& section, const QString& key);
// The same, or nothing when it is stored but cannot be read by this user (not an empty password).
std::optional<QString> trySecret(const QString& section, const QString& key);
void setValue(const QString& section, const QString& key, const QString& value);
void setSecret(const QString& section, const QString& key, const QString& clear);
} // namespace site

// The passwords of the settings files. Several Windows users share one computer and its files: under
// the default user scope the health-centre password a user saves is kept in that user's own profile,
// so one user's save never makes another's unreadable; a site whose users all share one database
// account sets [passwords] scope=machine in pexa-site.ini, and the password is kept in Mysetting.ini
// protected for every user of the computer. The secrets of pexa-site.ini, which only an administrator
// writes, are read the same way: the user's own copy first, then the file's value.
namespace passwords {
secret::Scope scope();

struct Stored {
    bool present = false;          // the file or the user's profile holds the password at all
    std::optional<QString> clear;  // nothing when it is there but cannot be read by this user
};
Stored read(const QString& settingsFile, const QString& section, const QString& key);
// The same from a settings file the caller has loaded already.
Stored read(const IniFile& settingsFile, const QString& section, const QString& key);
// Keeps the password as the scope says: in the user's own profile (the shared file untouched), or in
// the file protected for the machine (and the user's own copy, which would stand in front of it, gone).
void write(const QString& settingsFile, const QString& section, const QString& key, const QString& clear);
} // namespace passwords

} // namespace pexa
