/*
 * Lists the visits between two dates with their counts of herbal drugs and U diagnoses, and adds a
 * chosen Thai medicine diagnosis to one of them. The labels carry the state between steps:
 * showVisit puts the visit's VN and name in cxLabel5 and cxLabel6, chooseDiagnosis puts the
 * diagnosis text in cxLabel4, and the add reads them back. A visit and a diagnosis must therefore
 * both be picked first, in either order. Reloading the list drops the picked visit but keeps the
 * picked diagnosis.
 */
#include "screening/dx_massage.h"
#include "ui/guard.h"

#include "data/sql.h"
#include "screening/dx_massage_sql.h"
#include "ui/date_box.h"
#include "ui/message.h"
#include "ui/rows_model.h"
#include "ui_dx_massage.h"

#include <QMessageBox>

namespace pexa {

namespace {
// Marks a label with nothing picked. refreshVisits writes it and the add compares against it, so
// both must use the same text.
const QString none = QStringLiteral("...");
const QString& missingMessage = thai_medicine::missingMessage;
const QString unknownMessage = QStringLiteral("ไม่พบ Diag แผนไทย นี้ในระบบ กรุณาเลือก Diag ใหม่");

// Herbal drugs are the drugs whose did begins with 4; Thai medicine diagnoses have U codes.
const QString visitsSql =
    QStringLiteral("SELECT opdscreen.hn, opdscreen.vn, ") + sql::personNameSql(QStringLiteral("patient")) +
    QStringLiteral(" AS name_, "
                   "concat(ifnull(patient.addrpart, ''), '  ม. ', ifnull(patient.moopart, ''), ' ', "
                   "ifnull(thaiaddress.full_name, '')) AS address_, opdscreen.vstdate, "
                   "(SELECT count(*) FROM opitemrece INNER JOIN drugitems ON drugitems.icode = opitemrece.icode "
                   "WHERE opitemrece.vn = opdscreen.vn AND drugitems.did LIKE '4%') AS Drug_thai_, "
                   "(SELECT count(*) FROM ovstdiag WHERE ovstdiag.vn = opdscreen.vn "
                   "AND upper(ovstdiag.icd10) LIKE 'U%') AS Dx_thai_ "
                   "FROM opdscreen INNER JOIN patient ON patient.hn = opdscreen.hn "
                   "INNER JOIN thaiaddress ON thaiaddress.chwpart = patient.chwpart "
                   "AND thaiaddress.amppart = patient.amppart AND thaiaddress.tmbpart = patient.tmbpart "
                   "WHERE opdscreen.vstdate BETWEEN ? AND ? "
                   "ORDER BY Drug_thai_ DESC, opdscreen.vstdate, opdscreen.vn");

// nullif turns an empty name into NULL so that coalesce moves on to the second table. The left
// joins keep a diagnosis that neither table names.
const QString diagnosesSql =
    QStringLiteral("SELECT ovstdiag.vn, ovstdiag.icd10, ovstdiag.hn, ovstdiag.vstdate, "
                   "coalesce(nullif(icd10_sss.name, ''), icd10_health_med.name) AS name_icd10_ "
                   "FROM ovstdiag LEFT JOIN icd10_sss ON icd10_sss.code = ovstdiag.icd10 "
                   "LEFT JOIN icd10_health_med ON icd10_health_med.icd10 = ovstdiag.icd10 "
                   "WHERE ovstdiag.vn = ? ORDER BY ovstdiag.diagtype, ovstdiag.ovst_diag_id");

// concat returns NULL if one part is NULL, so without ifnull a drug with no strength would lose
// its name too.
const QString drugsSql =
    QStringLiteral("SELECT opitemrece.vn, opitemrece.hn, opitemrece.icode, "
                   "concat(ifnull(drugitems.name, ''), ' ', ifnull(drugitems.strength, '')) AS drugs_ "
                   "FROM opitemrece INNER JOIN drugitems ON drugitems.icode = opitemrece.icode "
                   "WHERE opitemrece.vn = ? ORDER BY drugs_ DESC");

// dx_name_th_ is code, one space, name. chosenCode compares against the same expression, so the
// two must change together.
const QString healthMedSql =
    QStringLiteral("SELECT icd10_health_med.*, concat(icd10, ' ', name) AS dx_name_th_ FROM icd10_health_med "
                   "WHERE concat(icd10, ' ', name) LIKE ? ORDER BY icd10");

} // namespace

// The second text of a column is the field it reads from the query's rows, so renaming an SQL
// alias such as Drug_thai_ means changing it here and in showVisit too.
TDx_massageFrm::TDx_massageFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TDx_massageFrm>()),
      visits_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                             {QStringLiteral("hn"), QStringLiteral("hn")},
                             {QStringLiteral("มารับบริการ"), QStringLiteral("vstdate")},
                             {QStringLiteral("ชื่อ สกุล"), QStringLiteral("name_")},
                             {QStringLiteral("ที่อยู่"), QStringLiteral("address_")},
                             {QStringLiteral("ยา thai"), QStringLiteral("Drug_thai_")},
                             {QStringLiteral("Dx thai"), QStringLiteral("Dx_thai_")}},
                            this)),
      diagnoses_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                                {QStringLiteral("icd10"), QStringLiteral("icd10")},
                                {QStringLiteral("name_icd10_"), QStringLiteral("name_icd10_")}},
                               this)),
      drugs_(new RowsModel({{QStringLiteral("ลำดับ"), QString()}, {QStringLiteral("drugs_"), QStringLiteral("drugs_")}},
                           this)),
      healthMed_(new RowsModel({{QStringLiteral("DIAG"), QStringLiteral("dx_name_th_")}}, this)) {
    // The widgets exist only after setupUi, so it comes before the lines that use them.
    ui->setupUi(this);
    setObjectName(QStringLiteral("TDx_massageFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    initScreen(winColor(6340352), 245);

    showRowsIn(ui->cxGrid1, visits_);
    showRowsIn(ui->cxGrid2, diagnoses_);
    showRowsIn(ui->cxGrid3, drugs_);
    showRowsIn(ui->cxGrid4, healthMed_);
    setColumnWidths(ui->cxGrid1, {56, 96, 110, 205, 155, 70});
    setColumnWidths(ui->cxGrid2, {56, 80});
    ui->cxGrid3->setColumnWidth(0, 56);

    connect(ui->cxButton1, &QPushButton::clicked, this, guarded(this, &TDx_massageFrm::refreshVisits));
    connect(ui->cxDateEdit1, &QDateEdit::dateChanged, this, guarded(this, &TDx_massageFrm::refreshVisits));
    connect(ui->cxDateEdit2, &QDateEdit::dateChanged, this, guarded(this, &TDx_massageFrm::refreshVisits));
    connect(ui->cxGrid1, &QTableView::clicked, this, guarded([this](const QModelIndex& i) { showVisit(i.row()); }));
    // With no current row the index gives -1, which showVisit ignores.
    connect(ui->cxButton3, &QPushButton::clicked, this, guarded([this]() { showVisit(ui->cxGrid1->currentIndex().row()); }));

    // The list follows the text as the user sees it, letter by letter.
    connect(ui->Edit1, &QLineEdit::textChanged, this, guarded(this, &TDx_massageFrm::searchDiagnoses));
    connect(ui->cxButton12, &QPushButton::clicked, this, guarded([this]() { searchDiagnoses(ui->Edit1->text()); }));
    connect(ui->cxGrid4, &QTableView::clicked, this, guarded([this](const QModelIndex& i) {
        if (i.isValid()) chooseDiagnosis(healthMed_->row(i.row()).text(QStringLiteral("dx_name_th_")));
    }));

    // These texts must equal the table's code, space and name exactly, inner double spaces
    // included. Otherwise chosenCode finds no row and the add is refused with unknownMessage.
    const std::pair<QPushButton*, QString> quick[] = {
        {ui->cxButton2, QStringLiteral("U643 ไอ")},
        {ui->cxButton4, QStringLiteral("U6530 คออักเสบ")},
        {ui->cxButton5, QStringLiteral("U5619 ไข้หวัด  ไม่ระบุรายละเอียด")},
        {ui->cxButton6, QStringLiteral("U7505 ปวดกล้ามเนื้อ")},
        {ui->cxButton7, QStringLiteral("U667 ปวดท้อง")},
        {ui->cxButton8, QStringLiteral("U6670 จุกเสียดแน่นท้อง")},
        {ui->cxButton9, QStringLiteral("U6680 ท้องอืด")},
        {ui->cxButton10, QStringLiteral("U6984 ท้องผูก")},
    };
    // text is captured by value because the array is gone once the constructor returns.
    for (const auto& [button, text] : quick)
        connect(button, &QPushButton::clicked, this, guarded([this, text]() { chooseDiagnosis(text); }));

    // cxButton11 writes at once, without a question or a list reload. cxButton13 goes through
    // addDiagnosis, which asks first and reloads afterwards.
    connect(ui->cxButton11, &QPushButton::clicked, this, guarded(this, &TDx_massageFrm::insertDiagnosis));
    connect(ui->cxButton13, &QPushButton::clicked, this, guarded(this, &TDx_massageFrm::addDiagnosis));
}

TDx_massageFrm::~TDx_massageFrm() = default;

// Forgets the picked visit before anything else, so an add cannot go to a visit picked from the
// earlier list, even if the dates are empty or the query fails.
void TDx_massageFrm::refreshVisits() {
    ui->cxLabel5->setText(none);
    ui->cxLabel6->setText(none);
    ui->cxLabel7->clear();
    diagnoses_->clear();
    drugs_->clear();
    if (ui->cxDateEdit1->isEmpty() || ui->cxDateEdit2->isEmpty()) {
        visits_->clear();
        return;
    }
    // BETWEEN includes both days and gives no rows when the first date is after the second. A
    // visit whose patient has no matching address row is left out by the inner join.
    visits_->setRows(
        sql::select(conn::healthCentre, visitsSql, {ui->cxDateEdit1->isoText(), ui->cxDateEdit2->isoText()}));
}

void TDx_massageFrm::showVisit(int row) {
    if (row < 0 || row >= visits_->rowCount()) return;
    const Row& visit = visits_->row(row);
    const QString vn = visit.text(QStringLiteral("vn"));
    diagnoses_->setRows(sql::select(conn::healthCentre, diagnosesSql, {vn}));
    drugs_->setRows(sql::select(conn::healthCentre, drugsSql, {vn}));

    // A visit without a diagnosis row has no principal row to copy: its VN stays empty and the add
    // is refused.
    ui->cxLabel5->setText(diagnoses_->rowCount() > 0 ? diagnoses_->row(0).text(QStringLiteral("vn")) : QString());
    ui->cxLabel6->setText(visit.text(QStringLiteral("name_")));

    // These counts date from the last refreshVisits, while the two grids were just read again, so
    // the status can lag behind the diagnoses shown. For example, counts of 2 herbal drugs and 0 U
    // diagnoses give the text for herbal drugs still without a DIAG U.
    const bool herbal = visit.value(QStringLiteral("Drug_thai_")).toInt() > 0;
    const bool thaiDx = visit.value(QStringLiteral("Dx_thai_")).toInt() > 0;
    QString status;
    if (herbal)
        status = thaiDx ? QStringLiteral("มียาสมุนไพร และมี DIAG U แล้ว") : QStringLiteral("มียาสมุนไพร แต่ยังไม่มี DIAG U");
    else
        status = thaiDx ? QStringLiteral("มี DIAG U แล้ว ไม่มียาสมุนไพร") : QStringLiteral("ไม่มียาสมุนไพร");
    ui->cxLabel7->setText(status);
}

void TDx_massageFrm::searchDiagnoses(const QString& text) {
    // A character the database cannot hold (an emoji) matches no diagnosis.
    if (!sql::fitsThaiCharset(text)) {
        // Emptied, so that results of the previous text do not stay on show as if they matched.
        healthMed_->clear();
        return;
    }
    healthMed_->setRows(
        sql::select(conn::healthCentre, healthMedSql, {sql::anywhere(text)}));
}

// The label is the only store of the choice; chosenCode turns its text back into a code.
void TDx_massageFrm::chooseDiagnosis(const QString& text) {
    ui->cxLabel4->setText(text);
    ui->cxLabel4->setToolTip(text);
}

// Looks up the whole label text instead of cutting the code off its front, so a text that is not
// in the table, including the "..." mark, gives nullopt. If the table holds "U643" with the name
// "ไอ", the label "U643 ไอ" gives U643.
std::optional<QString> TDx_massageFrm::chosenCode() const {
    const auto r = sql::first(conn::healthCentre,
                              QStringLiteral("SELECT icd10 FROM icd10_health_med WHERE concat(icd10, ' ', name) = ? "
                                             "ORDER BY icd10 LIMIT 1"),
                              {ui->cxLabel4->text()});
    if (!r) return std::nullopt;
    return r->text(QStringLiteral("icd10"));
}

// Checks everything itself because cxButton11 calls it directly. The code is tested before the
// visit, so with both missing the user sees unknownMessage. Each refusal shows its own message,
// and true means that thai_medicine::addDiagnosis reported success.
bool TDx_massageFrm::insertDiagnosis() {
    const QString vn = ui->cxLabel5->text();
    const auto code = chosenCode();
    if (!code) {
        showMessage(unknownMessage, this);
        return false;
    }
    // The visit's diagnoses may have gone since it was clicked (another workstation): nothing to copy.
    if (vn.isEmpty() || vn == none || !thai_medicine::addDiagnosis(vn, *code)) {
        showMessage(missingMessage, this);
        return false;
    }
    return true;
}

void TDx_massageFrm::addDiagnosis() {
    const QString vn = ui->cxLabel5->text();
    // Checked before the code lookup, so that an unpicked diagnosis gives missingMessage and not
    // unknownMessage.
    if (vn == none || vn.isEmpty() || ui->cxLabel6->text() == none || ui->cxLabel4->text() == none) {
        showMessage(missingMessage, this);
        return;
    }
    // A chosen text that names no Thai medicine diagnosis has no code to write: refused before asking.
    if (!chosenCode()) {
        showMessage(unknownMessage, this);
        return;
    }
    if (QMessageBox::question(this, QStringLiteral("Pexa"), QStringLiteral("ยืนยัน นำเข้าข้อมูล")) != QMessageBox::Yes)
        return;
    // On failure insertDiagnosis has already told the user, and the picked visit stays for another
    // try. On success the reload brings the new counts and clears the VN, so a visit must be
    // clicked again before the next add.
    if (!insertDiagnosis()) return;
    refreshVisits();
}

} // namespace pexa
