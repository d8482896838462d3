/*
 * Shows a patient's details, the measurements of a visit and its appointments, and saves new
 * appointments to oapp. The caller sets the HN, the visit number and the ready dates before
 * showing the screen; formShow then loads everything and settles the working visit number. That is
 * the number passed in if dt_list has it, otherwise a fresh one that is held until the screen
 * closes. The number lives in cxLabel30, from which both saving and reloading take it. The chosen
 * clinic and doctor are kept as codes in members that follow the two lookup boxes.
 */
#include "visit/pt_info.h"

#include "data/sql.h"
#include "data/visit.h"
#include "data/vn.h"
#include "ui/date_box.h"
#include "ui/guard.h"
#include "ui/lookup_box.h"
#include "ui/message.h"
#include "ui/rows_model.h"
#include "ui_pt_info.h"

#include <QDateTime>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace pexa {

namespace {
// Shorthand for the one connection that the reads and writes below share.
const QString& c = conn::healthCentre;

const QString missingMessage = QStringLiteral("กรุณาลงวันนัด สาเหตุการนัด และคลินิคให้เรียบร้อยก่อนบันทึก!");
// Our own: an appointment needs a patient, and a mistyped HN finds none.
const QString noPatientMessage = QStringLiteral("ไม่พบผู้ป่วย HN นี้ในระบบ จึงบันทึกวันนัดไม่ได้");
// Our own: every VN tried was taken by other workstations.
const QString noVisitNumberMessage = QStringLiteral("VN ถูกใช้งานอยู่ กรุณาเปิดหน้าจอนี้ใหม่อีกครั้ง");

// These texts are searched for among the names in the clinic box, so each must equal the clinic's
// name in the database, spaces included; only letter case may differ.
const QString diabetesClinic = QStringLiteral("01-โรคเบาหวาน  E10-E15");
const QString hypertensionClinic = QStringLiteral("02-โรคความดัน  I10-I15");
const QString depressionClinic = QStringLiteral("15-โรคซึมเศร้า-วิตกกังวล  F30-F39");

// The first clinic the patient belongs to stands for all of them in the header.
const QString patientSql =
    QStringLiteral("SELECT patient.hn, ") + sql::personNameSql(QStringLiteral("patient")) +
    QStringLiteral(" AS name_, patient.cid, concat(ifnull(patient.addrpart, ''), ' หมู่ ', "
                   "ifnull(patient.moopart, ''), ' ', ifnull(thaiaddress.full_name, '')) AS address_, "
                   "clinicmember.clinic, clinic.name, clinicmember.with_hypertension, "
                   "IF(clinicmember.with_hypertension = 'y', 'DM c HT', clinic.name) AS clinic_ "
                   "FROM patient LEFT JOIN thaiaddress ON thaiaddress.chwpart = patient.chwpart "
                   "AND thaiaddress.amppart = patient.amppart AND thaiaddress.tmbpart = patient.tmbpart "
                   "LEFT JOIN clinicmember ON clinicmember.hn = patient.hn "
                   "LEFT JOIN clinic ON clinic.clinic = clinicmember.clinic "
                   "WHERE patient.hn = ? ORDER BY clinicmember.clinic LIMIT 1");

// The aliases name and name_1 are the fields the grid columns ask for, so they must change
// together. The outer joins keep an appointment whose doctor is NULL, as one saved without a
// doctor is.
const QString appointmentsSql =
    QStringLiteral("SELECT oapp.oapp_id, oapp.hn, oapp.vn, oapp.vstdate, oapp.nextdate, oapp.nexttime, oapp.clinic, "
                   "oapp.doctor, oapp.note, oapp.date_count, clinic.name AS name, doctor.name AS name_1 "
                   "FROM oapp LEFT JOIN clinic ON clinic.clinic = oapp.clinic "
                   "LEFT JOIN doctor ON doctor.code = oapp.doctor WHERE oapp.vn = ? ORDER BY oapp.oapp_id");

// Turns a NULL column into an empty text, so a value that was not recorded shows as a blank label.
QString shown(const Row& r, const QString& column) {
    return r.isNull(column) ? QString() : r.text(column);
}
} // namespace

// A destructor is noexcept by default, so an exception leaving it would end the program; hence the
// catch-all.
TPtInfoFrm::ListedVisitNumber::~ListedVisitNumber() {
    try {
        release();
    } catch (...) {
        // Nothing can be shown while the screen is destroyed.
    }
}

