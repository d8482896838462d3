#pragma once

#include "ui/screen.h"

#include <functional>
#include <memory>

namespace Ui {
class TPassword_connect_hosVardolaFrm;
}

namespace pexa {

// The door to the CUP's online services: the typed password is looked up among the service units'
// online-service passwords in the central database, every press is written to the usage log (code
// and time, never the password), and only this health centre's own password opens the sub-menu.
class TPassword_connect_hosVardolaFrm : public Screen {
    Q_OBJECT
public:
    explicit TPassword_connect_hosVardolaFrm(QWidget* parent = nullptr);
    ~TPassword_connect_hosVardolaFrm() override;

    // Shows the online-service sub-menu modally and returns when it has closed; replaceable so the
    // gate can be tried without the sub-menu's own screens.
    std::function<void()> openSubMenu;

protected:
    void formShow() override;

private:
    void cxButton2Click();

    std::unique_ptr<Ui::TPassword_connect_hosVardolaFrm> ui;
};

} // namespace pexa
