#pragma once

#include <QList>
#include <QString>

namespace pexa::access {

// Who may do what with a file or folder on Windows, as security descriptors in SDDL. Groups are named
// by their well-known SIDs (BA Administrators, SY the system, BU the machine's users), never by name:
// the names differ with the language of Windows. Every DACL is protected (P): nothing is inherited
// from a folder above, whoever may change that. Administrators own each of them, so a user who owned
// a file or folder before the install cannot give himself rights back through the owner's right to
// change the DACL.

// The program's folder and its subfolders: administrators and the system change them, users read and
// run what is in them; what is added later inherits the same (OICI).
// scripts/windows hands this text to the installer, which sets it before any file is copied in.
inline const QString programFolder = QStringLiteral("O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;BU)");
// A file of the program, pexa-site.ini among them: it decides what the next user runs and which
// addresses are opened, so no user may change it.
inline const QString programFile = QStringLiteral("O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FRFX;;;BU)");
// Mysetting.ini and WUPDATE.LOG: users read and write them in place, but may neither delete them
// (nobody but an administrator could make them again) nor change who may use them.
inline const QString userWritableFile = QStringLiteral("O:BAD:P(A;;FA;;;BA)(A;;FA;;;SY)(A;;FRFWFX;;;BU)");

// The files of the program's folder that every user of the machine writes.
QStringList userWritableFiles();

// A folder for the user running the program alone (the user's SID in SDDL form, "S-1-5-21-..."), the
// files made in it included.
QString ownerOnlyFolder(const QString& userSid);

struct Entry {
    QString path;
    QString descriptor;
};

// What the install sets in the program's folder: the folder first, then every subfolder and file
// already in it, a folder before what it holds. Links (and junctions) are left out and not followed:
// one could lead out of the folder.
QList<Entry> installPermissions(const QString& folder);

#ifdef Q_OS_WIN
// `name` inside Pexa's folder of the user's own local application data (%LOCALAPPDATA%\Pexa), which no
// other user of the machine may read or change.
QString userLocalFolder(const QString& name);
// Sets the DACL of `path` (protected when the descriptor says so) and its owner when the descriptor
// names one. The path itself is changed, never where a link leads. False with the path and the
// system's reason in *error.
bool setAccess(const QString& path, const QString& sddl, QString* error = nullptr);
// The security descriptor of `path` (owner and DACL) in SDDL; empty when it cannot be read.
QString accessOf(const QString& path);
// The SID of the user running the program in SDDL form; empty when it cannot be read.
QString currentUserSid();
// Makes `folder` with the descriptor from the start (its parents as any other folder). Returns true
// when it was made; false with *error empty when something of that name exists already, with the
// system's reason otherwise.
bool makeFolder(const QString& folder, const QString& sddl, QString* error);
#endif

// Applies installPermissions(folder); the paths that failed with their reasons, empty when all is set.
// Elsewhere than on Windows there is nothing to set.
QStringList secureInstall(const QString& folder);

} // namespace pexa::access
