#pragma once

#include <QString>

namespace pexa {

// The staging files that carry rows from one database to another through the workstation.
namespace staging {
inline const QString importFile = QStringLiteral("pexa_import.text");
inline const QString personCovidFile = QStringLiteral("pexa_person_covid.text");

// The folder of the staging files: C:\Temp on Windows; elsewhere the site setting [staging] folder,
// or the folder "pexa-staging" in the system's temporary folder while the setting is empty.
QString folder();
// The full path of a staging file in that folder.
QString path(const QString& fileName);
} // namespace staging

} // namespace pexa
