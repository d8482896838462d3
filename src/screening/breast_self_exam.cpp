/*
 * Lists the women of a chosen village who are due for breast screening and turns a double-click on
 * one of them into a recorded visit. The boxes at the side feed the members: each change of
 * doctor, department or PP special code refreshes DocID_, SpcltyId_ or PPtype_id_, and
 * recordScreening reads them only at the double-click. The screening date drives both lists, the
 * village only the women's. After a visit is stored, both lists are read again from the database
 * instead of being patched in place.
 */
#include "screening/breast_self_exam.h"
#include "ui/guard.h"

#include "data/sql.h"
#include "data/visit.h"
#include "data/vn.h"
#include "screening/screening_visit_sql.h"
#include "search/code_search.h"
#include "ui/lookup_box.h"
#include "ui/message.h"
#include "ui/rows_model.h"
#include "ui_breast_self_exam.h"

#include <QDateTime>

namespace pexa {

namespace {
// One text serves two refusals in recordScreening: an incomplete set-up and a visit number that is
// already taken.
const QString refusedMessage =
    QStringLiteral("VN ซ้ำ ให้ Double Click อีกครั้ง! หรือยังไม่ได้เลือก Diag หรือ ผู้ตรวจ หรือแผนก");
// Our own line in the title bar after a screening was recorded.
const QString recordedText = QStringLiteral("บันทึกการคัดกรองเรียบร้อยแล้ว VN %1\nHN %2 %3");
// Shown while PPtype_id_ is empty, which means the typed code has no row in pp_special_type.
const QString unknownPPMessage =
    QStringLiteral("ไม่พบรหัส Special PP นี้ในระบบ กรุณาเลือกรหัส Special PP ใหม่ด้วยปุ่ม ... ก่อนคัดกรอง");

// Eligible women of one village: aged 30 to 70 in whole years at the screening date, living, Thai,
// resident, and not yet screened on that date.
const QString womenWhere = QStringLiteral(
    "FROM person INNER JOIN house ON house.house_id = person.house_id "
    "INNER JOIN village ON village.village_id = person.village_id "
    "WHERE TIMESTAMPDIFF(YEAR, person.birthdate, ?) BETWEEN 30 AND 70 "
    "AND person.house_regist_type_id IN ('1', '3') AND ifnull(person.death, '') <> 'y' "
    "AND person.nationality = '99' AND person.village_id <> '1' AND person.sex = '2' AND village.village_moo = ? "
    "AND NOT EXISTS (SELECT 1 FROM opdscreen WHERE opdscreen.hn = person.patient_hn AND opdscreen.vstdate = ?) ");

// The inner joins keep only visits that carry a PP special code, and a visit with two codes gives
// two rows. The left joins keep a visit whose diagnosis, doctor or sending record is absent, with
// those columns empty. The single parameter is the visit date.
const QString visitsSql =
    QStringLiteral("SELECT ovst.vstdate, patient.cid, ovst_seq.seq_id, ovst.hn, ovst.vsttime, ovst.vn, ") +
    sql::personNameSql(QStringLiteral("patient")) + QStringLiteral(" AS ptname, "
    "pttype.name AS pttype_name, ovst.pttypeno, doctor.name AS doctor_name, icd101.name AS pdx_name, "
    "spclty.name AS spclty_name, ovstost.name AS ost_name, vn_stat.income, ovst_nhso_send.data_ok, "
    "ovst_nhso_send.send_done, ovst_nhso_send.reply_error, ovst_nhso_send.nhso_error_code, vn_stat.pdx, "
    "patient.moopart, patient.addrpart, ovst_seq.promote_visit, pp_special_type.pp_special_code "
    "FROM ovst INNER JOIN pp_special ON pp_special.vn = ovst.vn "
    "INNER JOIN pp_special_type ON pp_special_type.pp_special_type_id = pp_special.pp_special_type_id "
    "LEFT JOIN vn_stat ON vn_stat.vn = ovst.vn LEFT JOIN patient ON patient.hn = ovst.hn "
    "LEFT JOIN pttype ON pttype.pttype = ovst.pttype LEFT JOIN doctor ON doctor.code = ovst.doctor "
    "LEFT JOIN icd101 ON icd101.code = vn_stat.main_pdx LEFT JOIN spclty ON spclty.spclty = ovst.spclty "
    "LEFT JOIN ovstost ON ovstost.ovstost = ovst.ovstost LEFT JOIN ovst_seq ON ovst_seq.vn = ovst.vn "
    "LEFT JOIN ovst_nhso_send ON ovst_nhso_send.vn = ovst.vn "
    "WHERE ovst.vstdate = ? AND ovst.pt_subtype = 0 ORDER BY ovst.vn DESC");

// A looked-up name shows from its first letter, even when it is longer than its box.
} // namespace

// Both models have this screen as their parent, so Qt deletes them with it. The second text of
// each column is the field name of the query, so renaming an alias in the SQL means changing it
// here too.
TBreast_self_examFrm::TBreast_self_examFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TBreast_self_examFrm>()),
      women_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                            {QStringLiteral("ชื่อ - นามสกุล"), QStringLiteral("name_")},
                            {QStringLiteral("อายุ"), QStringLiteral("age_y")},
                            {QStringLiteral("หมู่ที่"), QStringLiteral("village_moo")},
                            {QStringLiteral("หมู่บ้าน"), QStringLiteral("village_name")}},
                           this)),
      visits_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                             {QStringLiteral("วันที่"), QStringLiteral("vstdate")},
                             {QStringLiteral("บลท"), QStringLiteral("addrpart")},
                             {QStringLiteral("หมู่ที่"), QStringLiteral("moopart")},
                             {QStringLiteral("HN"), QStringLiteral("hn")},
                             {QStringLiteral("ชื่อผู้ป่วย"), QStringLiteral("ptname")},
                             {QStringLiteral("Diag"), QStringLiteral("pdx")},
                             {QStringLiteral("Diag Name"), QStringLiteral("pdx_name")},
                             {QStringLiteral("PP Special CODE"), QStringLiteral("pp_special_code")}},
                            this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TBreast_self_examFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    setBackground(ui->Panel1, winColor(6066755));
    setBackground(ui->Panel2, winColor(3362853));
    setBackground(ui->Panel3, winColor(5933377));
    setBackground(ui->Panel4, winColor(4681780));
    initScreen(winColor(11128726));

    showRowsIn(ui->cxGrid2, women_);
    showRowsIn(ui->cxGrid1, visits_);
    setColumnWidths(ui->cxGrid2, {56, 270, 56, 70});
    // Day, month and Buddhist-era year, names and diagnoses whole.
    setColumnWidths(ui->cxGrid1, {60, 100, 60, 60, 100, 240, 70, 330});

    // The button and the village box run the same refresh, so a list can be read again without
    // choosing another village.
    connect(ui->cxButton1, &QPushButton::clicked, this, guarded(this, &TBreast_self_examFrm::refreshWomen));
    connect(ui->cxButton2, &QPushButton::clicked, this, guarded(this, &TBreast_self_examFrm::refreshVisits));
    connect(ui->cxLookupComboBox1, &QComboBox::currentTextChanged, this, guarded(this, &TBreast_self_examFrm::refreshWomen));
    // A new date changes both who has been screened on it and everyone's age.
    connect(ui->dateKey, &QDateEdit::dateChanged, this, guarded([this]() {
        refreshVisits();
        refreshWomen();
    }));
    // The codes of the rows chosen, never another row's with the same name.
    connect(ui->cxLookupComboBox5, &LookupBox::keyChanged, this, guarded([this](const QString& code) { DocID_ = code; }));
    connect(ui->cxLookupComboBox4, &LookupBox::keyChanged, this, guarded([this](const QString& code) { SpcltyId_ = code; }));
    // These three boxes look up their names on every change of text, whether typed or set by code.
    // formShow, chooseKind and the search dialogs rely on this and only set the code.
    connect(ui->cxTextEdit1, &QLineEdit::textChanged, this, guarded(this, &TBreast_self_examFrm::lookUpDiagnosis));
    connect(ui->cxTextEdit4, &QLineEdit::textChanged, this, guarded(this, &TBreast_self_examFrm::lookUpPPSpecial));
    connect(ui->cxTextEdit6, &QLineEdit::textChanged, this, guarded(this, &TBreast_self_examFrm::lookUpHealthCentre));
    // toggled fires for the button going off as well as for the one going on. Without the test,
    // switching kinds would run both handlers and the later signal would decide which code stays.
    connect(ui->cxRadioButton1, &QRadioButton::toggled, this, guarded([this](bool on) {
        if (on) chooseKind(QStringLiteral("Z000"), QStringLiteral("ตรวจคัดกรองมะเร็งเค้านมด้วยตนเอง"));
    }));
    connect(ui->cxRadioButton2, &QRadioButton::toggled, this, guarded([this](bool on) {
        if (on) chooseKind(QStringLiteral("Z123"), QStringLiteral("ตรวจคัดกรองมะเร็งเค้านมโดยเจ้าหน้าที่"));
    }));
    // exec() returns when the dialog closes, and the code is read from it before it is destroyed.
    // Setting the text then brings up the diagnosis name through lookUpDiagnosis.
    connect(ui->SpeedButton1, &QPushButton::clicked, this, guarded([this]() {
        TIcd10_SearchFrm search(this);
        search.exec();
        ui->cxTextEdit1->setText(search.icd10_code_);
    }));
    // Works like the diagnosis search. The new text also renews PPtype_id_ through
    // lookUpPPSpecial, so the id stored with the visit follows the code on screen.
    connect(ui->SpeedButton2, &QPushButton::clicked, this, guarded([this]() {
        TPPspecial_SearchFrm search(this);
        search.exec();
        ui->cxTextEdit4->setText(search.PPspecial_code_);
    }));
    connect(ui->cxGrid2, &QTableView::doubleClicked, this, guarded([this](const QModelIndex& i) { recordScreening(i.row()); }));
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
TBreast_self_examFrm::~TBreast_self_examFrm() = default;

