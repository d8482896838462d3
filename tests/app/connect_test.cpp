// The settings file, the health-centre data module and the connection-settings screen.
#include "app/connect.h"
#include "data/module.h"
#include "data/settings.h"
#include "app_helpers.h"
#include "data/sql.h"
#include "kit/ini_file.h"
#include "kit/secret_store.h"

#include <QLineEdit>
#include <QSpinBox>
#include <QSqlDatabase>

using namespace pexa;
using namespace pexa::test;

namespace {

class ConnectionSettings : public DbTest {
protected:
    void writeSettings(const QList<std::pair<QString, QString>>& keys) {
        QFile::remove(mySettingPath());
        IniFile ini(mySettingPath());
        for (const auto& [k, v] : keys)
            ini.setValue(QStringLiteral("connect"), k, v);
        ini.save();
    }
    QString settingsValue(const QString& key) { return IniFile::read(mySettingPath(), QStringLiteral("connect"), key); }

    // Opens the settings screen modally and runs `whileOpen` on it; returns the screen's result.
    int withSettingsScreen(const std::function<void(QWidget*)>& whileOpen) {
        TConnectFrm form;
        onNextModal(whileOpen);
        return form.exec();
    }
    static QLineEdit* box(QWidget* w, const char* name) { return w->findChild<QLineEdit*>(QLatin1String(name)); }
    static QSpinBox* port(QWidget* w) { return w->findChild<QSpinBox*>(QStringLiteral("SpinEdit1")); }
};

TEST_F(ConnectionSettings, WithoutTheFileModuleAndScreenFallBackToTheirOwnDefaults) {
    QFile::remove(mySettingPath());
    site::setSecret(QStringLiteral("health_centre"), QStringLiteral("default_password"), QStringLiteral("module-pw"));
    site::setSecret(QStringLiteral("connect_screen"), QStringLiteral("default_password"), QStringLiteral("screen-pw"));

    TModuleFrm module;
    EXPECT_TRUE(module.startupError().isEmpty());
    EXPECT_EQ(module.server(), "localhost");
    EXPECT_EQ(module.port(), 3306);
    EXPECT_EQ(module.database(), "hos");
    EXPECT_EQ(module.user(), "root");
    const QSqlDatabase db = QSqlDatabase::database(conn::healthCentre, false);
    EXPECT_EQ(db.password(), "module-pw");
    EXPECT_FALSE(db.isOpen()) << "the module leaves the connection disconnected";

    const int result = withSettingsScreen([](QWidget* w) {
        EXPECT_EQ(box(w, "TextEdit1")->text(), "localhost");
        EXPECT_EQ(box(w, "TextEdit2")->text(), "hosxp_pcu");
        EXPECT_EQ(box(w, "TextEdit3")->text(), "sa");
        EXPECT_EQ(box(w, "TextEdit4")->text(), "screen-pw");
        EXPECT_EQ(box(w, "TextEdit4")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(port(w)->text(), "3306");
        clickNamed(w, QStringLiteral("Image1"));
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(mySettingPath())) << "\"Close!\" writes nothing";
}

TEST_F(ConnectionSettings, FileValuesReachTheConnectionAndAMissingPortMeans3306) {
    // The fixture's file holds every key with the password in clear, as a user might type it.
    EXPECT_FALSE(secret::isProtected(settingsValue(QStringLiteral("PASS"))));
    TModuleFrm module;
    EXPECT_EQ(module.database(), hcDb);
    QString message;
    closeNextMessage(&message);
    EXPECT_TRUE(checkConnection(module));
    EXPECT_EQ(message, "Connect Success!");

    writeSettings({{"server", server.host}, {"DB", hcDb}, {"USER", server.user}, {"PASS", server.password}});
    TModuleFrm withoutPort;
    EXPECT_TRUE(withoutPort.startupError().isEmpty());
    EXPECT_EQ(withoutPort.port(), 3306);
    EXPECT_EQ(withoutPort.server(), server.host);
}

TEST_F(ConnectionSettings, SaveWritesLowerCaseServerAndAProtectedPasswordThenClosesOnSuccess) {
    site::setValue(QStringLiteral("update"), QStringLiteral("descriptor_url"), QString());
    TModuleFrm module;
    QString message;
    const int result = withSettingsScreen([&](QWidget* w) {
        // The boxes show the file, the password unprotected and masked.
        EXPECT_EQ(box(w, "TextEdit1")->text(), server.host);
        EXPECT_EQ(box(w, "TextEdit2")->text(), hcDb);
        EXPECT_EQ(box(w, "TextEdit4")->text(), server.password);
        EXPECT_EQ(port(w)->value(), server.port);
        box(w, "TextEdit1")->setText(QStringLiteral("localhost"));
        closeNextMessage(&message);
        clickNamed(w, QStringLiteral("Image3"));
    });
    EXPECT_EQ(message, "Connect Success!");
    EXPECT_EQ(result, QDialog::Accepted);

    const QString text = fileText(mySettingPath());
    EXPECT_TRUE(text.contains(QStringLiteral("server=localhost"))) << text.toStdString();
    EXPECT_FALSE(text.contains(server.password)) << "the password never stands in clear in Mysetting.ini";
    EXPECT_FALSE(fileText(siteSettingsPath()).contains(server.password));
    EXPECT_TRUE(secret::isProtected(settingsValue(QStringLiteral("PASS"))));
    // The module reads the same key as SERVER, and the protected password opens the connection.
    module.connect_MoConn();
    EXPECT_EQ(module.server(), "localhost");
    EXPECT_EQ(sql::scalar(conn::healthCentre, QStringLiteral("SELECT DATABASE()")).toString(), hcDb);
}

TEST_F(ConnectionSettings, TestConnectAgainstAServerThatIsDownWritesTheFileAndStaysOpen) {
    TModuleFrm module;
    const int deadPort = closedPort();
    QString message;
    bool stillOpen = false;
    const int result = withSettingsScreen([&](QWidget* w) {
        port(w)->setValue(deadPort);
        closeNextMessage(&message);
        clickNamed(w, QStringLiteral("Image2"));
        stillOpen = w->isVisible();
        clickNamed(w, QStringLiteral("Image1"));
    });
    EXPECT_EQ(message, "Dont connect to server. Plese, try again!");
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(settingsValue(QStringLiteral("PORT")), QString::number(deadPort));
    EXPECT_EQ(settingsValue(QStringLiteral("DB")), hcDb);
}

TEST_F(ConnectionSettings, APortThatIsNotAWholeNumberIsReportedNeverFatal) {
    writeSettings(
        {{"server", server.host}, {"DB", hcDb}, {"USER", server.user}, {"PASS", server.password}, {"PORT", "abc"}});
    TModuleFrm module;
    EXPECT_TRUE(module.startupError().contains(QStringLiteral("abc"))) << module.startupError().toStdString();

    QString message;
    closeNextMessage(&message);
    EXPECT_FALSE(checkConnection(module));
    EXPECT_EQ(message, "Dont connect to server. Plese, try again!");

    withSettingsScreen([&](QWidget* w) {
        EXPECT_EQ(port(w)->value(), 3306) << "the box keeps its default";
        EXPECT_EQ(box(w, "TextEdit2")->text(), hcDb);
        clickNamed(w, QStringLiteral("Image1"));
    });
}

TEST_F(ConnectionSettings, AStoredPasswordThisComputerCannotReadIsAskedForAgain) {
#ifdef Q_OS_WIN
    // Protected by another Windows user (or on another machine): DPAPI cannot open it here.
    const QString stored = QStringLiteral("enc1:") + QString::fromLatin1(QByteArray("another user's blob").toBase64());
#else
    const QString stored = secret::protect(server.password);
    QFile::remove(secret::keyFilePath()); // the key file is lost
#endif
    writeSettings({{"server", server.host}, {"DB", hcDb}, {"USER", server.user}, {"PASS", stored},
                   {"PORT", QString::number(server.port)}});
    TModuleFrm module;
    // No attempt with an empty password: the connection says why it cannot be opened.
    try {
        sql::database(conn::healthCentre);
        ADD_FAILURE() << "opened without a password";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("Connect Server")) << e.what();
    }

    QString onTest, onSave, connected;
    const int result = withSettingsScreen([&](QWidget* w) {
        // The box asks for it; "Test connect!" and "Save!" with the box still empty say why.
        EXPECT_EQ(box(w, "TextEdit4")->text(), "");
        EXPECT_FALSE(box(w, "TextEdit4")->placeholderText().isEmpty());
        closeNextMessage(&onTest);
        clickNamed(w, QStringLiteral("Image2"));
        closeNextMessage(&onSave);
        clickNamed(w, QStringLiteral("Image3"));
        box(w, "TextEdit4")->setText(server.password);
        closeNextMessage(&connected);
        clickNamed(w, QStringLiteral("Image3"));
    });
    for (const QString& m : {onTest, onSave})
        EXPECT_TRUE(m.startsWith(QStringLiteral("ไม่สามารถอ่านรหัสผ่านที่บันทึกไว้ (stored password)"))) << m.toStdString();
    EXPECT_EQ(connected, "Connect Success!");
    EXPECT_EQ(result, QDialog::Accepted);
    // Kept for this user alone: the shared file still holds the other user's password for them.
    EXPECT_EQ(settingsValue(QStringLiteral("PASS")), stored);
    EXPECT_EQ(passwords::read(mySettingPath(), "connect", "PASS").clear, std::optional<QString>(server.password));
}

// The password saved on the screen, as the module reads it for the user now at the computer.
QString passwordInUse() {
    TModuleFrm module;
    return QSqlDatabase::database(conn::healthCentre, false).password();
}

#ifndef Q_OS_WIN
// Two users of one computer share Mysetting.ini; each has a key and a profile of their own (here, a
// key file of their own, as Windows' DPAPI gives each user).
TEST_F(ConnectionSettings, OneUsersSaveNeverMakesAnothersPasswordUnreadable) {
    const QString nurse = programDir->path() + QStringLiteral("/nurse/secret.key");
    const QString doctor = programDir->path() + QStringLiteral("/doctor/secret.key");
    const auto saveOnScreen = [&](const QString& password) {
        TModuleFrm module; // the screen tests the connection through it
        QString message;
        withSettingsScreen([&](QWidget* w) {
            box(w, "TextEdit4")->setText(password);
            closeNextMessage(&message);
            clickNamed(w, QStringLiteral("Image3"));
        });
        return message;
    };
    secret::setKeyFilePath(nurse);
    EXPECT_EQ(saveOnScreen(server.password), "Connect Success!");
    EXPECT_FALSE(fileText(mySettingPath()).contains(server.password)) << "never in clear";

    secret::setKeyFilePath(doctor);
    EXPECT_EQ(saveOnScreen("the-doctors-own"), "Dont connect to server. Plese, try again!");
    EXPECT_EQ(passwordInUse(), "the-doctors-own");

    secret::setKeyFilePath(nurse);
    EXPECT_EQ(passwordInUse(), server.password) << "the doctor's save left the nurse's password alone";
    secret::setKeyFilePath(programDir->path() + QStringLiteral("/secret.key"));
}
#endif

// A site whose users share one account keeps the password in the shared file, protected for the
// machine; a user's own copy from before would hide it, so it goes.
TEST_F(ConnectionSettings, UnderTheMachinesScopeThePasswordIsKeptInTheSharedFile) {
    passwords::write(mySettingPath(), "connect", "PASS", "an-old-own-copy");
    EXPECT_EQ(passwordInUse(), "an-old-own-copy");
    site::setValue("passwords", "scope", "machine");
    QString message;
    TModuleFrm module;
    withSettingsScreen([&](QWidget* w) {
        box(w, "TextEdit4")->setText(server.password);
        closeNextMessage(&message);
        clickNamed(w, QStringLiteral("Image3"));
    });
    EXPECT_EQ(message, "Connect Success!");
    EXPECT_TRUE(secret::isProtected(settingsValue(QStringLiteral("PASS"))));
    EXPECT_EQ(secret::tryUnprotect(settingsValue(QStringLiteral("PASS"))), std::optional<QString>(server.password));
    EXPECT_FALSE(secret::own::value(mySettingPath(), "connect", "PASS").has_value());
    module.connect_MoConn();
    EXPECT_EQ(QSqlDatabase::database(conn::healthCentre, false).password(), server.password);
}

} // namespace
