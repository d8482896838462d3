/*
 * Keeps the health-centre connection in line with Mysetting.ini and sets up other named
 * connections from the site settings. The module's constructor reads the site's default password,
 * registers the connection and applies the settings; connect_MoConn applies them again and leaves
 * the connection closed, while connectNow goes on to open it. The settings are read into the
 * members first, so a key missing from the file keeps the value last in use. A password that
 * cannot be read does not stop the set-up: it is recorded as a refusal under the connection's
 * name.
 */
#include "data/module.h"

#include "data/settings.h"
#include "data/sql.h"
#include "kit/ini_file.h"
#include "kit/secret_store.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <stdexcept>

namespace pexa {

namespace {
TModuleFrm* g_module = nullptr;
QString g_loginName;
} // namespace

void setLoginName(const QString& loginName) { g_loginName = loginName; }
QString loginName() { return g_loginName; }

QString dialHost(const QString& server) {
    return server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ? QStringLiteral("127.0.0.1") : server;
}

QString connectOptions(int connectTimeoutSeconds, const QString& extra) {
    // Reads and writes give up as well as connecting does, so a stalled line ends in an error
    // instead of a frozen screen.
    bool ok = false;
    int io = site::value(QStringLiteral("database"), QStringLiteral("timeout_seconds")).toInt(&ok);
    // A missing, non-numeric, zero or negative setting ends up here, so the time-out cannot be
    // switched off from the settings.
    if (!ok || io <= 0) io = 30;
    // %2 stands twice and one arg() fills both: with 10 and no setting, connecting gets 10
    // seconds, reading and writing 30 each.
    QString options = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
                          .arg(connectTimeoutSeconds)
                          .arg(io);
    if (!extra.isEmpty()) options += u';' + extra;
    return options;
}

QString configureFromSite(const QString& connection, const QString& section, const QString& options) {
    // An existing connection is looked up without opening it; adding the same name again would
    // replace it under objects that still use it.
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
    db.close();
    db.setHostName(dialHost(site::value(section, QStringLiteral("host"))));
    db.setPort(site::value(section, QStringLiteral("port")).toInt());
    db.setDatabaseName(site::value(section, QStringLiteral("database")));
    db.setUserName(site::value(section, QStringLiteral("user")));
    const auto password = site::trySecret(section, QStringLiteral("password"));
    db.setPassword(password.value_or(QString()));
    const QString refusal =
        password ? QString() : secret::unreadableSiteMessage(QStringLiteral("pexa-site.ini [%1]").arg(section));
    // Set on each call, also with an empty text, so a refusal from an earlier set-up does not
    // outlive a password that can now be read.
    sql::setOpenRefusal(connection, refusal);
    db.setConnectOptions(options);
    return refusal;
}

TModuleFrm::TModuleFrm(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("TModuleFrm"));
    g_module = this;
    // Read before the settings are applied, because applySettings falls back to password_ when
    // Mysetting.ini has no PASS.
    const auto defaultPassword = site::trySecret(QStringLiteral("health_centre"), QStringLiteral("default_password"));
    password_ = defaultPassword.value_or(QString());
    defaultPasswordUnreadable_ = !defaultPassword.has_value();
    if (!QSqlDatabase::contains(conn::healthCentre)) QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn::healthCentre);
    try {
        connect_MoConn();
    } catch (const std::exception& e) {
        // Reported by start-up with its own text; the connection keeps the values it had.
        startupError_ = QString::fromUtf8(e.what());
    }
}

TModuleFrm::~TModuleFrm() {
    if (g_module == this) g_module = nullptr;
}

TModuleFrm* TModuleFrm::instance() { return g_module; }

void TModuleFrm::applySettings() {
    IniFile ini(mySettingPath());
    ini.load();
    const QString section = QString::fromLatin1(connectSection);
    // Each key falls back to the value in use, as the connection would keep it.
    database_ = ini.value(section, QStringLiteral("DB"), database_);
    user_ = ini.value(section, QStringLiteral("USER"), user_);
    QString refusal;
    // Three cases: a readable PASS replaces the password, an unreadable one sets a refusal, and an
    // absent one keeps the password in use, refused only if that is the unreadable site default.
    if (const auto stored = passwords::read(ini, section, QStringLiteral("PASS")); stored.present) {
        const auto& clear = stored.clear;
        password_ = clear.value_or(QString());
        defaultPasswordUnreadable_ = false; // the site's default is no longer the value in use
        // Never tried with an empty password in its place: the user is told to enter it again.
        if (!clear) refusal = secret::unreadableMessage(QStringLiteral("Mysetting.ini"));
    } else if (defaultPasswordUnreadable_) {
        refusal = secret::unreadableSiteMessage(QStringLiteral("pexa-site.ini [health_centre]"));
    }
    server_ = ini.value(section, QStringLiteral("SERVER"), server_);
    const QString portText = ini.value(section, QStringLiteral("PORT"), QString::number(port_));
    bool ok = false;
    const int port = portText.trimmed().toInt(&ok);
    // " 3307 " passes after trimming, while "abc", "0" and "70000" throw. The throw comes before
    // the connection is touched, so port_ and the connection stay as they were, but the other
    // members already hold the new values.
    if (!ok || port <= 0 || port > 65535)
        throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(portText).toStdString());
    port_ = port;

    QSqlDatabase db = QSqlDatabase::database(conn::healthCentre, false);
    db.close();
    db.setHostName(dialHost(server_));
    db.setPort(port_);
    db.setDatabaseName(database_);
    db.setUserName(user_);
    db.setPassword(password_);
    db.setConnectOptions(connectOptions(10));
    sql::setOpenRefusal(conn::healthCentre, refusal);
}

void TModuleFrm::connect_MoConn() { applySettings(); }

bool TModuleFrm::connectNow() {
    try {
        applySettings();
        // Must follow applySettings, which closes the connection and sets the refusal this call
        // has to respect.
        sql::database(conn::healthCentre);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TModuleFrm::storedPasswordUnreadable() const {
    try {
        // Reads the file afresh instead of the members, so it reflects what is stored now; a file
        // that cannot be read counts as false.
        const auto stored = passwords::read(mySettingPath(), QString::fromLatin1(connectSection), QStringLiteral("PASS"));
        return stored.present && !stored.clear;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace pexa
