#pragma once

#include <QString>

namespace pexa {

// The program's folder: settings files and the update log live beside the executable.
// Tests redirect it to a temporary folder.
QString programDir();
void setProgramDir(const QString& dir);

// Run first thing at start. On Windows a DLL loaded by bare name is looked for in the program's
// folder and System32 only, never in the current folder or along PATH, where another user may put a
// DLL of that name; and the database client loads its login plugins from the program's folder,
// whatever MARIADB_PLUGIN_DIR the user's environment names. Nothing to do elsewhere.
void limitLibrarySearch();

} // namespace pexa
