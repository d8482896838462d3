#pragma once

#include <QString>

namespace pexa {

// The program's folder: settings files and the update log live beside the executable.
// Tests redirect it to a temporary folder.
QString programDir();
void setProgramDir(const QString& dir);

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
void setValue(const QString& section, const QString& key, const QString& value);
void setSecret(const QString& section, const QString& key, const QString& clear);
} // namespace site

} // namespace pexa
