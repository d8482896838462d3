#include "data/mo_hos_vardola.h"

#include "data/module.h"
#include "data/settings.h"
#include "data/sql.h"
#include "kit/http_tunnel.h"
#include "kit/secret_store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

namespace pexa {

namespace {
TMoHosVardolaFrm* g_hospital = nullptr;
const QString section = QStringLiteral("hospital");
constexpr int connectTimeoutSeconds = 3;
} // namespace

TMoHosVardolaFrm::TMoHosVardolaFrm(QObject* parent, bool connectNow) : QObject(parent) {
    setObjectName(QStringLiteral("TMoHosVardolaFrm"));
    // Read only, compressed, and quick to give up: the hospital is reached over the network.
    refusal_ = configureFromSite(conn::hospital, section,
                                 connectOptions(connectTimeoutSeconds, QStringLiteral("CLIENT_COMPRESS=1")));
    QSqlDatabase db = QSqlDatabase::database(conn::hospital, false);
    // Hosxp data holds zero dates; this connection reads them as null.
    db.driver()->setProperty(sql::zeroDatesAsNullProperty, true);

    const QString tunnelUrl = site::value(section, QStringLiteral("tunnel_url")).trimmed();
    // The gateway is never tried with an empty password in place of one that cannot be read: the user
    // is told as for the database password.
    const auto tunnelPassword = tunnelUrl.isEmpty()
                                    ? std::optional<QString>(QString())
                                    : site::trySecret(section, QStringLiteral("tunnel_password"));
    if (!tunnelPassword && refusal_.isEmpty()) {
        refusal_ = secret::unreadableSiteMessage(QStringLiteral("pexa-site.ini [%1]").arg(section));
        sql::setOpenRefusal(conn::hospital, refusal_);
    }
    if (!tunnelUrl.isEmpty() && refusal_.isEmpty()) {
        TunnelSettings t;
        t.gateway = QUrl(tunnelUrl);
        t.user = site::value(section, QStringLiteral("tunnel_user"));
        t.password = *tunnelPassword;
        t.targetHost = site::value(section, QStringLiteral("host"));
        t.targetPort = site::value(section, QStringLiteral("port")).toInt();
        t.connectTimeoutMs = connectTimeoutSeconds * 1000;
        t.caFile = site::value(section, QStringLiteral("tunnel_ca_file"));
        tunnel_ = std::make_unique<HttpTunnel>(std::move(t));
        if (!tunnel_->start())
            throw DbError(QStringLiteral("Hospital gateway: %1").arg(tunnel_->lastError()), QStringLiteral("2003"),
                          conn::hospital);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(tunnel_->port());
    }
    g_hospital = this;
    if (!connectNow) return;
    try {
        connect_MoConn();
    } catch (...) {
        // The destructor does not run for a constructor that throws.
        g_hospital = nullptr;
        throw;
    }
}

TMoHosVardolaFrm::~TMoHosVardolaFrm() {
    if (g_hospital == this) g_hospital = nullptr;
    // The connection dials this module's forwarder: it closes before the forwarder does.
    if (tunnel_ && QSqlDatabase::contains(conn::hospital)) QSqlDatabase::database(conn::hospital, false).close();
}

TMoHosVardolaFrm* TMoHosVardolaFrm::instance() {
    return g_hospital;
}

TMoHosVardolaFrm* TMoHosVardolaFrm::renew() {
    static QPointer<TMoHosVardolaFrm> made;
    delete made.data();
    made = new TMoHosVardolaFrm(QCoreApplication::instance(), false);
    return made;
}

void TMoHosVardolaFrm::connect_MoConn() {
    QSqlDatabase db = QSqlDatabase::database(conn::hospital, false);
    if (db.isOpen()) return;
    if (!refusal_.isEmpty()) throw DbError(refusal_, QStringLiteral("stored-password"), conn::hospital);
    if (tunnel_) tunnel_->clearLastError();
    if (db.open()) {
        sql::refuseLocalFiles(db);
        return;
    }
    const QSqlError e = db.lastError();
    QString text = sql::errorText(e);
    // The driver only sees a lost connection; the forwarder knows what the gateway said.
    const QString gateway = tunnel_ ? tunnel_->lastError() : QString();
    if (!gateway.isEmpty()) text = QStringLiteral("Hospital gateway: %1\n%2").arg(gateway, text);
    throw DbError(text, e.nativeErrorCode(), conn::hospital);
}

} // namespace pexa
