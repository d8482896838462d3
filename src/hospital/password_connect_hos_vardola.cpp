#include "hospital/password_connect_hos_vardola.h"
#include "ui/guard.h"

#include "data/sql.h"
#include "hospital/se_hos_var_dola.h"
#include "ui/message.h"
#include "ui_password_connect_hos_vardola.h"

#include <QDateTime>

namespace pexa {

namespace {
const QString wrongPassword = QStringLiteral("Error Password. Plese, try again!");
const QString otherUnit = QStringLiteral("ไม่ใช่รหัสผ่านของสถานบริการแห่งนี้!");

// The stored password is compared exactly as typed: the central table's collation would otherwise
// match it without regard to letter case or trailing spaces. The first comparison lets the index
// find the candidates.
const QString lookUpSql = QStringLiteral("SELECT * FROM opduser WHERE password_pexa = ? "
                                         "AND BINARY password_pexa = BINARY ?");
// The usage log has exactly three columns: the unit's code, a text left empty, the moment.
const QString logSql = QStringLiteral("INSERT INTO check_use_password_online_service VALUES (?, '', ?)");

// An empty box is an empty text, never a missing value (the SQL helper sends a null text as NULL).
QString textOf(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}
} // namespace

TPassword_connect_hosVardolaFrm::TPassword_connect_hosVardolaFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TPassword_connect_hosVardolaFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TPassword_connect_hosVardolaFrm"));
    ui->Image2->setIcon(QStringLiteral("close"), 36);
    initScreen(winColor(13487565), 235);
    openSubMenu = [this] {
        TSe_HosVarDolaFrm menu(this);
        menu.exec();
    };
    connect(ui->Image2, &ClickableImage::clicked, this, &QDialog::reject);
    connect(ui->cxButton2, &QPushButton::clicked, this,
            guarded(this, &TPassword_connect_hosVardolaFrm::cxButton2Click));
}

TPassword_connect_hosVardolaFrm::~TPassword_connect_hosVardolaFrm() = default;

void TPassword_connect_hosVardolaFrm::formShow() {
    const auto code = sql::first(conn::healthCentre, QStringLiteral("SELECT hospitalcode FROM opdconfig"));
    ui->cxLabel1->setText(code ? code->text(QStringLiteral("hospitalcode")) : QString());
    ui->cxTextEdit2->setFocus();
}

void TPassword_connect_hosVardolaFrm::cxButton2Click() {
    const QString typed = textOf(ui->cxTextEdit2->text());
    const auto unit = sql::first(conn::central, lookUpSql, {typed, typed});
    // Every press is logged before it is judged.
    const QString hospitalCode = textOf(ui->cxLabel1->text());
    sql::exec(conn::central, logSql,
              {hospitalCode, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    if (!unit) {
        showMessage(wrongPassword, this, TMessageFrm::alertColour);
        return;
    }
    if (unit->text(QStringLiteral("loginname")) != hospitalCode) {
        showMessage(otherUnit, this, TMessageFrm::alertColour);
        return;
    }
    if (openSubMenu) openSubMenu();
    // Back to the main menu once the sub-menu is closed.
    accept();
}

} // namespace pexa
