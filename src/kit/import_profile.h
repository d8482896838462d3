#pragma once

// Import profiles: the settings and the field mapping of a delimited-text import, saved under a
// name the user gives, as small files in the user's settings folder, one folder per kind of import
// (the destination table). A profile never names its destination: the program does.

#include "kit/delimited_text.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace pexa::delimited {

// <user settings>/import-profiles/<kind>; the root can be pointed elsewhere (tests).
QString profileFolder(const QString& kind);
void setProfileRoot(const QString& dir);

// A name that can be a file name on every system: not empty, at most 60 characters, no path or
// reserved characters, not starting with a dot.
bool isValidProfileName(const QString& name);

// The names saved for a kind, in alphabetical order.
QStringList profileNames(const QString& kind);

// Saves the layout's settings and the field of each of its columns (explicit numbers; a column the
// layout leaves out is not imported), replacing a profile of the same name. False with the
// reason in *error.
bool saveProfile(const QString& kind, const QString& name, const Layout& layout, QString* error = nullptr);

// The base layout with the saved settings, and only the columns the profile imports, with its
// field numbers and formats; column types stay the base's. Nothing when the file cannot be read or
// names a column the base does not have (the reason in *error).
std::optional<Layout> loadProfile(const QString& kind, const QString& name, const Layout& base,
                                        QString* error = nullptr);

bool removeProfile(const QString& kind, const QString& name, QString* error = nullptr);

} // namespace pexa::delimited
