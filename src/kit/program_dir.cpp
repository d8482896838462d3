#include "kit/program_dir.h"

#include <QCoreApplication>

namespace pexa {

namespace {
QString& programDirOverride() {
    static QString dir;
    return dir;
}
} // namespace

QString programDir() {
    if (!programDirOverride().isEmpty()) return programDirOverride();
    return QCoreApplication::applicationDirPath();
}

void setProgramDir(const QString& dir) {
    programDirOverride() = dir;
}

} // namespace pexa
