#include "visit/appointment_oapp.h"
#include "ui/guard.h"

#include "ui/date_box.h"
#include "ui/message.h"
#include "data/settings.h"
#include "data/helper_tables.h"
#include "data/sql.h"
#include "reports/appointment_slip.h"
#include "ui/report_preview.h"
#include "ui_appointment_oapp.h"
#include "search/search_pt.h"

#include <QDate>
#include <QRadioButton>
#include <QSqlRecord>

namespace pexa {

namespace {
const QString noPatientMessage = QStringLiteral("กรุณาเลือกผู้ป่วย");
// Our own refusal: the note column holds noteLimit characters and a cut reason could change its meaning.
const QString noteTooLongMessage = QStringLiteral("สาเหตุการนัดยาว %1 ตัวอักษร เกิน %2 ตัวอักษร กรุณาแก้ไขให้สั้นลง");

// The slip of one appointment. The appointment row leads and person, patient and address are
// joined where they exist: a patient without them still gets a slip with the appointment on it
// and empty name and address. The name is found by HN like the screen's name box.
const QString slipSql =
    QStringLiteral("SELECT IF(person.person_id IS NULL, NULL, ") + sql::personNameSql(QStringLiteral("person")) +
    QStringLiteral(") AS name_, person.person_id, tovo_oapp.hn, "
    "IF(thaiaddress.addressid IS NULL, NULL, concat(ifnull(patient.addrpart, ''), ' ม.', "
    "ifnull(patient.moopart, ''), ' ', ifnull(thaiaddress.full_name, ''))) AS address_, "
    "tovo_oapp.vstdate, lpad(year(tovo_oapp.nextdate) + 543, 4, '0') AS nextdate_thai_, tovo_oapp.nextdate, "
    "tovo_oapp.nexttime, tovo_oapp.note "
    "FROM tovo_oapp LEFT JOIN person ON person.patient_hn = tovo_oapp.hn "
    "LEFT JOIN patient ON patient.hn = tovo_oapp.hn "
    "LEFT JOIN thaiaddress ON thaiaddress.chwpart = patient.chwpart AND thaiaddress.amppart = patient.amppart "
    "AND thaiaddress.tmbpart = patient.tmbpart "
    "WHERE tovo_oapp.oapp_id = ? ORDER BY person.person_id LIMIT 1");

} // namespace

TAppointment_oappFrm::TAppointment_oappFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TAppointment_oappFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TAppointment_oappFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    ui->cxButton3->setIcon(QIcon(QStringLiteral(":/icons/print.svg")));
    setBackground(ui->Panel1, winColor(10485760));
    setBackground(ui->Panel2, winColor(8388672));
    setBackground(ui->Panel4, winColor(8388672));
    initScreen(QColor(0x87, 0xce, 0xeb), 245);

    showSlip = [](const reports::Report& slip, QWidget* owner) { reports::previewReport(slip, owner); };

    attachPatientSearch(ui->Edit1);
    enterMovesOn({ui->Edit1, ui->Edit2});
    connect(ui->Edit1, &QLineEdit::textChanged, this, guarded(this, &TAppointment_oappFrm::Edit1Change));
    connect(ui->cxButton3, &QPushButton::clicked, this, guarded(this, &TAppointment_oappFrm::cxButton3Click));
    for (QRadioButton* reason :
         {ui->cxRadioButton5, ui->cxRadioButton6, ui->cxRadioButton7, ui->cxRadioButton8, ui->cxRadioButton1})
        connect(reason, &QRadioButton::clicked, this, guarded([this, reason]() { reasonClicked(reason); }));
    const std::pair<QRadioButton*, DateBox*> quickDates[] = {
        {ui->cxRadioButton2, ui->cxDateEdit3},  {ui->cxRadioButton3, ui->cxDateEdit4},
        {ui->cxRadioButton4, ui->cxDateEdit5},  {ui->cxRadioButton9, ui->cxDateEdit6},
        {ui->cxRadioButton10, ui->cxDateEdit7}, {ui->cxRadioButton11, ui->cxDateEdit8}};
    for (const auto& [button, date] : quickDates)
        connect(button, &QRadioButton::clicked, this, guarded([this, button, date]() { slotClicked(button, date); }));
}

TAppointment_oappFrm::~TAppointment_oappFrm() = default;

void TAppointment_oappFrm::formShow() {
    // Once per opening: restoring the window must not wipe a reason being typed.
    if (shownOnce_) return;
    shownOnce_ = true;
    ensureHelperTable(helper_table::tovoOapp);
    ui->cxDateEdit1->setDate(QDate::currentDate());
    ui->cxDateEdit2->setDate(QDate::currentDate());
    ui->cxMemo1->clear();
}

void TAppointment_oappFrm::Edit1Change() {
    ui->Edit2->clear();
    const QString hn = ui->Edit1->text().trimmed();
    if (hn.isEmpty()) return;
    const auto r =
        sql::lookUp(conn::healthCentre,
                   QStringLiteral("SELECT ") + sql::personNameSql() + QStringLiteral(" AS name_ FROM person WHERE patient_hn = ?"),
                   hn);
    if (r) ui->Edit2->setText(r->text(QStringLiteral("name_")));
}

void TAppointment_oappFrm::reasonClicked(QRadioButton* reason) {
    if (reason->isChecked()) ui->cxMemo1->setPlainText(reason->text());
}

void TAppointment_oappFrm::slotClicked(QRadioButton* button, DateBox* date) {
    // A slot whose date was never filled in leaves the appointment date as it is.
    if (button->isChecked() && !date->isEmpty()) ui->cxDateEdit1->setDate(date->date());
}

void TAppointment_oappFrm::cxButton3Click() {
    const QString hn = ui->Edit1->text().trimmed();
    if (hn.isEmpty()) {
        showMessage(noPatientMessage, this);
        return;
    }
    QString note = ui->cxMemo1->toPlainText();
    if (note.size() > noteLimit) {
        showMessage(noteTooLongMessage.arg(note.size()).arg(noteLimit), this);
        return;
    }
    // An empty reason is stored as an empty text, not as NULL.
    if (note.isNull()) note = QStringLiteral("");

    QSqlQuery insert =
        sql::run(conn::healthCentre,
                 QStringLiteral("INSERT INTO tovo_oapp (hn, vstdate, nextdate, nexttime, note) "
                                "VALUES (?, ?, ?, ?, ?)"),
                 {hn, ui->cxDateEdit2->date().toString(Qt::ISODate), ui->cxDateEdit1->date().toString(Qt::ISODate),
                  ui->cxTimeEdit1->time().toString(QStringLiteral("HH:mm:ss")), note});
    // The slip is of the row just written, even when another workstation books the same patient now.
    QVariant oappId = insert.lastInsertId();
    insert.finish();
    if (!oappId.isValid())
        oappId =
            sql::scalar(conn::healthCentre, QStringLiteral("SELECT max(oapp_id) FROM tovo_oapp WHERE hn = ?"), {hn});
    const auto row = sql::first(conn::healthCentre, slipSql, {oappId});
    const QVariantMap data = row ? row->toMap() : QVariantMap();
    showSlip(reports::appointmentSlip(data, site::value(QStringLiteral("health_centre"), QStringLiteral("name"))),
             this);
    ui->Edit1->clear();
}

} // namespace pexa
