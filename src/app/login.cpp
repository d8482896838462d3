#include "app/login.h"
#include "ui/guard.h"

#include "app/connect.h"
#include "app/database_check.h"
#include "data/module.h"
#include "data/settings.h"
#include "data/sql.h"
#include "kit/program_dir.h"
#include "kit/update_client.h"
#include "ui/message.h"
#include "ui/update_window.h"
#include "ui_login.h"

#include <QCryptographicHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <stdexcept>

namespace pexa {

bool passwordMatches(const QString& typed, const QString& passweb) {
    const QByteArray stored = passweb.trimmed().toLatin1().toLower();
    if (stored.isEmpty()) return false;
    const QByteArray hash = QCryptographicHash::hash(typed.toUtf8(), QCryptographicHash::Md5).toHex();
    return stored == hash;
}

TLoginFrm::TLoginFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TLoginFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TLoginFrm"));
    ui->Image1->setIcon(QStringLiteral("power"));
    ui->Image2->setIcon(QStringLiteral("connect"), 34);
    ui->Image3->setIcon(QStringLiteral("login"));
    // Image1 ("Close Program!") rejects the login through the base screen; the menu ends the program.
    initScreen(winColor(13487565), 240);
    connect(ui->Image2, &ClickableImage::clicked, this, guarded(this, &TLoginFrm::Image2Click));
    connect(ui->Image3, &ClickableImage::clicked, this, guarded(this, &TLoginFrm::Image3Click));
    // Enter in the user name moves on to the password; Enter in the password logs in.
    enterMovesOn({ui->cxTextEdit1});
    connect(ui->cxTextEdit2, &QLineEdit::returnPressed, this, guarded(this, &TLoginFrm::Image3Click));
    PrintVersion();
}

TLoginFrm::~TLoginFrm() = default;

void TLoginFrm::PrintVersion() {
    ui->lblVersion->setText(programVersion());
}

void TLoginFrm::keyPressEvent(QKeyEvent* e) {
    // Escape would reject the dialog and so end the program; only "Close Program!" does that.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    Screen::keyPressEvent(e);
}

void TLoginFrm::formShow() {
    // The check runs once the login is on screen (painted: its network work would otherwise hold the
    // first picture back); until it is done nothing can be typed. A window system that never paints
    // a window still gets its check, a moment later.
    updating_ = true;
    checkPending_ = true;
    paintedTold_ = false;
    ui->Panel1->setEnabled(false);
    QTimer::singleShot(1000, this, &TLoginFrm::startUpdateCheck);
}

bool TLoginFrm::event(QEvent* e) {
    const bool handled = Screen::event(e);
    if (e->type() == QEvent::Paint && checkPending_ && !paintedTold_) {
        // Told once the picture is out; what waits for it runs before the update check.
        paintedTold_ = true;
        QTimer::singleShot(0, this, &TLoginFrm::painted);
        QTimer::singleShot(0, this, &TLoginFrm::startUpdateCheck);
    }
    return handled;
}

void TLoginFrm::startUpdateCheck() {
    if (!checkPending_) return;
    checkPending_ = false;
    runUpdateCheck();
}

void TLoginFrm::runUpdateCheck() {
    UpdateClient::Result result = UpdateClient::Result::Failed;
    try {
        UpdateWindow window(this);
        UpdateClient client(&window);
        client.setDescriptorUrl(QUrl(site::value(QStringLiteral("update"), QStringLiteral("descriptor_url"))));
        client.setPublicKey(site::value(QStringLiteral("update"), QStringLiteral("public_key")).toLatin1());
        result = client.run();
    } catch (const std::exception& e) {
        // Whatever goes wrong here (an unreadable settings file), the login must become usable.
        UpdateClient::log(QStringLiteral("update check failed: %1").arg(QString::fromUtf8(e.what())));
    }
    updating_ = false;
    ui->Panel1->setEnabled(true);
    ui->cxTextEdit1->setFocus();
    // The new version was started: this run ends here.
    if (result == UpdateClient::Result::Restarting) reject();
}

void TLoginFrm::Image2Click() {
    TConnectFrm form(this);
    form.exec();
}

void TLoginFrm::Image3Click() {
    if (updating_) return;
    auto* module = TModuleFrm::instance();
    if (!module) throw std::logic_error("The health-centre data module does not exist");
    // Current settings for the look-up; a bad PORT or an unreachable server reaches the general
    // error handler from here and the login stays open.
    module->connect_MoConn();
    const QString user = ui->cxTextEdit1->text();
    bool ok = false;
    if (!user.isEmpty()) {
        const auto row =
            sql::first(conn::healthCentre, QStringLiteral("SELECT * FROM opduser WHERE loginname = ?"), {user});
        ok = row && passwordMatches(ui->cxTextEdit2->text(), row->text(QStringLiteral("passweb")));
    }
    if (ok) {
        setLoginName(user);
        // Before the menu can be used: what this database lacks is told now, not in the middle of work.
        checkDatabaseAfterLogin(this);
        accept();
        return;
    }
    showMessage(QStringLiteral("Error User or Password. Plese, try again!"), this);
}

} // namespace pexa