// Fills the boxes and defaults on the first show only. A later show would otherwise put the
// default PP code back over the one the user has chosen.
void TBreast_self_examFrm::formShow() {
    if (shownOnce_) return;
    shownOnce_ = true;
    const QString& c = conn::healthCentre;
    // The connected lookUpPPSpecial sets PPtype_id_ from this text, so the default code is ready
    // for the first double-click if the table holds it.
    ui->cxTextEdit4->setText(QStringLiteral("1B0030"));
    ui->cxLookupComboBox5->fill(sql::select(c, QStringLiteral("SELECT name, doctorcode FROM opduser")), QStringLiteral("name"),
                                QStringLiteral("doctorcode"));
    // The box offers village_moo, and its current text is what refreshWomen binds in its queries.
    // Village '1' is left out here as it is in womenWhere.
    ui->cxLookupComboBox1->fill(sql::select(c, QStringLiteral("SELECT village_moo, village_name FROM village "
                                                              "WHERE village_id <> '1' ORDER BY village_id")),
                                QStringLiteral("village_moo"));
    ui->cxLookupComboBox4->fill(sql::select(c, QStringLiteral("SELECT spclty, name FROM spclty")), QStringLiteral("name"),
                                QStringLiteral("spclty"));
    // Without this setting the code box stays empty and the user has to type the health centre's
    // code.
    const auto hserv = sql::first(c, QStringLiteral("SELECT sys_value FROM sys_var WHERE sys_name = 'surveil_hserv'"));
    ui->cxTextEdit6->setText(hserv ? hserv->text(QStringLiteral("sys_value")) : QString());
    refreshVisits();
}

