#pragma once

#include <QString>

namespace pexa {

// The program's folder: settings files and the update log live beside the executable.
// Tests redirect it to a temporary folder.
QString programDir();
void setProgramDir(const QString& dir);

// The program's version text ("1.0.0.0"): on Windows the file version of the executable's version
// resource, which Explorer shows too; elsewhere, and for an executable without one, the version built in.
QString programVersion();

// Run first thing at start (prepareLibraries() does both). On Windows a DLL loaded by bare name is
// looked for in the program's folder and System32 only, never in the current folder or along PATH,
// where another user may put a DLL of that name.
void limitLibrarySearch();
// On Windows the libraries loaded at run time take their files from the program's folder, whatever
// the user's environment names: the database client its login plugins, and the Thai line breaking
// (thai.dll, which Qt loads by that name) its word dictionary, from the "libthai" folder. Nothing to
// do elsewhere, where the system's packages provide them.
void pointLibrariesAtProgramFolder();
inline void prepareLibraries() {
    limitLibrarySearch();
    pointLibrariesAtProgramFolder();
}

} // namespace pexa
