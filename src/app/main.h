#pragma once

#include "app/screen.h"

namespace pexa {

// The main menu (placeholder until the menu screen lands).
class TMainFrm : public QWidget {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
    // Shows the menu and the login over it; false when the user ended the program from the login.
    bool start();
};

} // namespace pexa
