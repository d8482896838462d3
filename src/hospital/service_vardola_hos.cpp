#include "hospital/service_vardola_hos.h"
#include "ui/guard.h"

#include "data/mo_hos_vardola.h"
#include "data/sql.h"
#include "ui/message.h"
#include "ui/rows_model.h"
#include "ui_service_vardola_hos.h"

#include <QDate>
#include <QItemSelectionModel>

namespace pexa {

namespace {
const QString countMessage = QStringLiteral("จำนวน RECORD ต้องเป็นตัวเลขจำนวนเต็ม เช่น 10");

// One diagnosis per visit: the principal one first (the lowest diagtype, a missing type last), then
// by code. A person whose address codes have no thaiaddress row still has their visits listed.
const QString visitsSql =
    QStringLiteral("SELECT ") + sql::personNameSql(QStringLiteral("patient")) +
    QStringLiteral(
        " AS name_, patient.cid, opdscreen.vstdate, opdscreen.vn, "
        "concat(ifnull(patient.addrpart, ''), ' ม. ', ifnull(patient.moopart, '')) AS address_1, "
        "thaiaddress.full_name AS address_2, "
        "IF(EXISTS (SELECT 1 FROM opitemrece INNER JOIN drugitems ON drugitems.icode = opitemrece.icode "
        "WHERE opitemrece.vn = opdscreen.vn), 'Drugs use', 'Non drugs use') AS drugs_, "
        "(SELECT concat(ovstdiag.icd10, ' :: ', ifnull(icd101.name, '')) FROM ovstdiag "
        "LEFT JOIN icd101 ON icd101.code = ovstdiag.icd10 WHERE ovstdiag.vn = opdscreen.vn "
        "ORDER BY ovstdiag.diagtype IS NULL, ovstdiag.diagtype, ovstdiag.icd10 LIMIT 1) AS diag_ "
        "FROM patient INNER JOIN opdscreen ON opdscreen.hn = patient.hn "
        "LEFT JOIN thaiaddress ON thaiaddress.chwpart = patient.chwpart AND thaiaddress.amppart = patient.amppart "
        "AND thaiaddress.tmbpart = patient.tmbpart "
        "WHERE patient.cid = ? ORDER BY opdscreen.vstdate DESC, opdscreen.vn DESC LIMIT ?");

const QString drugsSql =
    QStringLiteral("SELECT opitemrece.icode, opitemrece.qty, opitemrece.drugusage, drugusage.code, drugitems.name, "
                   "drugitems.strength FROM opitemrece INNER JOIN drugitems ON drugitems.icode = opitemrece.icode "
                   "LEFT JOIN drugusage ON drugusage.drugusage = opitemrece.drugusage "
                   "WHERE opitemrece.vn = ? AND opitemrece.vstdate = ?");

// Orders without a result are not shown.
const QString labsSql = QStringLiteral(
    "SELECT patient.cid, lab_order.lab_items_code, lab_items.lab_items_name, lab_order.lab_order_result, "
    "lab_items.lab_items_normal_value, lab_head.vn FROM patient "
    "INNER JOIN lab_head ON lab_head.hn = patient.hn "
    "INNER JOIN lab_order ON lab_order.lab_order_number = lab_head.lab_order_number "
    "INNER JOIN lab_items ON lab_items.lab_items_code = lab_order.lab_items_code "
    "WHERE lab_head.order_date = ? AND lab_head.vn = ? AND lab_order.lab_order_result IS NOT NULL");


} // namespace

TService_VardolaHosFrm::TService_VardolaHosFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TService_VardolaHosFrm>()),
      visits_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                             {QStringLiteral("วันที่มารับบริการ"), QStringLiteral("vstdate")},
                             {QStringLiteral("Rx"), QStringLiteral("drugs_")},
                             {QStringLiteral("Dx"), QStringLiteral("diag_")}},
                            this)),
      drugs_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                            {QStringLiteral("ชื่อยา"), QStringLiteral("name")},
                            {QStringLiteral("ขนาด"), QStringLiteral("strength")},
                            {QString(), QStringLiteral("code")},
                            {QStringLiteral("จำนวน"), QStringLiteral("qty")}},
                           this)),
      labs_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                           {QStringLiteral("ชื่อ LAB"), QStringLiteral("lab_items_name")},
                           {QStringLiteral("ผล LAB"), QStringLiteral("lab_order_result")},
                           {QStringLiteral("ค่าปกติ"), QStringLiteral("lab_items_normal_value")}},
                          this)) {
    // The history needs the hospital: a connection that cannot be made keeps the screen from opening.
    if (TMoHosVardolaFrm* module = TMoHosVardolaFrm::instance())
        module->connect_MoConn();
    else
        sql::database(conn::hospital);

    ui->setupUi(this);
    setObjectName(QStringLiteral("TService_VardolaHosFrm"));
    ui->Image1->setIcon(QStringLiteral("close"), 36);
    initScreen(winColor(4144959));
    ui->PatientBox->hide();

    showRowsIn(ui->VisitGrid, visits_);
    showRowsIn(ui->DrugGrid, drugs_);
    showRowsIn(ui->LabGrid, labs_);
    setColumnWidths(ui->VisitGrid, {44, 110, 112});
    setColumnWidths(ui->DrugGrid, {50, 300, 140, 150});
    setColumnWidths(ui->LabGrid, {50, 300, 200});

    connect(ui->SearchButton, &QPushButton::clicked, this, guarded(this, &TService_VardolaHosFrm::search));
    // A click (or the arrow keys) on a visit loads its tabs; a new list clears them.
    connect(ui->VisitGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](const QModelIndex& current) { showVisit(current.isValid() ? current.row() : -1); }));
}

TService_VardolaHosFrm::~TService_VardolaHosFrm() = default;

void TService_VardolaHosFrm::search() {
    bool whole = false;
    const int count = ui->RecordCountEdit->text().trimmed().toInt(&whole);
    if (!whole || count < 0) {
        showMessage(countMessage, this, TMessageFrm::alertColour);
        return;
    }
    const QString cid = ui->CidEdit->text().trimmed();
    // A CID the hospital's database cannot hold (an emoji) matches nobody.
    visits_->setRows(sql::fitsThaiCharset(cid) ? sql::select(conn::hospital, visitsSql, {cid, count}) : QList<Row>());
    showVisit(-1);
    const bool found = visits_->rowCount() > 0;
    ui->NameLabel->setText(found ? visits_->row(0).text(QStringLiteral("name_")) : QString());
    ui->HouseLabel->setText(found ? visits_->row(0).text(QStringLiteral("address_1")) : QString());
    ui->AddressLabel->setText(found ? visits_->row(0).text(QStringLiteral("address_2")) : QString());
    ui->PatientBox->show();
}

void TService_VardolaHosFrm::showVisit(int row) {
    if (row < 0 || row >= visits_->rowCount()) {
        drugs_->clear();
        labs_->clear();
        return;
    }
    const Row& visit = visits_->row(row);
    const QString vn = visit.text(QStringLiteral("vn"));
    // A visit without a date (a zero date) has no items of that date to show.
    const QDate date = visit.value(QStringLiteral("vstdate")).toDate();
    const QVariant day = date.isValid() ? QVariant(date.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
    drugs_->setRows(sql::select(conn::hospital, drugsSql, {vn, day}));
    labs_->setRows(sql::select(conn::hospital, labsSql, {day, vn}));
}

} // namespace pexa
