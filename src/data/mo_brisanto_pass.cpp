/*
 * Sets up the central connection from its section of the site settings without opening it, and
 * makes the newest module the one instance() returns.
 */
#include "data/mo_brisanto_pass.h"

#include "data/module.h"
#include "data/settings.h"
#include "data/sql.h"

#include <QSqlDatabase>

namespace pexa {

namespace {
TMoBrisanto_passFrm* g_central = nullptr;
}

TMoBrisanto_passFrm::TMoBrisanto_passFrm(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("TMoBrisanto_passFrm"));
    g_central = this;
    configureFromSite(conn::central, QStringLiteral("central"), connectOptions(10));
}

TMoBrisanto_passFrm::~TMoBrisanto_passFrm() {
    // A newer module may have taken the pointer already.
    if (g_central == this) g_central = nullptr;
}

TMoBrisanto_passFrm* TMoBrisanto_passFrm::instance() { return g_central; }

} // namespace pexa
