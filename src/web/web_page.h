#pragma once

#include <QString>

class QWidget;

namespace pexa {

// Opens a web page for the user and returns when the user is done with it: in the program's own web
// page screen, shown modally, where the build has Qt WebEngine; elsewhere (the Windows build) in the
// system's browser, with a message that says so.
void openWebPage(QWidget* parent, const QString& address, const QString& caption);

} // namespace pexa
