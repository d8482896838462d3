#pragma once

#include "data/schema_manifest.h"

#include <QStringList>

class QTextStream;
class QWidget;

namespace pexa {

// The check of the health-centre database against what the screens need, as the login runs it and as
// `pexa --check-database` prints it for IT staff.

// The report of the last check of this run; all well before the first login.
const schema::Report& databaseCheck();

// Checks the database of the health-centre connection after a user logged in and keeps the report;
// when something differs, shows what and which tiles it touches in the message screen. A check that
// cannot run (a server that hides information_schema) keeps every tile as it is.
void checkDatabaseAfterLogin(QWidget* owner);

// Shows a report with differences in the message screen, in the alert colour.
void showDatabaseReport(const schema::Report& report, QWidget* owner);

// The report as the user reads it: a heading, one line per difference with the tiles it touches, and
// what happens to those tiles.
QStringList reportLines(const schema::Report& report);

// Disables the menu's tiles that cannot work here, with the reasons as their tooltip; the others are
// enabled with their own tooltip.
void applyDatabaseCheck(QWidget* menu, const schema::Report& report);

// `pexa --check-database`: checks the database Mysetting.ini names and prints the report. Gives 0 when
// all is well, 1 when a screen cannot work, 2 when the database could not be checked.
int checkDatabaseCommand(QTextStream& out);

} // namespace pexa
