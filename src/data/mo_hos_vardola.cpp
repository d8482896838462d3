#include "data/mo_hos_vardola.h"

#include "data/module.h"
#include "data/settings.h"
#include "data/sql.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace pexa {

namespace {
TMoHosVardolaFrm* g_hospital = nullptr;
}

TMoHosVardolaFrm::TMoHosVardolaFrm(QObject* parent, bool connectNow) : QObject(parent) {
    setObjectName(QStringLiteral("TMoHosVardolaFrm"));
    g_hospital = this;
    // Read only, compressed, and quick to give up: the hospital is reached over the network.
    configureFromSite(conn::hospital, QStringLiteral("hospital"), connectOptions(3, QStringLiteral("CLIENT_COMPRESS=1")));
    if (connectNow) connect_MoConn();
}

TMoHosVardolaFrm::~TMoHosVardolaFrm() {
    if (g_hospital == this) g_hospital = nullptr;
}

TMoHosVardolaFrm* TMoHosVardolaFrm::instance() { return g_hospital; }

void TMoHosVardolaFrm::connect_MoConn() {
    QSqlDatabase db = QSqlDatabase::database(conn::hospital, false);
    if (!db.isOpen() && !db.open()) {
        const QSqlError e = db.lastError();
        throw DbError(e.databaseText().isEmpty() ? e.text() : e.databaseText(), e.nativeErrorCode());
    }
}

} // namespace pexa
