#include "finance/main_finance.h"

#include "finance/chor11_main.h"
#include "kit/thai_id_card_reader.h"
#include "ui/guard.h"
#include "ui_main_finance.h"

#include <QPixmap>

namespace pexa {

TMain_financeFrm::TMain_financeFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TMain_financeFrm>()), reader_(new ThaiIdCardReader(this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TMain_financeFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    connect(ui->cxButton13, &QToolButton::clicked, this, guarded(this, &TMain_financeFrm::cxButton13Click));
    // The reader watches from "Connect..." on, for as long as the screen lives.
    connect(ui->cxButton1, &QPushButton::clicked, this, guarded([this] { reader_->open(); }));
    connect(reader_, &ThaiIdCardReader::statusChange, this, guarded([this](const QString& text) {
                ui->cxLabel1->setText(text);
                ui->cxLabel1->setToolTip(text);
            }));
    connect(reader_, &ThaiIdCardReader::readTextFinish, this, guarded(this, &TMain_financeFrm::showCardText));
    connect(reader_, &ThaiIdCardReader::readFinish, this, guarded(this, &TMain_financeFrm::showCardPhoto));
    initScreen(winColor(16769702), 245);
}

TMain_financeFrm::~TMain_financeFrm() {
    // The watch ends before the panel it reports to goes.
    reader_->close();
}

void TMain_financeFrm::showCardText(const idcard::CardData& card) {
    ui->Memo1->setPlainText(card.TextForDisplay().join(u'\n'));
    ui->cxLabel3->setText(card.Person_CID);
    // The photo of the card read before is not this person's: it goes until this card's arrives.
    ui->Image2->clear();
}

void TMain_financeFrm::showCardPhoto(const idcard::CardData& card) {
    QPixmap photo;
    if (!photo.loadFromData(card.Photo, "JPEG")) return;
    ui->Image2->setPixmap(photo.scaled(ui->Image2->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TMain_financeFrm::cxButton13Click() {
    TChor11_mainFrm chor11(this);
    chor11.exec();
}

} // namespace pexa
