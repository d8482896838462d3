#include "search/search_pt.h"

#include "data/sql.h"
#include "kit/thai_id_card_reader.h"
#include "search/background_search.h"
#include "ui/guard.h"
#include "ui/rows_model.h"
#include "ui/space_search.h"
#include "ui_search_pt.h"

#include <QLineEdit>

namespace pexa {

namespace {
// Living persons whose given name, CID and HN run together contain the first box and whose
// surname contains the second. A person whose death flag or surname is unknown still counts.
const QString searchSql = QStringLiteral(
    "SELECT person.cid, person.pname, concat(ifnull(person.fname, ''), ' ', ifnull(person.lname, '')) AS ptname, "
    "house.address, village.village_moo, village.village_name, person.patient_hn "
    "FROM person LEFT JOIN house ON house.house_id = person.house_id "
    "LEFT JOIN village ON village.village_id = person.village_id "
    "WHERE ifnull(person.death, '') <> 'y' "
    "AND concat(ifnull(person.fname, ''), ifnull(person.cid, ''), ifnull(person.patient_hn, '')) LIKE ? "
    "AND ifnull(person.lname, '') LIKE ?");
} // namespace

TSearchPtFrm::TSearchPtFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TSearchPtFrm>()),
      QrSePt_(new RowsModel({{QStringLiteral("CID"), QStringLiteral("cid")},
                             {QStringLiteral("ชื่อหน้า"), QStringLiteral("pname")},
                             {QStringLiteral("ชื่อผู้ป่วย"), QStringLiteral("ptname")},
                             {QStringLiteral("บลท"), QStringLiteral("address")},
                             {QStringLiteral("หมู่ที่"), QStringLiteral("village_moo")},
                             {QStringLiteral("บ้าน"), QStringLiteral("village_name")}},
                            this)),
      searcher_(new BackgroundSearch(conn::healthCentre, this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TSearchPtFrm"));
    QrSePt_->setObjectName(QStringLiteral("QrSePt"));
    ui->Image1->setIcon(QStringLiteral("close"));
    setBackground(ui->Panel1, winColor(1463059));
    initScreen(winColor(1995034), 235);

    showRowsIn(ui->cxGrid1, QrSePt_);
    for (const auto& [column, width] : {std::pair{0, 150}, {1, 90}, {2, 260}, {3, 80}, {4, 70}})
        ui->cxGrid1->setColumnWidth(column, width);

    pendingSearch_.setSingleShot(true);
    pendingSearch_.setInterval(0);
    connect(&pendingSearch_, &QTimer::timeout, this, guarded(this, &TSearchPtFrm::search));
    connect(ui->cxTextEdit1, &QLineEdit::textChanged, &pendingSearch_, qOverload<>(&QTimer::start));
    connect(ui->cxTextEdit2, &QLineEdit::textChanged, &pendingSearch_, qOverload<>(&QTimer::start));
    connect(ui->cxButton2, &QPushButton::clicked, this, guarded(this, &TSearchPtFrm::choose));
    connect(ui->cxGrid1, &QTableView::doubleClicked, this, guarded(this, &TSearchPtFrm::choose));
    connect(searcher_, &BackgroundSearch::rowsArrived, this, guarded(this, &TSearchPtFrm::rowsArrived));
    connect(searcher_, &BackgroundSearch::runningChanged, ui->searchBusy, &QWidget::setVisible);
    connect(searcher_, &BackgroundSearch::failed, this,
            [](const QString& message, const QString& code) { showErrorBox(errorBoxText(DbError(message, code))); });
    enterMovesOn({ui->cxTextEdit1, ui->cxTextEdit2, ui->cxGrid1});
    ui->cxTextEdit1->setFocus();

    // Staff may pick a patient by the ID card: the reader watches on a thread of its own, so the
    // dialog opens as fast without a reader or smart-card service. Only a card put in while the
    // dialog is open counts: the card of the patient before may still be in the reader.
    cardReader_ = new ThaiIdCardReader(this);
    connect(cardReader_, &ThaiIdCardReader::readTextFinish, this, guarded(this, &TSearchPtFrm::cardRead));
    cardReader_->open(ThaiIdCardReader::Cards::InsertedAfterOpen);
}

TSearchPtFrm::~TSearchPtFrm() {
    cardReader_->close();
}

void TSearchPtFrm::cardRead(const idcard::CardData& card) {
    // What the user typed stays: the person at the desk need not be the card's. What an earlier
    // card put in the box is no one's typing and makes way.
    const QString first = ui->cxTextEdit1->text();
    if (!ui->cxTextEdit2->text().isEmpty() || (!first.isEmpty() && first != cardCid_)) return;
    cardCid_ = card.Person_CID;
    ui->cxTextEdit1->setText(card.Person_CID);
}

void TSearchPtFrm::search() {
    pendingSearch_.stop();
    // A character the database cannot hold (an emoji) matches nobody.
    if (!sql::fitsThaiCharset(ui->cxTextEdit1->text()) || !sql::fitsThaiCharset(ui->cxTextEdit2->text())) {
        searcher_->cancel();
        QrSePt_->clear();
        return;
    }
    searcher_->start(searchSql, {sql::anywhere(ui->cxTextEdit1->text()), sql::anywhere(ui->cxTextEdit2->text())});
}

bool TSearchPtFrm::isSearching() const {
    return pendingSearch_.isActive() || searcher_->isRunning();
}

void TSearchPtFrm::rowsArrived(const RowSet& part, bool first) {
    if (!first) {
        QrSePt_->appendRows(part);
        return;
    }
    QrSePt_->setRows(part);
    if (QrSePt_->rowCount() > 0) ui->cxGrid1->selectRow(0);
}

void TSearchPtFrm::choose() {
    const QModelIndex current = ui->cxGrid1->currentIndex();
    const int row = current.isValid() ? current.row() : (QrSePt_->rowCount() > 0 ? 0 : -1);
    HN_ = row >= 0 ? QrSePt_->row(row).text(QStringLiteral("patient_hn")) : QString();
    accept();
}

void attachPatientSearch(QLineEdit* hnBox) {
    openSearchOnSpace(hnBox, [hnBox]() {
        TSearchPtFrm search(hnBox->window());
        search.exec();
        return search.HN_;
    });
}

} // namespace pexa
