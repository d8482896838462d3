#pragma once

#include "app/screen.h"

#include <memory>

namespace Ui {
class TConnectFrm;
}

namespace pexa {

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

    std::unique_ptr<Ui::TConnectFrm> ui;
};

} // namespace pexa