void TPtInfoFrm::ListedVisitNumber::release() {
    if (vn_.isEmpty()) return;
    // LIMIT 1 takes away a single row, even if the same number were listed twice.
    sql::exec(c, QStringLiteral("DELETE FROM dt_list WHERE vn = ? LIMIT 1"), {vn_});
    // Forgotten only once the DELETE has succeeded. If it throws, the number is kept and the next
    // release() tries again; after a success further calls do nothing.
    vn_.clear();
}

TPtInfoFrm::TPtInfoFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TPtInfoFrm>()),
      QrOapp_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                             {QStringLiteral("วันนัด"), QStringLiteral("nextdate")},
                             {QStringLiteral("เวลานัด"), QStringLiteral("nexttime")},
                             {QStringLiteral("clinic นัด"), QStringLiteral("name")},
                             {QStringLiteral("ผู้นัดตรวจ"), QStringLiteral("name_1")},
                             {QStringLiteral("note"), QStringLiteral("note")}},
                            this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TPtInfoFrm"));
    QrOapp_->setObjectName(QStringLiteral("QrOapp"));
    ui->Image1->setIcon(QStringLiteral("close"));
    initScreen(winColor(4144959));

    // Both tabs show the same appointments.
    for (QTableView* grid : {ui->cxGrid1, ui->cxGrid2}) {
        // One model serves both grids, so a single loadAppointments refreshes the two tabs
        // together.
        showRowsIn(grid, QrOapp_);
        grid->setColumnWidth(0, 56);
        grid->setColumnWidth(1, 110);
        grid->setColumnWidth(2, 90);
        grid->setColumnWidth(3, 200);
        grid->setColumnWidth(4, 160);
    }
    // Accepts an optional minus and up to five digits, such as "-12" or "99999". An empty text and
    // a lone "-" pass too, which is why cxButton2Click checks for both before converting.
    ui->cxTextEdit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,5}")), ui->cxTextEdit1));

    connect(ui->cxButton2, &QPushButton::clicked, this, guarded(this, &TPtInfoFrm::cxButton2Click));
    connect(ui->cxButton3, &QPushButton::clicked, this, guarded(this, &TPtInfoFrm::cxButton2Click));
    connect(ui->cxButton1, &QPushButton::clicked, this, guarded(this, &TPtInfoFrm::cxButton1Click));
    connect(ui->cxDateEdit1, &QDateEdit::dateChanged, this, guarded(this, &TPtInfoFrm::cxDateEdit1Change));
    // The codes of the rows chosen, never another row's with the same name.
    connect(ui->cxLookupComboBox1, &LookupBox::keyChanged, this,
            guarded([this](const QString& code) { clinic_id_oapp_ = code; }));
    // Stays empty while no doctor is chosen; the appointment is then saved with a NULL doctor.
    connect(ui->cxLookupComboBox2, &LookupBox::keyChanged, this,
            guarded([this](const QString& code) { doctor_id_ = code; }));

    // The ready dates are read when a choice is clicked: they are set after construction.
    const std::pair<QRadioButton*, const QDate*> followUps[] = {{ui->cxRadioButton1, &month1_by_PtInfoU_},
                                                                {ui->cxRadioButton2, &month2_by_PtInfoU_},
                                                                {ui->cxRadioButton3, &month3_by_PtInfoU_},
                                                                {ui->cxRadioButton4, nullptr}};
    // The clicked signal comes from the user only, not from setChecked(), so unchecking these
    // buttons after a save doesn't run the handler. The fourth button has no ready date and passes
    // a null QDate, which clears the appointment date.
    for (const auto& [button, date] : followUps)
        connect(button, &QRadioButton::clicked, this,
                guarded([this, button, date]() { followUpClicked(button, date ? *date : QDate()); }));
    const std::pair<QRadioButton*, QString> reasons[] = {{ui->cxRadioButton5, diabetesClinic},
                                                         {ui->cxRadioButton6, hypertensionClinic},
                                                         {ui->cxRadioButton7, diabetesClinic},
                                                         {ui->cxRadioButton8, depressionClinic}};
    for (const auto& [button, clinic] : reasons)
        connect(button, &QRadioButton::clicked, this,
                guarded([this, button, clinic]() { reasonClicked(button, clinic); }));
}

TPtInfoFrm::~TPtInfoFrm() = default;

// The label is the only record of which number is in use, whether it was passed in or freshly
// taken; changing its text changes where appointments are saved.
QString TPtInfoFrm::workingVn() const {
    return ui->cxLabel30->text();
}

