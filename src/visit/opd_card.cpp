/*
 * Shows the visits of a date range and opens the print screen for the one double-clicked. Both
 * date boxes feed refreshVisits, which replaces the rows of the model the grid displays. openVisit
 * reads the visit number back from that same model by row index, so it depends on the list as it
 * is at that moment.
 */
#include "visit/opd_card.h"
#include "visit/visit_list.h"

#include "data/sql.h"
#include "ui/date_box.h"
#include "ui/guard.h"
#include "ui/rows_model.h"
#include "ui_opd_card.h"
#include "visit/opd_card_print.h"

#include <QDate>

namespace pexa {

TOPD_cardFrm::TOPD_cardFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TOPD_cardFrm>()),
      visits_(new RowsModel(visitListColumns(), this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TOPD_cardFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    initScreen(winColor(5585429), 245);

    showRowsIn(ui->cxGrid1, visits_);
    // Pairs of column index and width, matching the order of visitListColumns().
    const std::pair<int, int> widths[] = {{0, 60}, {1, 110}, {2, 150}, {3, 80}, {4, 100},
                                          {5, 90}, {6, 230}, {7, 180}, {8, 90}};
    for (const auto& [column, width] : widths)
        ui->cxGrid1->setColumnWidth(column, width);

    connect(ui->cxDateEdit1, &QDateEdit::dateChanged, this, guarded(this, &TOPD_cardFrm::refreshVisits));
    connect(ui->cxDateEdit2, &QDateEdit::dateChanged, this, guarded(this, &TOPD_cardFrm::refreshVisits));
    connect(ui->cxGrid1, &QTableView::doubleClicked, this,
            guarded([this](const QModelIndex& index) { openVisit(index.row()); }));
}

TOPD_cardFrm::~TOPD_cardFrm() = default;

void TOPD_cardFrm::formShow() {
    // Once per opening: restoring the window keeps the range the user chose.
    if (shownOnce_) return;
    shownOnce_ = true;
    const QDate today = QDate::currentDate();
    ui->cxDateEdit1->setDate(today);
    ui->cxDateEdit2->setDate(today);
    // Needed even after the two setDate calls: a box that already held today emits no dateChanged.
    refreshVisits();
}

void TOPD_cardFrm::refreshVisits() {
    if (ui->cxDateEdit1->isEmpty() || ui->cxDateEdit2->isEmpty()) {
        visits_->clear();
        return;
    }
    // Bound by position: the start date first, then the end date.
    visits_->setRows(
        sql::select(conn::healthCentre, visitListSql(), {ui->cxDateEdit1->isoText(), ui->cxDateEdit2->isoText()}));
}

void TOPD_cardFrm::openVisit(int row) {
    if (row < 0 || row >= visits_->rowCount()) return;
    TOPD_card_printFrm print(this);
    // Set before exec(), as the print screen copies the number into its box when shown.
    print.VN_by_opd_card_U_ = visits_->row(row).text(QStringLiteral("vn"));
    print.exec();
}

} // namespace pexa
