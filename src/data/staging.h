#pragma once

#include "kit/delimited_text.h"

#include <QLockFile>
#include <QString>
#include <memory>
#include <optional>

namespace pexa {

// The staging files that carry rows from one database to another through the workstation. They hold
// patients' names, citizen IDs, addresses and lab results.
namespace staging {
inline const QString importFile = QStringLiteral("pexa_import.text");
inline const QString personCovidFile = QStringLiteral("pexa_person_covid.text");

// The folder of the staging files: the site setting [staging] folder, or, while the setting is empty, a
// folder of the user's own: on Windows "Pexa\staging" in the user's local application data
// (%LOCALAPPDATA%); elsewhere "pexa-staging" in $XDG_RUNTIME_DIR, or "pexa-staging-<uid>" in the
// system's temporary folder when there is no such folder.
QString folder();
// The full path of a staging file in that folder.
QString path(const QString& fileName);

// Makes a staging folder ready to write into; empty when it is, otherwise the reason for the user.
// A folder that is missing is made for the user alone: on Windows with an ACL of the user's own
// (protected, inherited by the files made in it), elsewhere with mode 0700. Elsewhere than on Windows
// one that another user owns, that group or others may write into, or that is a symbolic link is
// refused: another user could read the patients' rows or swap the file before it is loaded.
QString prepareFolder(const QString& folder);

// Writes a staging file as delimited::writeFile does (complete or not at all), into a folder made
// ready by prepareFolder; elsewhere than on Windows the file is readable by the user alone (0600).
// False with the reason for the user in *error when the folder is refused or the write fails.
bool writeFile(const QString& path, const delimited::Layout& layout, const QList<QVariantList>& rows,
               QString* error = nullptr);

// Two copies of the program on one workstation share the staging files: each writes and loads one
// only while it holds the file's lock. Waits up to `waitMs` for another copy to finish; gives
// nothing, with the reason for the user in *problem, when the folder is refused or the wait ends.
std::unique_ptr<QLockFile> lock(const QString& path, QString* problem, int waitMs = 15000);

// What a staging file was written with: the checksum of its bytes and its number of rows.
struct Written {
    QByteArray checksum;
    int rows = 0;
};
// Writes as writeFile does and tells what was written, for readBack.
std::optional<Written> writeChecked(const QString& path, const delimited::Layout& layout,
                                    const QList<QVariantList>& rows, QString* error = nullptr);

// A staging file read back once, to load exactly the bytes checked here and never the file again by
// its name: another program could put another file in its place in between. The bytes, when they
// are those written (by their checksum) and the delimited reader finds in them as many records as
// rows were written; nothing, with the reason for the user in *problem, otherwise.
std::optional<QByteArray> readBack(const QString& path, const Written& written, const delimited::Layout& layout,
                                   QString* problem = nullptr);
} // namespace staging

} // namespace pexa
