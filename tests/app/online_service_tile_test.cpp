// The main menu's online-service tile opens the password gate afresh each time.
#include "app/main.h"
#include "support/gui.h"
#include "support/test_db.h"

#include <QToolButton>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

class OnlineServiceTile : public DbTest {};

TEST_F(OnlineServiceTile, OpensThePasswordGateWithItsHospitalCodeEachTime) {
    seed("INSERT INTO opdconfig (hospitalcode, hospitalname) VALUES ('99801', 'x');");
    TMainFrm menu;
    menu.show();
    for (int round = 0; round < 2; ++round) {
        QString seen, code;
        onNextModal([&](QWidget* gate) {
            seen = gate->objectName();
            if (auto* label = gate->findChild<QLabel*>("cxLabel1")) code = label->text();
            clickNamed(gate, "Image2");
        });
        menu.findChild<QToolButton*>("cxButton6")->click();
        EXPECT_EQ(seen, "TPassword_connect_hosVardolaFrm");
        EXPECT_EQ(code, "99801");
        EXPECT_TRUE(menu.isVisible());
    }
}

} // namespace
