#pragma once

#include <QObject>
#include <functional>

class QLineEdit;

namespace pexa {

// Space in a code box (an HN box, a diagnosis box) opens a search; after it closes the box is
// cleared and set to the chosen value (an empty text when nothing was chosen).
// `pick` opens the search modally and returns the chosen value.
void openSearchOnSpace(QLineEdit* box, std::function<QString()> pick);

} // namespace pexa
