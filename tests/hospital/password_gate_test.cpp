// The online-service password gate: the look-up on the central database, the usage log and the
// sub-menu it opens.
#include "data/sql.h"
#include "hospital/password_connect_hos_vardola.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "ui/message.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// The tests compare the memo's whole text with these two strings, so they must equal what the gate
// shows character for character, spelling included.
const QString wrongPassword = "Error Password. Plese, try again!";
const QString otherUnit = "ไม่ใช่รหัสผ่านของสถานบริการแห่งนี้!";

// This health centre is 99801. Unit 99803 has an empty online-service password.
class PasswordGate : public DbTest {
protected:
    // The password look-up and the usage log are on the central database, so the fixture needs it
    // beside the health centre's own.
    bool wantsCentral() const override { return true; }
    void SetUp() override {
        DbTest::SetUp();
        seed("INSERT INTO opdconfig (hospitalcode, hospitalname) VALUES ('99801', 'รพ.สต.บ้านทดสอบ');");
        runSqlText(centralDb,
                   "INSERT INTO opduser (loginname, password_pexa, name) VALUES "
                   "('99801', 'Own-Pass-1', 'own'), ('99802', 'other-pass', 'other'), ('99803', '', 'empty');");
    }

    // The condition is spliced into the SQL as it stands, so it must be a complete boolean
    // expression. The default 1=1 counts the whole log.
    int logRows(const QString& where = QStringLiteral("1=1")) {
        return sql::scalar(conn::central,
                           QStringLiteral("SELECT count(*) FROM check_use_password_online_service WHERE ") + where)
            .toInt();
    }

    // What pressing the enter button with a password showed: the message and its colour, or the
    // sub-menu's name (closed at once).
    struct Outcome {
        QString shown;
        QColor colour;
    };
    // The handler is armed before the click because the gate opens its next window modally:
    // click() returns only after that window has closed. By then the handler has filled out, which
    // it holds by reference.
    static Outcome press(TPassword_connect_hosVardolaFrm& gate, const QString& password) {
        auto* box = gate.findChild<QLineEdit*>("cxTextEdit2");
        // The gate keeps the text of a refused try, so the box is emptied first and the new
        // password does not mix with the old one.
        box->clear();
        typeText(box, password);
        Outcome out;
        onNextModal([&out](QWidget* w) {
            // The presence of Memo1 tells the message window from the sub-menu. Both are closed
            // through their Image1, or the click would stay blocked.
            if (auto* memo = w->findChild<QPlainTextEdit*>("Memo1")) {
                out.shown = memo->toPlainText();
                out.colour = w->palette().color(QPalette::Window);
                clickNamed(w, "Image1");
            } else {
                out.shown = w->objectName();
                clickNamed(w, "Image1");
            }
        });
        gate.findChild<QPushButton*>("cxButton2")->click();
        return out;
    }
};

TEST_F(PasswordGate, EveryPressIsLoggedAndOnlyThisUnitsOwnPasswordOpensTheSubMenu) {
    TPassword_connect_hosVardolaFrm gate;
    gate.show();
    EXPECT_EQ(gate.findChild<QLabel*>("cxLabel1")->text(), "99801");
    EXPECT_EQ(gate.findChild<QLineEdit*>("cxTextEdit2")->echoMode(), QLineEdit::Password);

    const QColor alert = winColor(TMessageFrm::alertColour);
    struct Case {
        QString password, shown;
    } refused[] = {
        {"no-such-password", wrongPassword},
        {"own-pass-1", wrongPassword}, // compared exactly, letter case included
        {"Own-Pass-1 ", wrongPassword},
        {"other-pass", otherUnit},
        {"", otherUnit}, // an empty box finds the unit whose password is empty
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.password.toStdString());
        const Outcome out = press(gate, c.password);
        EXPECT_EQ(out.shown, c.shown);
        EXPECT_EQ(out.colour, alert);
        EXPECT_TRUE(gate.isVisible());
        EXPECT_EQ(gate.findChild<QLineEdit*>("cxTextEdit2")->text(), c.password) << "the box lost its text";
    }

    // Closing the sub-menu closes the gate too.
    EXPECT_EQ(press(gate, "Own-Pass-1").shown, "TSe_HosVarDolaFrm");
    EXPECT_FALSE(gate.isVisible());
    EXPECT_EQ(gate.result(), QDialog::Accepted);

    // Five refused presses and the accepted one make 6 rows.
    EXPECT_EQ(logRows(), 6);
    // The log names the unit where the button was pressed: even the try with unit 99802's password
    // is stored under 99801. The time is compared with the database's own clock.
    EXPECT_EQ(logRows("hospcode = '99801' AND detail = '' AND check_datetime >= now() - INTERVAL 1 HOUR"), 6);
    // concat_ws skips nulls, so a null column cannot turn the joined text into null and hide a
    // match in the others.
    EXPECT_EQ(logRows("concat_ws('|', hospcode, detail, check_datetime) LIKE '%pass%'"), 0) << "a password was logged";
}

TEST_F(PasswordGate, ClosingWritesNothingAndAnUnreachableCentralDatabaseLeavesTheGateOpen) {
    {
        TPassword_connect_hosVardolaFrm gate;
        gate.show();
        clickNamed(&gate, "Image2");
        EXPECT_FALSE(gate.isVisible());
        EXPECT_EQ(gate.result(), QDialog::Rejected);
    }
    EXPECT_EQ(logRows(), 0);

    TPassword_connect_hosVardolaFrm gate;
    gate.show();
    int closedPort = 0;
    {
        // Listening on port 0 lets the system pick a free port. The probe closes at the end of
        // this block, so a later connection to that port finds no listener.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    // With false the registered connection is returned without being opened. It is closed before
    // the port changes because a new port takes effect only at the next open.
    QSqlDatabase central = QSqlDatabase::database(conn::central, false);
    central.close();
    central.setPort(closedPort);
    QString error;
    onNextModal([&error](QWidget* w) {
        error = w->objectName();
        if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
    });
    typeText(gate.findChild<QLineEdit*>("cxTextEdit2"), "Own-Pass-1");
    gate.findChild<QPushButton*>("cxButton2")->click();
    EXPECT_EQ(error, "pexaErrorBox");
    EXPECT_TRUE(gate.isVisible());
}

} // namespace