void TPtInfoFrm::formShow() {
    // Once per opening: the VN is taken once.
    if (shownOnce_) return;
    shownOnce_ = true;
    ui->cxMemo1->clear();
    loadLists();
    loadPatient();
    // Loads by the number passed in, before the working number is settled. If that visit isn't in
    // dt_list, its measurements and appointments are still shown, while new appointments go under
    // the fresh number.
    loadVisit();
    // A visit without a number is never "listed": the screen then works on a fresh VN.
    const bool listed =
        !vn_by_PtInfoU_.isEmpty() &&
        sql::first(c, QStringLiteral("SELECT vn FROM dt_list WHERE vn = ?"), {vn_by_PtInfoU_}).has_value();
    if (listed)
        ui->cxLabel30->setText(vn_by_PtInfoU_);
    else
        takeFreshVisitNumber();
}

// QDialog routes accept, reject and closing the window through here, which makes it the one place
// to give the number back. When no fresh number was taken, release() has nothing to delete.
void TPtInfoFrm::done(int result) {
    // The fresh VN leaves dt_list however the screen is closed; should that fail, the screen still
    // closes and its destruction tries once more.
    runGuarded([this] { listed_.release(); });
    Screen::done(result);
}

void TPtInfoFrm::loadLists() {
    ui->cxLookupComboBox2->fill(
        sql::select(c, QStringLiteral("SELECT code, name, active FROM doctor WHERE active = 'y'")),
        QStringLiteral("name"), QStringLiteral("code"));
    ui->cxLookupComboBox1->fill(sql::select(c, QStringLiteral("SELECT clinic, name FROM clinic")),
                                QStringLiteral("name"), QStringLiteral("clinic"));
    // Cleared after both boxes are filled, so a code reported while filling can't pass for the
    // user's choice.
    doctor_id_.clear();
    clinic_id_oapp_.clear();
}

void TPtInfoFrm::loadPatient() {
    const auto r = sql::lookUp(c, patientSql, HN_by_PtInfoU_.trimmed());
    // Taken from the row found, not from the caller's text. It stays empty for an unknown HN, and
    // cxButton2Click then refuses to save.
    patientHn_ = r ? r->text(QStringLiteral("hn")) : QString();
    ui->hnValue->setText(patientHn_);
    ui->nameValue->setText(r ? r->text(QStringLiteral("name_")) : QString());
    ui->cidValue->setText(r ? shown(*r, QStringLiteral("cid")) : QString());
    ui->addressValue->setText(r ? r->text(QStringLiteral("address_")) : QString());
    ui->clinicValue->setText(r ? shown(*r, QStringLiteral("clinic_")) : QString());
}

void TPtInfoFrm::loadVisit() {
    // Both stay empty without a visit number or without a matching row, and the labels below then
    // turn blank instead of keeping old values.
    std::optional<Row> screen;
    std::optional<Row> sugar;
    if (!vn_by_PtInfoU_.isEmpty()) {
        screen = sql::first(c,
                            QStringLiteral("SELECT hos_guid, vn, hn, vstdate, vsttime, bpd, bps, bw, cc, hr, pulse, "
                                           "temperature, rr, waist, height FROM opdscreen WHERE vn = ?"),
                            {vn_by_PtInfoU_});
        sugar = sql::first(c, QStringLiteral("SELECT dtx1 FROM opdscreen_fbs WHERE vn = ?"), {vn_by_PtInfoU_});
    }
    const auto value = [&screen](const char* column) {
        return screen ? shown(*screen, QString::fromLatin1(column)) : QString();
    };
    ui->bwValue->setText(value("bw"));
    ui->heightValue->setText(value("height"));
    const QString bps = value("bps");
    const QString bpd = value("bpd");
    // The slash appears if at least one reading exists: 120 and 80 give "120 / 80", while 120
    // alone gives "120 / ".
    ui->bpValue->setText(bps.isEmpty() && bpd.isEmpty() ? QString() : bps + QStringLiteral(" / ") + bpd);
    ui->temperatureValue->setText(value("temperature"));
    ui->hrValue->setText(value("hr"));
    ui->pulseValue->setText(value("pulse"));
    ui->rrValue->setText(value("rr"));
    ui->waistValue->setText(value("waist"));
    ui->ccValue->setText(value("cc"));
    ui->dtx1Value->setText(sugar ? shown(*sugar, QStringLiteral("dtx1")) : QString());
    loadAppointments(vn_by_PtInfoU_);
}

void TPtInfoFrm::loadAppointments(const QString& vn) {
    // No visit number means no appointments to look up, so the grids are emptied without a query.
    if (vn.isEmpty()) {
        QrOapp_->clear();
        return;
    }
    QrOapp_->setRows(sql::select(c, appointmentsSql, {vn}));
}

