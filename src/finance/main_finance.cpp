#include "finance/main_finance.h"

#include "finance/chor11_main.h"
#include "ui/guard.h"
#include "ui_main_finance.h"

namespace pexa {

TMain_financeFrm::TMain_financeFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TMain_financeFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TMain_financeFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    connect(ui->cxButton13, &QToolButton::clicked, this, guarded(this, &TMain_financeFrm::cxButton13Click));
    initScreen(winColor(16769702), 245);
}

TMain_financeFrm::~TMain_financeFrm() = default;

void TMain_financeFrm::cxButton13Click() {
    TChor11_mainFrm chor11(this);
    chor11.exec();
}

} // namespace pexa
