// The login: the user look-up against opduser and what happens to the login afterwards.
#include "app/login.h"
#include "data/module.h"
#include "data/settings.h"
#include "app_helpers.h"
#include "kit/ini_file.h"
#include "pexa_version.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace pexa;
using namespace pexa::test;

namespace {

class Login : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        seed(usersSql);
        // No update service for these tests.
        site::setValue(QStringLiteral("update"), QStringLiteral("descriptor_url"), QString());
    }
};

// One row of the login table: the text typed into the two boxes, as UTF-8, and whether it gets in.
struct Attempt {
    const char* user;
    const char* password;
    bool accepted;
};

TEST_F(Login, OnlyTheRightPasswordOfAKnownUserGetsIn) {
    // The rows fix where case counts. "Pass-2" gets in although its stored hash is in upper case,
    // while "SECRET-1" is refused for "secret-1": the hash is compared without regard to case, the
    // password with it. A user name full of quotes is just one more unknown user.
    const Attempt attempts[] = {
        {"nurse", "secret-1", true},
        {"doc", "Pass-2", true}, // stored hash in upper case
        {"nurse", "wrong", false},
        {"nurse", "SECRET-1", false},
        {"nurse", "", false},
        {"ghost", "secret-1", false},
        {"", "", false},
        {"' OR '1'='1", "secret-1", false},
    };
    TModuleFrm module;
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(std::string(a.user) + " / " + a.password);
        // A new login for each row keeps text typed in one attempt out of the next.
        TLoginFrm login;
        QString message;
        bool stayed = false;
        QString userAfter, passwordAfter;
        onLoginReady([&](QWidget* w) {
            fillLogin(w, QString::fromUtf8(a.user), QString::fromUtf8(a.password));
            // The click does not return while the message is up, so its closing is arranged
            // beforehand, and only for rows that should be refused.
            if (!a.accepted) closeNextMessage(&message);
            clickNamed(w, QStringLiteral("Image3"));
            if (a.accepted) return;
            // The state is read before Image1 closes the login, and it is that closing which makes
            // exec() return Rejected. A refusal by itself ends nothing.
            stayed = w->isVisible();
            userAfter = w->findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"))->text();
            passwordAfter = w->findChild<QLineEdit*>(QStringLiteral("cxTextEdit2"))->text();
            clickNamed(w, QStringLiteral("Image1"));
        });
        const int result = login.exec();
        EXPECT_EQ(result, a.accepted ? QDialog::Accepted : QDialog::Rejected);
        if (a.accepted) continue;
        EXPECT_EQ(message, "Error User or Password. Plese, try again!");
        EXPECT_TRUE(stayed);
        EXPECT_EQ(userAfter, QString::fromUtf8(a.user));
        EXPECT_EQ(passwordAfter, QString::fromUtf8(a.password));
    }
}

TEST_F(Login, EnterInTheUserNameMovesOnAndEnterInThePasswordLogsIn) {
    TModuleFrm module;
    TLoginFrm login;
    QString message;
    bool movedToPassword = false, stayedAfterWrongPassword = false;
    onLoginReady([&](QWidget* w) {
        auto* user = w->findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"));
        auto* password = w->findChild<QLineEdit*>(QStringLiteral("cxTextEdit2"));
        user->setFocus();
        typeText(user, QStringLiteral("nurse"));
        QTest::keyClick(user, Qt::Key_Return);
        movedToPassword = w->focusWidget() == password; // also while the window is not the active one
        typeText(password, QStringLiteral("wrong"));
        closeNextMessage(&message);
        QTest::keyClick(password, Qt::Key_Return);
        stayedAfterWrongPassword = w->isVisible();
        // A refused password stays in its box, so without clearing it the next keys would be added
        // to it, giving "wrongsecret-1".
        password->clear();
        typeText(password, QStringLiteral("secret-1"));
        // Key_Enter is the key of the numeric pad and Key_Return the main one; the test uses both,
        // so both have to log in.
        QTest::keyClick(password, Qt::Key_Enter);
    });
    EXPECT_EQ(login.exec(), QDialog::Accepted);
    EXPECT_TRUE(movedToPassword);
    EXPECT_EQ(message, "Error User or Password. Plese, try again!");
    EXPECT_TRUE(stayedAfterWrongPassword);
}

TEST_F(Login, ShowsTheVersionAndMasksThePassword) {
    TLoginFrm login;
    EXPECT_EQ(login.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), PEXA_VERSION_TEXT);
    EXPECT_EQ(login.findChild<QLineEdit*>(QStringLiteral("cxTextEdit2"))->echoMode(), QLineEdit::Password);
}

TEST_F(Login, AServerProblemGoesToTheErrorHandlerAndTheLoginStaysOpen) {
    // An unreachable server and a PORT that is not a number: both reported with their own text.
    const QString ports[] = {QString::number(closedPort()), QStringLiteral("abc")};
    for (const QString& port : ports) {
        SCOPED_TRACE(port.toStdString());
        IniFile ini(mySettingPath());
        // The file is loaded first so that saving changes PORT alone and keeps the other
        // connection keys.
        ini.load();
        ini.setValue(QStringLiteral("connect"), QStringLiteral("PORT"), port);
        ini.save();
        // The module is made after the file is saved, because it takes up the connection settings
        // when it is constructed.
        TModuleFrm module;
        TLoginFrm login;
        QString box;
        bool stayed = false;
        onLoginReady([&](QWidget* w) {
            fillLogin(w, QStringLiteral("nurse"), QStringLiteral("secret-1"));
            closeNextMessage(&box);
            // A real click, so the error travels through the application's error handler.
            QTest::mouseClick(w->findChild<QWidget*>(QStringLiteral("Image3")), Qt::LeftButton);
            stayed = w->isVisible();
            clickNamed(w, QStringLiteral("Image1"));
        });
        EXPECT_EQ(login.exec(), QDialog::Rejected);
        EXPECT_TRUE(box.startsWith(QStringLiteral("[box] "))) << box.toStdString();
        // The prefix "[box] " is 6 characters long, so a longer text means that the handler had
        // something to say.
        EXPECT_GT(box.size(), 6);
        // Only the bad number has a text known beforehand; the one for the closed port is just
        // required not to be empty.
        if (port == QLatin1String("abc")) {
            EXPECT_TRUE(box.contains(QStringLiteral("abc"))) << box.toStdString();
        }
        EXPECT_TRUE(stayed);
    }
}

TEST_F(Login, ConnectServerOpensTheSettingsScreenOverTheLogin) {
    TModuleFrm module;
    TLoginFrm login;
    QString opened;
    onLoginReady([&](QWidget* w) {
        // The handler for the settings screen is queued before the click on Image2 that opens it.
        // Both windows have an Image1: the inner click closes the settings screen, the later one
        // the login.
        onNextModal([&](QWidget* settings) {
            opened = settings->objectName();
            clickNamed(settings, QStringLiteral("Image1"));
        });
        clickNamed(w, QStringLiteral("Image2"));
        clickNamed(w, QStringLiteral("Image1"));
    });
    login.exec();
    EXPECT_EQ(opened, "TConnectFrm");
}

} // namespace
