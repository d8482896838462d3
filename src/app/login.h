#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TLoginFrm;
}

namespace pexa {

// The login over the main menu. It closes as Accepted when a user of the health-centre system
// logged in; any other way out (the "Close Program!" image, the window's close command, an update
// that restarted the program) closes it as Rejected, which ends the program.
class TLoginFrm : public Screen {
    Q_OBJECT
public:
    explicit TLoginFrm(QWidget* parent = nullptr);
    ~TLoginFrm() override;

signals:
    // The login was shown and is now on the screen (painted), once per showing.
    void painted();

protected:
    void formShow() override;
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void PrintVersion();
    void startUpdateCheck();
    void runUpdateCheck();
    void Image2Click(); // "Connect Server!"
    void Image3Click(); // "Login!"

    std::unique_ptr<Ui::TLoginFrm> ui;
    bool updating_ = false;
    bool checkPending_ = false; // shown, and the update check not started yet
    bool paintedTold_ = false;
};

// Whether a typed password matches opduser.passweb (the hex MD5 of the password, either case).
bool passwordMatches(const QString& typed, const QString& passweb);

} // namespace pexa
