#pragma once

#include "kit/program_dir.h"

#include <QString>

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
void setValue(const QString& section, const QString& key, const QString& value);
void setSecret(const QString& section, const QString& key, const QString& clear);
} // namespace site

} // namespace pexa
