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
        {"passwords/scope", "user"},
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

std::optional<QString> trySecret(const QString& section, const QString& key) {
    return passwords::read(siteSettingsPath(), section, key).clear;
}

QString secret(const QString& section, const QString& key) { return trySecret(section, key).value_or(QString()); }

void setValue(const QString& section, const QString& key, const QString& v) {
    IniFile f(siteSettingsPath());
    f.load();
    f.setValue(section, key, v);
    f.save();
}

// The site's file is shared by every user of the computer, so what an administrator puts into it is
// protected for the machine.
void setSecret(const QString& section, const QString& key, const QString& clear) {
    setValue(section, key, secret::protect(clear, secret::Scope::Machine));
}
} // namespace site

namespace passwords {
secret::Scope scope() {
    return site::value(QStringLiteral("passwords"), QStringLiteral("scope")).trimmed().compare(u"machine", Qt::CaseInsensitive) == 0
               ? secret::Scope::Machine
               : secret::Scope::User;
}

Stored read(const QString& settingsFile, const QString& section, const QString& key) {
    IniFile f(settingsFile);
    f.load();
    return read(f, section, key);
}

Stored read(const IniFile& f, const QString& section, const QString& key) {
    const QString& settingsFile = f.path();
    Stored fromFile;
    if (f.contains(section, key)) fromFile = {true, secret::tryUnprotect(f.value(section, key))};
    Stored own;
    if (const auto stored = secret::own::value(settingsFile, section, key)) own = {true, secret::tryUnprotect(*stored)};
    // The scope decides which copy speaks first; an unreadable one gives way to a readable one.
    const bool fileFirst = scope() == secret::Scope::Machine;
    const Stored& first = fileFirst ? fromFile : own;
    const Stored& second = fileFirst ? own : fromFile;
    if (first.clear) return first;
    if (second.clear) return second;
    return first.present ? first : second;
}

void write(const QString& settingsFile, const QString& section, const QString& key, const QString& clear) {
    IniFile f(settingsFile);
    f.load();
    if (scope() == secret::Scope::User) {
        secret::own::setValue(settingsFile, section, key, secret::protect(clear, secret::Scope::User));
        // A password typed into the shared file in clear stays what the other users read, but no
        // longer in clear: every user of the computer can still read it, nobody else.
        const QString shared = f.value(section, key);
        if (f.contains(section, key) && !secret::isProtected(shared)) {
            f.setValue(section, key, secret::protect(shared, secret::Scope::Machine));
            f.save();
        }
        return;
    }
    f.setValue(section, key, secret::protect(clear, secret::Scope::Machine));
    f.save();
    secret::own::remove(settingsFile, section, key);
}
} // namespace passwords

} // namespace pexa
