#include "data/settings.h"

#include "kit/ini_file.h"
#include "kit/secret_store.h"

#include <QHash>

namespace pexa {

namespace {
// Built-in values of the site settings. Secrets have no built-in value: a site that needs one
// puts it, protected, into pexa-site.ini.
const QHash<QString, QString>& siteDefaults() {
    static const QHash<QString, QString> d = {
        {"central/host", "127.0.0.1"},
        {"central/port", "33006"},
        {"central/database", "pexa"},
        {"central/user", "root"},
        {"hospital/host", "127.0.0.1"},
        {"hospital/port", "3306"},
        {"hospital/database", "hos"},
        {"hospital/user", "root"},
        {"hospital/tunnel_url", ""},
        {"hospital/tunnel_user", ""},
        // The public half of the release key: only packages it signed are installed.
        {"update/public_key", "43a2a7323313b623a6c633690d4bae8dce181e8e616a5290bdd7354b0ec16d6f"},
        {"update/descriptor_url", "https://pexa.example/programs/update_Pexa.INF"},
        {"web/page_url", "https://pexa.example/"},
        {"health_centre/name", "โรงพยาบาลส่งเสริมสุขภาพตำบล"},
        {"health_centre/district", ""},
        {"health_centre/province", ""},
        {"cup/main_name", "Vardola"},
        {"cup/other_name", "ORVANE"},
        {"breast/national_site", "https://pexa.example/bse/"},
        {"breast/provincial_site", "https://province.pexa.example/bse/"},
        {"breast/national_caption", "โครงการสืบสานพระราชปณิธานต้านมะเร็งเต้านม"},
        {"staging/folder", ""},
        {"database/timeout_seconds", "30"},
    };
    return d;
}

QString siteKey(const QString& section, const QString& key) { return section.toLower() + u'/' + key.toLower(); }
} // namespace

QString mySettingPath() { return programDir() + QStringLiteral("/Mysetting.ini"); }
QString siteSettingsPath() { return programDir() + QStringLiteral("/pexa-site.ini"); }

namespace site {
QString value(const QString& section, const QString& key) {
    IniFile f(siteSettingsPath());
    f.load();
    return f.value(section, key, siteDefaults().value(siteKey(section, key)));
}

QString secret(const QString& section, const QString& key) { return secret::unprotect(value(section, key)); }

void setValue(const QString& section, const QString& key, const QString& v) {
    IniFile f(siteSettingsPath());
    f.load();
    f.setValue(section, key, v);
    f.save();
}

void setSecret(const QString& section, const QString& key, const QString& clear) {
    setValue(section, key, secret::protect(clear));
}
} // namespace site

} // namespace pexa