// Sets code and complaint together, so a change of kind replaces both. They stay ordinary fields
// that can be edited before the double-click.
void TBreast_self_examFrm::chooseKind(const QString& code, const QString& complaint) {
    ui->cxTextEdit1->setText(code);
    ui->cxMem->setPlainText(complaint);
}

// An unknown code empties the name box, so the name of an earlier code does not stay beside a new
// one.
void TBreast_self_examFrm::lookUpDiagnosis() {
    const auto r = sql::lookUp(conn::healthCentre, QStringLiteral("SELECT name FROM icd10_sss WHERE code = ? LIMIT 30"),
                              ui->cxTextEdit1->text());
    showFromStart(ui->cxTextEdit3, r ? r->text(QStringLiteral("name")) : QString());
}

// Runs on every keystroke, so a half-typed code that matches nothing clears PPtype_id_ too. That
// keeps recordScreening from storing the id of a code no longer on screen.
void TBreast_self_examFrm::lookUpPPSpecial() {
    const auto r = sql::lookUp(conn::healthCentre,
                              QStringLiteral("SELECT pp_special_type_id, pp_special_type_name FROM pp_special_type "
                                             "WHERE pp_special_code = ?"),
                              ui->cxTextEdit4->text());
    showFromStart(ui->cxTextEdit5, r ? r->text(QStringLiteral("pp_special_type_name")) : QString());
    PPtype_id_ = r ? r->text(QStringLiteral("pp_special_type_id")) : QString();
}

