#include "app/connect.h"
#include "ui/guard.h"

#include "data/module.h"
#include "ui/message.h"
#include "data/settings.h"
#include "kit/ini_file.h"
#include "kit/secret_store.h"
#include "ui_connect.h"

#include <QMessageBox>
#include <stdexcept>

namespace pexa {

namespace {
const QString section = QString::fromLatin1(connectSection);
}

TConnectFrm::TConnectFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TConnectFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TConnectFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    ui->Image2->setIcon(QStringLiteral("test"), 36);
    ui->Image3->setIcon(QStringLiteral("save"));
    initScreen(winColor(4936321), 240);
    enterMovesOn({ui->TextEdit1, ui->TextEdit2, ui->TextEdit3, ui->TextEdit4, ui->SpinEdit1});
    connect(ui->Image2, &ClickableImage::clicked, this, guarded(this, &TConnectFrm::Image2Click));
    connect(ui->Image3, &ClickableImage::clicked, this, guarded(this, &TConnectFrm::Image3Click));
}

TConnectFrm::~TConnectFrm() = default;

void TConnectFrm::formShow() {
    // The screen's own defaults first; whatever the file holds replaces them.
    ui->TextEdit1->setText(QStringLiteral("localhost"));
    ui->TextEdit2->setText(QStringLiteral("hosxp_pcu"));
    ui->TextEdit3->setText(QStringLiteral("sa"));
    ui->TextEdit4->setText(site::secret(QStringLiteral("connect_screen"), QStringLiteral("default_password")));
    ui->SpinEdit1->setValue(3306);

    IniFile ini(mySettingPath());
    try {
        ini.load();
    } catch (const std::exception& e) {
        showWarning(QString::fromUtf8(e.what()), this);
        return;
    }
    ui->TextEdit1->setText(ini.value(section, QStringLiteral("server"), ui->TextEdit1->text()));
    ui->TextEdit2->setText(ini.value(section, QStringLiteral("DB"), ui->TextEdit2->text()));
    ui->TextEdit3->setText(ini.value(section, QStringLiteral("USER"), ui->TextEdit3->text()));
    passwordUnreadable_ = false;
    // The password may be this user's own copy, kept in the user's profile, rather than the file's.
    if (const auto stored = passwords::read(ini, section, QStringLiteral("PASS")); stored.present) {
        const auto& clear = stored.clear;
        // A password that cannot be read here is asked for again, never replaced by an empty one.
        passwordUnreadable_ = !clear.has_value();
        ui->TextEdit4->setText(clear.value_or(QString()));
        // Said in the box itself; the message comes if the user tries to go on without it.
        ui->TextEdit4->setPlaceholderText(passwordUnreadable_ ? QStringLiteral("กรุณากรอกรหัสผ่านใหม่") : QString());
        ui->TextEdit4->setToolTip(passwordUnreadable_ ? secret::unreadableMessage(QStringLiteral("Mysetting.ini"))
                                                      : QString());
    }
    // A port the spin box cannot hold (not a number, out of range) leaves the box as it is.
    bool ok = false;
    const int port = ini.value(section, QStringLiteral("PORT"), ui->SpinEdit1->text()).trimmed().toInt(&ok);
    if (ok && port >= ui->SpinEdit1->minimum() && port <= ui->SpinEdit1->maximum()) ui->SpinEdit1->setValue(port);
}

void TConnectFrm::writeSettings() {
    try {
        IniFile ini(mySettingPath());
        ini.load();
        ini.setValue(section, QStringLiteral("server"), ui->TextEdit1->text());
        ini.setValue(section, QStringLiteral("DB"), ui->TextEdit2->text());
        ini.setValue(section, QStringLiteral("USER"), ui->TextEdit3->text());
        ini.setValue(section, QStringLiteral("PORT"), QString::number(ui->SpinEdit1->value()));
        ini.save();
        passwords::write(mySettingPath(), section, QStringLiteral("PASS"), ui->TextEdit4->text());
    } catch (const std::exception& e) {
        // Reported and passed over: the test below shows whether the connection works anyway.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Pexa"), QString::fromUtf8(e.what()), QMessageBox::Ok,
                        this);
        box.setObjectName(QStringLiteral("settingsWriteError"));
        giveReadableLook(&box);
        box.exec();
    }
}

bool checkConnection(TModuleFrm& module, QWidget* owner) {
    const bool connected = module.connectNow();
    showMessage(connected ? QStringLiteral("Connect Success!") : QStringLiteral("Dont connect to server. Plese, try again!"),
                owner);
    return connected;
}

void TConnectFrm::askForPassword() {
    showMessage(secret::unreadableMessage(QStringLiteral("Mysetting.ini")), this, TMessageFrm::alertColour);
    ui->TextEdit4->setFocus();
}

bool TConnectFrm::passwordMissing() {
    if (!passwordUnreadable_ || !ui->TextEdit4->text().isEmpty()) return false;
    askForPassword();
    return true;
}

void TConnectFrm::Image2Click() {
    if (passwordMissing()) return;
    writeSettings();
    if (auto* module = TModuleFrm::instance()) checkConnection(*module, this);
}

void TConnectFrm::Image3Click() {
    if (passwordMissing()) return;
    writeSettings();
    // The outcome is shown while this screen is still on view; it closes afterwards.
    if (auto* module = TModuleFrm::instance()) checkConnection(*module, this);
    accept();
}

} // namespace pexa
