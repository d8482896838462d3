#include "visit/opd_card.h"

#include "data/sql.h"
#include "ui/date_box.h"
#include "ui/guard.h"
#include "ui/rows_model.h"
#include "ui_opd_card.h"
#include "visit/opd_card_print.h"

#include <QDate>

namespace pexa {

namespace {

// The outpatient visits of a date range as the one-stop list shows them: one row per visit, visits
// of other kinds (pt_subtype other than 0) left out, in VN order.
const QString visitListSql =
    QStringLiteral("SELECT ovst.vstdate, patient.cid, ovst_seq.seq_id, ovst.hn, ovst.vsttime, ovst.vn, ") +
    sql::personNameSql(QStringLiteral("patient")) +
    QStringLiteral(" AS ptname, pttype.name AS pttype_name, ovst.pttypeno, doctor.name AS doctor_name, "
                   "vn_stat.pdx, icd101.name AS pdx_name, spclty.name AS spclty_name, ovstost.name AS ost_name, "
                   "vn_stat.income, ovst_nhso_send.data_ok, ovst_nhso_send.send_done, ovst_nhso_send.reply_error, "
                   "ovst_nhso_send.nhso_error_code, ovst_seq.promote_visit "
                   "FROM ovst LEFT JOIN vn_stat ON vn_stat.vn = ovst.vn "
                   "LEFT JOIN patient ON patient.hn = ovst.hn "
                   "LEFT JOIN pttype ON pttype.pttype = ovst.pttype "
                   "LEFT JOIN doctor ON doctor.code = ovst.doctor "
                   "LEFT JOIN icd101 ON icd101.code = vn_stat.main_pdx "
                   "LEFT JOIN spclty ON spclty.spclty = ovst.spclty "
                   "LEFT JOIN ovstost ON ovstost.ovstost = ovst.ovstost "
                   "LEFT JOIN ovst_seq ON ovst_seq.vn = ovst.vn "
                   "LEFT JOIN ovst_nhso_send ON ovst_nhso_send.vn = ovst.vn "
                   "WHERE ovst.vstdate BETWEEN ? AND ? AND ovst.pt_subtype = 0 "
                   "ORDER BY ovst.vn");

} // namespace

TOPD_cardFrm::TOPD_cardFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TOPD_cardFrm>()),
      visits_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                             {QStringLiteral("วันที่"), QStringLiteral("vstdate")},
                             {QStringLiteral("CID"), QStringLiteral("cid")},
                             {QStringLiteral("seqID"), QStringLiteral("seq_id")},
                             {QStringLiteral("HN"), QStringLiteral("hn")},
                             {QStringLiteral("เวลา"), QStringLiteral("vsttime")},
                             {QStringLiteral("ชื่อผู้ป่วย"), QStringLiteral("ptname")},
                             {QStringLiteral("แพทย์ผู้ตรวจ"), QStringLiteral("doctor_name")},
                             {QStringLiteral("รหัสโรค"), QStringLiteral("pdx")},
                             {QStringLiteral("ผลการวินิจฉัย"), QStringLiteral("pdx_name")}},
                            this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TOPD_cardFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    initScreen(winColor(5585429), 245);

    showRowsIn(ui->cxGrid1, visits_);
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
    refreshVisits();
}

void TOPD_cardFrm::refreshVisits() {
    if (ui->cxDateEdit1->isEmpty() || ui->cxDateEdit2->isEmpty()) {
        visits_->clear();
        return;
    }
    visits_->setRows(
        sql::select(conn::healthCentre, visitListSql, {ui->cxDateEdit1->isoText(), ui->cxDateEdit2->isoText()}));
}

void TOPD_cardFrm::openVisit(int row) {
    if (row < 0 || row >= visits_->rowCount()) return;
    TOPD_card_printFrm print(this);
    print.VN_by_opd_card_U_ = visits_->row(row).text(QStringLiteral("vn"));
    print.exec();
}

} // namespace pexa