void TPtInfoFrm::takeFreshVisitNumber() {
    try {
        // The VN is held in dt_list while the screen is open; one any visit uses is never taken.
        const VisitNumber n = listWorkingVisitNumber(QDateTime::currentDateTime(), c);
        // Handed to listed_ before anything else uses it, so the dt_list row is released on
        // closing even if a later step fails.
        listed_.hold(n.vn_thai_);
        vn_eng_ = n.vn_eng_;
        vn_thai_ = n.vn_thai_;
        ui->cxLabel30->setText(n.vn_thai_);
    } catch (const VisitNumberTaken&) {
        // Here no number was handed to listed_, so closing the screen deletes nothing from
        // dt_list.
        showMessage(noVisitNumberMessage, this);
        // Closed once the show has finished: closing inside it would leave the modal loop running.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
}

// Reloads by the working number, so after a save under a fresh number the grids move from the
// passed visit's appointments to those of the fresh one.
void TPtInfoFrm::cxButton1Click() {
    loadAppointments(workingVn());
}

void TPtInfoFrm::followUpClicked(QRadioButton* button, const QDate& date) {
    if (!button->isChecked()) return;
    if (date.isValid())
        ui->cxDateEdit1->setDate(date);
    else
        ui->cxDateEdit1->clearDate();
}

void TPtInfoFrm::reasonClicked(QRadioButton* button, const QString& clinicName) {
    if (!button->isChecked()) return;
    // Replaces whatever reason was typed before.
    ui->cxMemo1->setPlainText(button->text());
    // Changes the label only; the complaint stored with the visit is not updated, and saving takes
    // the reason from the memo.
    ui->ccValue->setText(button->text());
    // A name the health centre does not have leaves no clinic chosen.
    ui->cxLookupComboBox1->setCurrentIndex(ui->cxLookupComboBox1->findText(clinicName, Qt::MatchFixedString));
}

void TPtInfoFrm::cxDateEdit1Change() {
    if (ui->cxDateEdit1->isEmpty()) {
        ui->cxTextEdit1->clear();
        return;
    }
    // Today by the database's clock, as the appointment's other dates are.
    const QVariant days = sql::scalar(c, QStringLiteral("SELECT DATEDIFF(?, now())"), {ui->cxDateEdit1->isoText()});
    ui->cxTextEdit1->setText(days.toString());
}

void TPtInfoFrm::cxButton2Click() {
    const QString note = ui->cxMemo1->toPlainText();
    // Date, reason and clinic are required. The reason is trimmed only for this test, so one made
    // of spaces is refused, while an accepted one is saved exactly as typed.
    if (ui->cxDateEdit1->isEmpty() || note.trimmed().isEmpty() || clinic_id_oapp_.isEmpty()) {
        showMessage(missingMessage, this);
        return;
    }
    if (patientHn_.isEmpty()) {
        showMessage(noPatientMessage, this);
        return;
    }
    const QString days = ui->cxTextEdit1->text().trimmed();
    // The values bind by position and must follow the column list; the id and the visit date have
    // no placeholder because the database supplies them. The day count is taken from the box, not
    // worked out again: "14" is saved as 14, while an empty box or a lone "-" becomes NULL.
    sql::exec(
        c,
        QStringLiteral("INSERT INTO oapp (oapp_id, hn, vn, vstdate, nextdate, nexttime, clinic, doctor, note, "
                       "date_count) VALUES (get_serialnumber('oapp_id'), ?, ?, CURDATE(), ?, ?, ?, ?, ?, ?)"),
        {patientHn_, workingVn(), ui->cxDateEdit1->isoText(),
         ui->cxTimeEdit1->time().toString(QStringLiteral("HH:mm:ss")), clinic_id_oapp_, sql::nullIfEmpty(doctor_id_),
         note,
         days.isEmpty() || days == QLatin1String("-") ? QVariant(QMetaType(QMetaType::Int)) : QVariant(days.toInt())});
    // Reached only if the insert didn't throw; after a failure the entries below stay in place for
    // another try.
    cxButton1Click();
    // With date and reason emptied, a second press meets the check for missing entries instead of
    // saving the appointment twice. Time and doctor are left as they are for the next one.
    ui->cxDateEdit1->clearDate();
    ui->cxMemo1->clear();
    ui->cxLookupComboBox1->clearChoice();
    // Radio buttons of one group uncheck only with their exclusivity lifted for the moment.
    for (QRadioButton* b : {ui->cxRadioButton1, ui->cxRadioButton2, ui->cxRadioButton3, ui->cxRadioButton4}) {
        // An auto-exclusive group refuses to uncheck its checked button, so setChecked(false)
        // alone would have no effect on it.
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
    }
}

} // namespace pexa
