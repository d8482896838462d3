/*
 * Lists the visits between two dates and hands one patient and one visit over to the patient
 * screen. Showing the screen or changing either date runs refreshList, which refills the model
 * behind the grid. Clicking a row writes its HN into Edit1, and the change of that text makes
 * Edit1Change look up the name, just as typing does. The button and a double click both end in
 * cxButton2Click, which copies the HN, the current row's visit number and three follow-up dates
 * into a TPtInfoFrm and runs it modally.
 */
#include "visit/one_stop_ser.h"
#include "visit/visit_list.h"

#include "data/sql.h"
#include "search/search_pt.h"
#include "ui/date_box.h"
#include "ui/guard.h"
#include "ui/message.h"
#include "ui/rows_model.h"
#include "ui_one_stop_ser.h"
#include "visit/pt_info.h"

#include <QDate>

namespace pexa {

namespace {
const QString noPatientMessage = QStringLiteral("Collect yout patient by Space bar at textEdit HN. Plese, try again!");


// An empty box gives a null QDate, which the patient screen takes as "no ready date" and answers
// by clearing its appointment date.
QDate dateOf(const DateBox* box) {
    return box->isEmpty() ? QDate() : box->date();
}
} // namespace

TOneStopSerFrm::TOneStopSerFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TOneStopSerFrm>()),
      QrShowPt_(new RowsModel(visitListColumns(), this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TOneStopSerFrm"));
    QrShowPt_->setObjectName(QStringLiteral("QrShowPt"));
    ui->Image1->setIcon(QStringLiteral("close"));
    initScreen(winColor(4144959));

    showRowsIn(ui->cxGrid1, QrShowPt_);
    // Widths go by position, so they must stay in the column order of visitListColumns().
    const int widths[] = {56, 110, 140, 70, 100, 80, 250, 200, 80};
    for (int i = 0; i < int(std::size(widths)); ++i)
        ui->cxGrid1->setColumnWidth(i, widths[i]);

    connect(ui->cxDateEdit1, &QDateEdit::dateChanged, this, guarded(this, &TOneStopSerFrm::refreshList));
    connect(ui->cxDateEdit2, &QDateEdit::dateChanged, this, guarded(this, &TOneStopSerFrm::refreshList));
    connect(ui->cxGrid1, &QTableView::clicked, this, guarded([this](const QModelIndex& i) { rowClicked(i.row()); }));
    // Qt emits clicked for the first click of a double click, so rowClicked has already filled the
    // HN box when this handler reads it.
    connect(ui->cxGrid1, &QTableView::doubleClicked, this, guarded(this, &TOneStopSerFrm::cxButton2Click));
    connect(ui->cxButton2, &QPushButton::clicked, this, guarded(this, &TOneStopSerFrm::cxButton2Click));
    connect(ui->Edit1, &QLineEdit::textChanged, this, guarded(this, &TOneStopSerFrm::Edit1Change));
    attachPatientSearch(ui->Edit1);
    enterMovesOn({ui->Edit1, ui->Edit2, ui->Edit3});
}

TOneStopSerFrm::~TOneStopSerFrm() = default;

void TOneStopSerFrm::formShow() {
    // Once per opening: coming back from the patient screen keeps the range and the choice.
    if (shownOnce_) return;
    shownOnce_ = true;
    {
        // One list for both dates, not one per date.
        const QSignalBlocker from(ui->cxDateEdit1);
        const QSignalBlocker to(ui->cxDateEdit2);
        ui->cxDateEdit1->setDate(QDate::currentDate());
        ui->cxDateEdit2->setDate(QDate::currentDate());
    }
    // The blocked date changes started no query, so the list is loaded here, after both dates are
    // in place.
    refreshList();
}

void TOneStopSerFrm::refreshList() {
    // A new list has no row chosen yet.
    ui->Edit3->clear();
    if (ui->cxDateEdit1->isEmpty() || ui->cxDateEdit2->isEmpty()) {
        // Without both ends there is no range; old rows are dropped so that they can't be taken
        // for the result.
        QrShowPt_->clear();
        return;
    }
    QrShowPt_->setRows(
        sql::select(conn::healthCentre, visitListSql(), {ui->cxDateEdit1->isoText(), ui->cxDateEdit2->isoText()}));
}

void TOneStopSerFrm::rowClicked(int row) {
    if (row < 0 || row >= QrShowPt_->rowCount()) return;
    const Row& r = QrShowPt_->row(row);
    // Setting the text fires textChanged, so Edit1Change fills the name box without a call here.
    ui->Edit1->setText(r.text(QStringLiteral("hn")));
    ui->Edit3->setText(r.text(QStringLiteral("vn")));
}

void TOneStopSerFrm::Edit1Change() {
    // Cleared before the lookup, so a name found earlier can't stay beside an HN that is empty or
    // unknown.
    ui->Edit2->clear();
    const QString hn = ui->Edit1->text().trimmed();
    if (hn.isEmpty()) return;
    const auto r = sql::lookUp(conn::healthCentre,
                               QStringLiteral("SELECT cid, ") + sql::personNameSql() +
                                   QStringLiteral(" AS name_, patient_hn FROM person WHERE patient_hn = ?"),
                               hn);
    if (r) ui->Edit2->setText(r->text(QStringLiteral("name_")));
}

void TOneStopSerFrm::cxButton2Click() {
    const QString hn = ui->Edit1->text().trimmed();
    if (hn.isEmpty()) {
        showMessage(noPatientMessage, this);
        return;
    }
    // The HN box and the list's current row are independent: a typed HN opens with the clicked visit.
    const QModelIndex current = ui->cxGrid1->currentIndex();
    TPtInfoFrm info(this);
    // The fields must be set before exec(), because the patient screen reads them when it is
    // shown.
    info.HN_by_PtInfoU_ = hn;
    // With no current row the visit number is empty, and the patient screen then works on a fresh
    // one.
    info.vn_by_PtInfoU_ = current.isValid() ? QrShowPt_->row(current.row()).text(QStringLiteral("vn")) : QString();
    info.month1_by_PtInfoU_ = dateOf(ui->cxDateEdit3);
    info.month2_by_PtInfoU_ = dateOf(ui->cxDateEdit4);
    info.month3_by_PtInfoU_ = dateOf(ui->cxDateEdit5);
    info.exec();
}

} // namespace pexa