void TBreast_self_examFrm::lookUpHealthCentre() {
    showFromStart(ui->cxTextEdit7, facilityName(ui->cxTextEdit6->text()));
}

// The fallback to today only serves the list, so that ages can be shown early. recordScreening
// still refuses to store a visit without a date.
QDate TBreast_self_examFrm::ageDate() const {
    return ui->dateKey->isEmpty() ? QDate::currentDate() : ui->dateKey->date();
}

// Reads the village name, the women and their number for the chosen village. Ages are whole years
// with both limits included: a woman of 70 years and 11 months counts as 70 and is listed, and on
// her 71st birthday she drops out.
void TBreast_self_examFrm::refreshWomen() {
    const QString& c = conn::healthCentre;
    const QString moo = ui->cxLookupComboBox1->currentText();
    // Several villages may share a number. The name shown is that of the first by village_id,
    // while the list covers every village with the number except village '1'.
    const auto village = sql::first(c,
                                    QStringLiteral("SELECT village_name FROM village WHERE village_id <> '1' "
                                                   "AND village_moo = ? ORDER BY village_id LIMIT 1"),
                                    {moo});
    MooBan_ = village ? village->text(QStringLiteral("village_name")) : QString();
    ui->cxTextEdit2->setText(MooBan_);
    // With no village chosen the count shows dots and not 0, which would read as a village without
    // eligible women.
    if (moo.isEmpty()) {
        women_->clear();
        ui->cxLabel13->setText(QStringLiteral("........."));
        return;
    }
    // Without a date NULL is bound. A comparison with NULL is never true, so the NOT EXISTS test
    // excludes nobody and all otherwise eligible women are listed.
    const QVariant screeningDate = ui->dateKey->isEmpty() ? QVariant() : QVariant(ui->dateKey->isoText());
    // The order must match the question marks in womenWhere: age date, village number, screening
    // date.
    const Params params = {ageDate().toString(Qt::ISODate), moo, screeningDate};
    // The age_y column has a question mark of its own ahead of those in womenWhere, so the age
    // date is bound once more in front. This query takes four values, the count below three.
    women_->setRows(sql::select(
        c,
        QStringLiteral("SELECT person.person_id, person.patient_hn, ") + sql::personNameSql(QStringLiteral("person")) +
            QStringLiteral(" AS name_, "
                       "TIMESTAMPDIFF(YEAR, person.birthdate, ?) AS age_y, house.address, village.village_moo, "
                       "village.village_name ") +
            womenWhere + QStringLiteral("ORDER BY age_y, person.person_id"),
        Params{ageDate().toString(Qt::ISODate)} + params));
    // Shares womenWhere and its parameters with the list, so a changed condition affects both.
    // COUNT on patient_hn skips NULL, so a woman without a patient number is listed but not
    // counted.
    const int count = sql::scalar(c, QStringLiteral("SELECT COUNT(person.patient_hn) AS count_ ") + womenWhere, params).toInt();
    ui->cxLabel13->setText(QString::number(count));
}

