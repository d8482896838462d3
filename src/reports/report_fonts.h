#pragma once

// The printing font substitution table. The layouts name Windows Thai fonts ("AngsanaUPC",
// "Angsana New"); where those are not installed the text goes to an installed Thai-capable family,
// scaled so that it takes the room the layout was designed for (Angsana draws small for its point
// size: a substitute at the same size would overrun the gaps between the layout's elements).

#include "reports/report.h"

#include <QFont>
#include <QList>
#include <QString>

namespace pexa::reports {

// Text is laid out and drawn on a grid of this many dots per inch, whatever the device: line breaks
// are the same on the screen preview, the printer and in a PDF.
inline constexpr double kLayoutDpi = 1200.0;
inline constexpr double kDotsPerMm = kLayoutDpi / 25.4;

struct FontCandidate {
    QString family;
    double scale = 1.0; // point size factor applied when this family stands in
};

struct FontSubstitution {
    QString family; // as the layouts name it
    QList<FontCandidate> candidates;
};

// The table itself: for each named family, the families tried in order. The named family comes
// first, so on a workstation that has it nothing changes.
const QList<FontSubstitution>& printFontSubstitutions();

// The installed family (and its scale) that prints text named with `family`. A family without an
// entry in the table prints as it is when installed, else through the Thai fallback list.
FontCandidate resolvePrintFamily(const QString& family);

// A ready QFont for the layout grid (pixel size in kLayoutDpi dots).
QFont printFont(const Font& font);

} // namespace pexa::reports
