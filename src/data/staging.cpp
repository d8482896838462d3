#include "data/staging.h"

#include "data/settings.h"

#include <QDir>

namespace pexa::staging {

QString folder() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Temp");
#else
    const QString configured = site::value(QStringLiteral("staging"), QStringLiteral("folder")).trimmed();
    if (!configured.isEmpty()) return QDir::cleanPath(configured);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("pexa-staging"));
#endif
}

QString path(const QString& fileName) {
    return QDir(folder()).filePath(fileName);
}

} // namespace pexa::staging
