#pragma once

#include <QString>

namespace pexa {

// The program's folder: settings files and the update log live beside the executable.
// Tests redirect it to a temporary folder.
QString programDir();
void setProgramDir(const QString& dir);

} // namespace pexa
