#include "hospital/se_hos_var_dola.h"

#include "hospital/lab_vardola.h"
#include "hospital/mapping_drugs_1.h"
#include "ui/guard.h"

#include "data/mo_hos_vardola.h"
#include "data/sql.h"
#include "hospital/service_vardola_hos.h"
#include "ui_se_hos_var_dola.h"

#include <QSqlDatabase>

namespace pexa {

TSe_HosVarDolaFrm::TSe_HosVarDolaFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TSe_HosVarDolaFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TSe_HosVarDolaFrm"));
    // The captions sit on their buttons: clicks on them belong to the button.
    for (QLabel* caption : {ui->LabCaption, ui->HistoryCaption, ui->HistoryNote, ui->PriceCaption})
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    initScreen(winColor(13487565), 235);

    openLabResults = [this] {
        TLab_vardolaFrm screen(this);
        screen.exec();
    };
    openHistory = [this] {
        TService_VardolaHosFrm screen(this);
        screen.exec();
    };
    openDrugMatching = [this] {
        TMapping_drugs_1Frm screen(this);
        screen.exec();
    };
    connect(ui->cxButton1, &QToolButton::clicked, this, guarded([this] {
                if (openLabResults) openLabResults();
            }));
    connect(ui->cxButton2, &QToolButton::clicked, this, guarded(this, &TSe_HosVarDolaFrm::cxButton2Click));
    connect(ui->cxButton3, &QToolButton::clicked, this, guarded([this] {
                if (openDrugMatching) openDrugMatching();
            }));
}

TSe_HosVarDolaFrm::~TSe_HosVarDolaFrm() = default;

void TSe_HosVarDolaFrm::cxButton2Click() {
    // A fresh hospital module each time, so changed site settings and a gateway that is back are
    // picked up; it replaces the one an earlier press made.
    TMoHosVardolaFrm* module = TMoHosVardolaFrm::renew();
    module->connect_MoConn();
    if (!QSqlDatabase::database(conn::hospital, false).isOpen()) return;
    if (openHistory) openHistory();
}

} // namespace pexa