void TBreast_self_examFrm::refreshVisits() {
    if (ui->dateKey->isEmpty()) {
        visits_->clear();
        return;
    }
    visits_->setRows(sql::select(conn::healthCentre, visitsSql, {ui->dateKey->isoText()}));
}

// Stores one visit for the woman in the row: takes her ids, checks the set-up, fills VisitParams
// and hands it to recordBreastExamination. A refusal returns before the lists are refreshed, so
// the same row can be double-clicked again.
void TBreast_self_examFrm::recordScreening(int row) {
    if (row < 0 || row >= women_->rowCount()) return;
    ui->lblStatus->clear();
    person_id_ = women_->row(row).text(QStringLiteral("person_id"));
    patient_hn_ = women_->row(row).text(QStringLiteral("patient_hn"));
    // The clock is read once, so the visit number, the visit time and the stamp all start from the
    // same second.
    const QDateTime t = QDateTime::currentDateTime();
    // A woman without an earlier screening row gets her vital signs stored empty.
    const auto latest = latestScreeningByPersonId(person_id_.toLongLong());

    // Doctor and department are tested by the codes that keyChanged delivered, not by the text in
    // their boxes.
    if (ui->dateKey->isEmpty() || ui->cxTextEdit1->text().trimmed().isEmpty() || DocID_.isEmpty() ||
        SpcltyId_.isEmpty()) {
        showMessage(refusedMessage, this);
        return;
    }
    // An empty id would turn into 0 in the toInt() below and be stored as a type, so it has to
    // stop here.
    if (PPtype_id_.isEmpty()) {
        showMessage(unknownPPMessage, this);
        return;
    }

    const QString stamp = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    VisitParams p;
    p.person_id = person_id_.toLongLong();
    p.hn = patient_hn_;
    p.vstdate = ui->dateKey->isoText();
    p.vsttime = t.toString(QStringLiteral("HH:mm:ss"));
    p.stamp = stamp;
    p.doctor = DocID_;
    p.spclty = SpcltyId_;
    p.cc = ui->cxMem->toPlainText();
    if (latest) p.signs = latest->signs;
    p.diagnosis = ui->cxTextEdit1->text().trimmed();

    // A number taken by another visit ends this attempt. The next double-click reads the clock
    // again and so tries with a later time.
    try {
        const VisitNumber number =
            screening_visit::recordBreastExamination(t, p, PPtype_id_.toInt(), ui->cxTextEdit6->text()).number;
        vn_eng_ = number.vn_eng_;
        vn_thai_ = number.vn_thai_;
    } catch (const VisitNumberTaken&) {
        showMessage(refusedMessage, this);
        return;
    }
    // The name is copied before the refresh, which replaces the rows. Once she has left the list,
    // the same row index belongs to another woman or lies past the end.
    const QString name = women_->row(row).text(QStringLiteral("name_"));
    refreshWomen();
    refreshVisits();
    // Said without stopping the work; the line stays until the next double-click.
    ui->lblStatus->setText(recordedText.arg(vn_thai_, patient_hn_, name));
}

} // namespace pexa
