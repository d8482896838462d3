/*
 * Shows one person's blood-draw registration in lab_ncd_corvelin, writes it and prints its tube
 * stickers. The first show runs load, which settles the person, looks for a registration of the
 * print date, and either fills the boxes from that row or prepares a new one dated today. What
 * load leaves in personId_, orderNumber_, number_, numberChosen_ and appending_ decides what a
 * save writes, so these members must change together. Saving checks the input, hands a
 * Registration to saveRegistration, takes back the order number and day number, then reads the
 * stickers from the database.
 */
#include "hospital/lab_add_order.h"

#include "data/sql.h"
#include "hospital/lab_request_sql.h"
#include "reports/lab_request.h"
#include "ui/date_box.h"
#include "ui/guard.h"
#include "ui/message.h"
#include "ui/report_preview.h"
#include "ui_lab_add_order.h"

#include <QDoubleValidator>
#include <QScopeGuard>
#include <algorithm>

namespace pexa {

namespace {

using namespace lab_request;

// Our own refusals: a registration without a date would never be listed or printed, and a blood
// sugar that is not a number cannot be stored.
const QString noDateMessage = QStringLiteral("กรุณาเลือกวันที่เจาะ LAB");
const QString badFbsMessage = QStringLiteral("กรุณากรอกระดับน้ำตาลในเลือด (FBS) เป็นตัวเลข");

// A fixed text when the person had, in the drug-check range, a visit holding a drug whose name
// contains one of the fragments; NULL otherwise.
QString drugCheck(const QString& text, const QStringList& fragments, const QString& alias) {
    QStringList matches;
    // The fragment lands between two literal percent signs: "metfor" gives drugitems.name LIKE
    // '%metfor%'. Fragments and text go into the SQL unescaped, so they must stay constants
    // without quotes.
    for (const QString& f : fragments)
        matches << QStringLiteral("drugitems.name LIKE '%%1%'").arg(f);
    // One arg call with three values fills the places in a single pass, so percent signs inside
    // the joined LIKE conditions are not taken for places. The two date markers stay in the text,
    // and every use of this subquery needs its own from and to.
    return QStringLiteral("(SELECT '%1' FROM opdscreen INNER JOIN opitemrece ON opitemrece.vn = opdscreen.vn "
                          "INNER JOIN drugitems ON drugitems.icode = opitemrece.icode "
                          "WHERE opdscreen.hn = person.patient_hn AND opdscreen.vstdate BETWEEN ? AND ? AND (%2) "
                          "LIMIT 1) AS %3")
        .arg(text, matches.join(QStringLiteral(" OR ")), alias);
}

// Takes seven bound values in the order of the markers: from and to for each of the three
// subqueries, then the person. Adding another drug group means adding another date pair in
// showDrugChecks.
QString drugChecksSql() {
    return QStringLiteral("SELECT person.person_id, ") +
           drugCheck(QStringLiteral("DM"), {"metfor", "glybenclamide", "glipi"}, QStringLiteral("DM_")) +
           QStringLiteral(", ") +
           drugCheck(QStringLiteral("HT"), {"enala", "atenolol", "amlo", "losar", "propra", "hctz"},
                     QStringLiteral("HT_")) +
           QStringLiteral(", ") +
           drugCheck(QStringLiteral("ไขมัน"), {"simvas", "Gemfibrozil"}, QStringLiteral("lipid_")) +
           QStringLiteral(" FROM person WHERE person.person_id = ?");
}

// The person's rows are joined where they exist: a person without an insurance right or hospital
// row still gets a registration of their own.
QString personDetailsSql() {
    // MySQL's concat gives NULL as soon as one part is NULL. A person without a right therefore
    // gets a NULL pttype_no, while a missing right number or hospital name becomes an empty string
    // and the rest of the text remains.
    return QStringLiteral("SELECT ") + personNameColumn() + QStringLiteral(", ") + addressColumn() +
           QStringLiteral(", person.person_id, "
                          "concat(pttype.name, ' เลขที่สิทธิ ', ifnull(person.pttype_no, '')) AS pttype_no, "
                          "concat('สถานพยาบาลหลัก ', ifnull(hospmain.name, ''), ' สถานพยาบาลรอง ', "
                          "ifnull(hospsub.name, '')) AS hosptype_ "
                          "FROM person LEFT JOIN patient ON patient.hn = person.patient_hn "
                          "LEFT JOIN thaiaddress ON thaiaddress.chwpart = patient.chwpart "
                          "AND thaiaddress.amppart = patient.amppart AND thaiaddress.tmbpart = patient.tmbpart "
                          "LEFT JOIN pttype ON pttype.pttype = person.pttype "
                          "LEFT JOIN hospcode hospmain ON hospmain.hospcode = person.pttype_hospmain "
                          "LEFT JOIN hospcode hospsub ON hospsub.hospcode = person.pttype_hospsub "
                          "WHERE person.person_id = ?");
}

// Binds the date first, then the person. The inner join gives one row per registration of that
// person on that date, so a person with two registrations that day gets both back.
QString stickersSql() {
    return QStringLiteral("SELECT person.person_id, lab_ncd_corvelin.number_in_date, person.cid, ") +
           personNameColumn() + QStringLiteral(", ") + addressColumn() +
           QStringLiteral(", lab_ncd_corvelin.order_number, lab_ncd_corvelin.vstdate, ") + clinicColumn() +
           QStringLiteral(", ") + otherClinicColumn(false) + QStringLiteral(", lab_ncd_corvelin.fbs FROM person ") +
           personAddressJoins() +
           QStringLiteral("INNER JOIN lab_ncd_corvelin ON lab_ncd_corvelin.person_id = person.person_id "
                          "WHERE lab_ncd_corvelin.vstdate = ? AND person.person_id = ? "
                          "ORDER BY lab_ncd_corvelin.order_number");
}

} // namespace

TLab_ADD_orderFrm::TLab_ADD_orderFrm(QWidget* parent)
    : Screen(parent), print_date_(QDate::currentDate()), ui(std::make_unique<Ui::TLab_ADD_orderFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TLab_ADD_orderFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    ui->saveButton->setIcon(QIcon(QStringLiteral(":/icons/save.svg")));
    initScreen(winColor(14999727), 245);

    // Uses the C locale, as the parsing in saveButtonClick and the number formatting in load do,
    // so 126.5 keeps its decimal point whatever the workstation's language is.
    auto* fbs = new QDoubleValidator(0, 9999, 2, ui->fbsBox);
    fbs->setNotation(QDoubleValidator::StandardNotation);
    fbs->setLocale(QLocale::c());
    ui->fbsBox->setValidator(fbs);

    showReport = [](const reports::Report& report, QWidget* owner) { reports::previewReport(report, owner); };

    enterMovesOn({ui->otherBox, ui->fbsBox});
    connect(ui->vstdateBox, &QDateEdit::dateChanged, this, guarded(this, &TLab_ADD_orderFrm::vstdateChanged));
    connect(ui->saveButton, &QPushButton::clicked, this, guarded(this, &TLab_ADD_orderFrm::saveButtonClick));
}

TLab_ADD_orderFrm::~TLab_ADD_orderFrm() = default;

void TLab_ADD_orderFrm::formShow() {
    // A later show keeps what is on screen; loading again would overwrite the user's unsaved
    // edits.
    if (shownOnce_) return;
    shownOnce_ = true;
    load();
}

void TLab_ADD_orderFrm::load() {
    const QString& c = conn::healthCentre;
    loading_ = true;
    // Clears the flag on each way out, including the early returns and an exception. If it stayed
    // set, vstdateChanged would ignore the dates the user picks.
    const auto done = qScopeGuard([this] { loading_ = false; });

    personId_ = person_ID_.trimmed();
    // The person is looked up by order number whatever the registration's date. When that date is
    // not the print date, the query below finds no row for the order number, but the person is
    // still known and can get a new registration.
    if (personId_.isEmpty() && !order_num_.trimmed().isEmpty()) {
        const auto r = sql::first(c, QStringLiteral("SELECT person_id FROM lab_ncd_corvelin WHERE order_number = ?"),
                                  {order_num_.trimmed()});
        if (r && !r->isNull(QStringLiteral("person_id"))) personId_ = r->text(QStringLiteral("person_id"));
    }

    // The person's registration of the print date, or the chosen registration when it is of that date.
    const auto registration = sql::first(
        c,
        QStringLiteral("SELECT order_number, number_in_date, person_id, vstdate, DM, HT, lopid, gout, other, fbs, "
                       "elyte FROM lab_ncd_corvelin WHERE vstdate = ? AND (person_id = ? OR order_number = ?) "
                       "ORDER BY order_number LIMIT 1"),
        {sql::dateValue(print_date_), sql::nullIfEmpty(person_ID_.trimmed()), sql::nullIfEmpty(order_num_.trimmed())});

    // Both need personId_, so they come after the lookup above, and before the early returns so
    // that they run for existing and new registrations alike.
    showDrugChecks();
    showPersonDetails();

    if (registration) {
        const Row& r = *registration;
        appending_ = false;
        orderNumber_ = r.text(QStringLiteral("order_number"));
        if (personId_.isEmpty()) personId_ = r.text(QStringLiteral("person_id"));
        number_ = r.value(QStringLiteral("number_in_date")).toInt();
        // The number belongs to the stored row; it counts as chosen only once the user changes the
        // date.
        numberChosen_ = false;
        const QDate date = r.value(QStringLiteral("vstdate")).toDate();
        if (date.isValid())
            ui->vstdateBox->setDate(date);
        else
            ui->vstdateBox->clearDate();
        ui->dmCheck->setChecked(isFlagOn(r.value(QStringLiteral("DM"))));
        ui->htCheck->setChecked(isFlagOn(r.value(QStringLiteral("HT"))));
        ui->lopidCheck->setChecked(isFlagOn(r.value(QStringLiteral("lopid"))));
        ui->goutCheck->setChecked(isFlagOn(r.value(QStringLiteral("gout"))));
        ui->elyteCheck->setChecked(isFlagOn(r.value(QStringLiteral("elyte"))));
        ui->otherBox->setText(r.text(QStringLiteral("other")));
        // A NULL sugar shows as an empty box, not as 0, and saving the empty box passes a null
        // value on again.
        ui->fbsBox->setText(r.isNull(QStringLiteral("fbs"))
                                ? QString()
                                : QString::number(r.value(QStringLiteral("fbs")).toDouble(), 'g', 15));
        return;
    }

    // Nobody to register (the chosen registration is gone): nothing can be written.
    if (personId_.isEmpty()) {
        ui->saveButton->setEnabled(false);
        return;
    }
    appending_ = true;
    // Must be empty before nextNumber runs, because that number is worked out without counting the
    // registration named here.
    orderNumber_.clear();
    const QDate today = QDate::currentDate();
    ui->vstdateBox->setDate(today);
    // Setting the date above does not number the registration, since vstdateChanged returns while
    // loading_ is set; it is done here instead.
    number_ = nextNumber(today);
    numberChosen_ = true;
}

void TLab_ADD_orderFrm::showDrugChecks() {
    QString dm, ht, lipid;
    if (!personId_.isEmpty()) {
        const QVariant from = sql::dateValue(drug_check_from_);
        const QVariant to = sql::dateValue(drug_check_to_);
        // The values follow the marker order of drugChecksSql: the same range three times, then
        // the person. Without a person or a row the three labels are emptied.
        const auto r = sql::first(conn::healthCentre, drugChecksSql(), {from, to, from, to, from, to, personId_});
        if (r) {
            dm = r->text(QStringLiteral("DM_"));
            ht = r->text(QStringLiteral("HT_"));
            lipid = r->text(QStringLiteral("lipid_"));
        }
    }
    ui->dmDrugLabel->setText(dm);
    ui->htDrugLabel->setText(ht);
    ui->lipidDrugLabel->setText(lipid);
}

void TLab_ADD_orderFrm::showPersonDetails() {
    if (personId_.isEmpty()) return;
    const auto r = sql::first(conn::healthCentre, personDetailsSql(), {personId_});
    if (!r) return;
    ui->nameBox->setText(r->text(reports::labPersonName));
    // Puts the cursor at the start so that a long name shows its beginning rather than its end.
    ui->nameBox->setCursorPosition(0);
    ui->addressBox->setText(r->text(QStringLiteral("addr")));
    ui->addressBox->setCursorPosition(0);
    ui->pttypeLabel->setText(r->text(QStringLiteral("pttype_no")));
    ui->hospLabel->setText(r->text(QStringLiteral("hosptype_")));
}

int TLab_ADD_orderFrm::nextNumber(const QDate& date, bool lockDay) const {
    // orderNumber_ is empty for a new registration; for an existing one it keeps the row's own
    // number from pushing the result up.
    return nextNumberInDate(date, orderNumber_, lockDay);
}

void TLab_ADD_orderFrm::vstdateChanged() {
    // Only a date the user chooses renumbers; showing a registration keeps its number.
    if (loading_ || ui->vstdateBox->isEmpty()) return;
    // The old number is not remembered: a registration numbered 3 on a day whose other numbers
    // reach 5 gets 6 when its date is changed and then set back.
    number_ = nextNumber(ui->vstdateBox->date());
    numberChosen_ = true;
}

void TLab_ADD_orderFrm::saveButtonClick() {
    // The button is disabled when there is nobody to register, but this method is public and can
    // be called without it.
    if (personId_.isEmpty()) return;
    if (ui->vstdateBox->isEmpty()) {
        showMessage(noDateMessage, this);
        return;
    }
    // Stays null when the box is empty, which keeps "not measured" apart from a sugar of 0.
    QVariant fbs;
    const QString fbsText = ui->fbsBox->text().trimmed();
    if (!fbsText.isEmpty()) {
        bool ok = false;
        // Parsed again because a validator lets unfinished input stand in the box, and such text
        // may not be a number.
        const double value = QLocale::c().toDouble(fbsText, &ok);
        if (!ok) {
            showMessage(badFbsMessage, this);
            return;
        }
        fbs = value;
    }
    const QDate date = ui->vstdateBox->date();
    Registration r;
    // An empty order number marks a new row; otherwise the row being edited is named.
    r.orderNumber = appending_ ? QString() : orderNumber_;
    r.personId = personId_;
    r.vstdate = date;
    r.dm = ui->dmCheck->isChecked();
    r.ht = ui->htCheck->isChecked();
    r.lopid = ui->lopidCheck->isChecked();
    r.gout = ui->goutCheck->isChecked();
    r.elyte = ui->elyteCheck->isChecked();
    r.other = ui->otherBox->text();
    r.fbs = fbs;
    r.numberInDate = number_;
    r.numberChosen = numberChosen_;
    const Saved saved = saveRegistration(r);
    // The screen takes over the number that saveRegistration reports, which is the one to show and
    // to reuse if the user saves again.
    number_ = saved.numberInDate;
    // Written: a second press after a failed print changes this row instead of adding one.
    orderNumber_ = saved.orderNumber;
    appending_ = false;

    // Read back by the date just saved, not by print_date_, as the user may have moved the
    // registration to another day.
    const QList<Row> stickers = sql::select(conn::healthCentre, stickersSql(), {sql::dateValue(date), personId_});
    showReport(reports::labTubeStickers(toReportRows(stickers)), this);
    // Reached only when the stickers were shown without an exception; otherwise the screen stays
    // open and the user can press save again.
    accept();
}

} // namespace pexa
