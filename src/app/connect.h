#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TConnectFrm;
}

namespace pexa {

class TModuleFrm;

// Applies the settings file to the health-centre connection, connects at once and reports the
// outcome in the message form. Returns whether it connected.
bool checkConnection(TModuleFrm& module, QWidget* owner = nullptr);

// The connection-settings screen: edits the health-centre connection in Mysetting.ini and tests it.
class TConnectFrm : public Screen {
    Q_OBJECT
public:
    explicit TConnectFrm(QWidget* parent = nullptr);
    ~TConnectFrm() override;

protected:
    void formShow() override;

private:
    void Image2Click(); // "Test connect!"
    void Image3Click(); // "Save!"
    void writeSettings();
    // The stored password could not be read and the box is still empty: says so and returns true.
    bool passwordMissing();
    void askForPassword();

    bool passwordUnreadable_ = false;

    std::unique_ptr<Ui::TConnectFrm> ui;
};

} // namespace pexa
