/*
 * Prepares the named database connection to the central server from the "central" section of the
 * site settings, without opening it. The constructor also makes the object available through
 * instance(), which gives null before one is created and after it is destroyed.
 */
#include "app/mo_brisanto_pass.h"

#include "app/module.h"
#include "app/settings.h"
#include "data/sql.h"

#include <QSqlDatabase>

namespace pexa {

namespace {
TMoBrisanto_passFrm* g_central = nullptr;
}

TMoBrisanto_passFrm::TMoBrisanto_passFrm(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("TMoBrisanto_passFrm"));
    g_central = this;
    const QString s = QStringLiteral("central");
    // Reuses a connection registered earlier under this name; the false keeps this look-up from
    // opening it.
    QSqlDatabase db = QSqlDatabase::contains(conn::central) ? QSqlDatabase::database(conn::central, false)
                                                            : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn::central);
    db.close();
    db.setHostName(dialHost(site::value(s, QStringLiteral("host"))));
    db.setPort(site::value(s, QStringLiteral("port")).toInt());
    db.setDatabaseName(site::value(s, QStringLiteral("database")));
    db.setUserName(site::value(s, QStringLiteral("user")));
    db.setPassword(site::secret(s, QStringLiteral("password")));
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
}

TMoBrisanto_passFrm::~TMoBrisanto_passFrm() {
    // A newer object may have taken the place already; its pointer is then left alone.
    if (g_central == this) g_central = nullptr;
}

TMoBrisanto_passFrm* TMoBrisanto_passFrm::instance() { return g_central; }

} // namespace pexa
