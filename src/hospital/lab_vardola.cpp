#include "hospital/lab_vardola.h"

#include "data/helper_tables.h"
#include "data/settings.h"
#include "data/staging.h"
#include "data/table_import.h"
#include "data/visit.h"
#include "data/vn.h"
#include "hospital/matching_lab_hos_to_vardola.h"
#include "kit/delimited_text.h"
#include "reports/lab_results.h"
#include "ui/guard.h"
#include "ui/import_progress.h"
#include "ui/lookup_box.h"
#include "ui/message.h"
#include "ui/report_preview.h"
#include "ui/rows_model.h"
#include "ui_lab_vardola.h"

#include <QIcon>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTableView>
#include <QTime>

namespace pexa {

namespace {
const QString closeQuestion = QStringLiteral("ทุกครั้งที่คีย์เสร็จ ให้กด Resync VN ที่หน้า Onestop service ทุกครั้ง");
const QString chooseSubDistrict = QStringLiteral("กรุณาเลือก \"ตำบล\"!");
const QString choosePatient = QStringLiteral("กรุณาเลือกผู้ป่วย!");
const QString notInHealthCentre = QStringLiteral("ไม่มีผู้ป่วยรายนี้ ในฐานข้อมูล รพ.สต. จึงไม่สามารถนำเข้าได้!");
const QString chooseDateAndStaff = QStringLiteral("กรุณาเลือกผู้ป่วย  วันที่ตรวจ และผู้ตรวจ!");
const QString foundText = QStringLiteral("มีข้อมูลอยู่ฐานข้อมูล สามารถนำเข้าผล LAB ได้");
const QString notFoundText = QStringLiteral("ไม่มีข้อมูล ในฐานข้อมูล ไม่สามารถนำเข้าได้");
// Without a screening row there is no person id, HN or vital signs to make the lab visit from.
const QString noScreening =
    QStringLiteral("ไม่พบข้อมูลการคัดกรอง (opdscreen) ของผู้ป่วยรายนี้ ในฐานข้อมูล รพ.สต. จึงไม่สามารถนำเข้าได้!");
const QString notStaged = QStringLiteral("บันทึกไฟล์ผล LAB ของผู้ป่วยรายนี้ไม่สำเร็จ จึงไม่สามารถนำเข้าได้!");
const QString notImported = QStringLiteral("ยังไม่ได้นำเข้าผล LAB");
// Another copy of the program on this workstation wrote its own rows into the staging file since the
// person was chosen: those are never imported into this person's visit.
const QString stagingChanged = QStringLiteral("ไฟล์ผล LAB ที่บันทึกไว้ตอนเลือกผู้ป่วยถูกเปลี่ยนไปแล้ว จึงไม่ได้นำเข้า "
                                              "กรุณาเลือกผู้ป่วยรายนี้อีกครั้ง แล้วกดนำเข้าผล LAB ใหม่");
const QString loadedOtherRows =
    QStringLiteral("ข้อมูลที่นำเข้าจากไฟล์ผล LAB ไม่ตรงกับที่บันทึกไว้ตอนเลือกผู้ป่วย (บันทึกไว้ %1 แถว นำเข้าได้ %2 แถว) "
                   "จึงไม่ได้นำเข้า กรุณาเลือกผู้ป่วยรายนี้อีกครั้ง แล้วกดนำเข้าผล LAB ใหม่");

const QString labDataColumns = QStringLiteral(
    "lab_data_id, cid, order_date, patient_name, addressid, addrpart, moopart, name, chwpart, amppart, tmbpart, "
    "full_name, lab_items_code, lab_items_name, lab_order_result, lab_items_normal_value");

// The person's rows in the search (of the table named t): name or CID, order date in the range, the
// sub-district.
const QString searchFilter =
    QStringLiteral("CONCAT(t.patient_name, t.cid) LIKE ? AND t.order_date BETWEEN ? AND ? AND t.name = ?");

// One row per person, the one of the newest order date in the range. The grid shows the date as the
// lab strip and the printout do.
const QString searchSql =
    QStringLiteral("SELECT %1, DATE_FORMAT(order_date, '%Y-%m-%d') AS order_date_text FROM lab_data "
                   "WHERE lab_data_id IN ("
                   "SELECT MAX(t.lab_data_id) FROM lab_data t INNER JOIN ("
                   "SELECT t.cid, MAX(t.order_date) AS last_date FROM lab_data t WHERE %2 GROUP BY t.cid) l "
                   "ON l.cid = t.cid AND l.last_date = t.order_date WHERE %2 GROUP BY t.cid) "
                   "ORDER BY order_date DESC, lab_data_id DESC")
        .arg(labDataColumns, searchFilter);

const QString vitalDefaults = QStringLiteral(
    "ifnull(opdscreen.bpd, '80') AS bpd, ifnull(opdscreen.bps, '110') AS bps, ifnull(opdscreen.bw, '0') AS bw, "
    "ifnull(opdscreen.hr, '80') AS hr, ifnull(opdscreen.pulse, '18') AS pulse, "
    "ifnull(opdscreen.temperature, '37') AS temperature, ifnull(opdscreen.rr, '18') AS rr, "
    "ifnull(opdscreen.height, '0') AS height, ifnull(opdscreen.waist, '0') AS waist");

// Hospital item codes are text in the staging table and numbers in the mapping: compared as text, so
// a code that is no number matches nothing instead of failing the statement.
const QString mappingJoin = QStringLiteral(
    "INNER JOIN lab_item_matching_pexa m ON CAST(m.lab_item_vardola_hos_code AS CHAR) = s.lab_items_code ");

// For each health-centre lab item with a complete mapping, the staging row it is written from (the
// first numbered, when two hospital items map to it). One parameter: the person's CID.
const QString chosenRows =
    QStringLiteral("(SELECT m.lab_item_code AS code, MIN(s.lab_order_number) AS n FROM lab_hosxp_pexa s "
                   "INNER JOIN person p ON p.cid = s.cid ") +
    mappingJoin +
    QStringLiteral("INNER JOIN lab_form f ON f.hos_guid = m.hos_guid_lab_form "
                   "INNER JOIN lab_items i ON i.lab_items_code = m.lab_item_code "
                   "WHERE s.lab_order_number IS NOT NULL AND s.cid = ? GROUP BY m.lab_item_code) c ");

delimited::Layout stagingLayout() {
    delimited::Layout l;
    l.delimiter = u'|';
    l.firstDataLine = 2;
    l.escaped = true;
    l.fields = {{QStringLiteral("cid")},
                {QStringLiteral("vstdate"), delimited::FieldType::Date, QStringLiteral("yyyy-MM-dd")},
                {QStringLiteral("lab_items_code")},
                {QStringLiteral("lab_items_name")},
                {QStringLiteral("lab_order_result")}};
    return l;
}

} // namespace

TLab_vardolaFrm::TLab_vardolaFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TLab_vardolaFrm>()),
      results_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                              {QStringLiteral("วันรับบริการ"), QStringLiteral("order_date_text")},
                              {QStringLiteral("CID"), QStringLiteral("cid")},
                              {QStringLiteral("ชื่อ - สกุล"), QStringLiteral("patient_name")},
                              {QStringLiteral("บลท"), QStringLiteral("addrpart")},
                              {QStringLiteral("หมู่ที่"), QStringLiteral("moopart")},
                              {QStringLiteral("ที่อยู่"), QStringLiteral("full_name")}},
                             this)),
      labRows_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                              {QStringLiteral("ชื่อ LAB"), QStringLiteral("lab_items_name")},
                              {QStringLiteral("ผล LAB"), QStringLiteral("lab_order_result")},
                              {QStringLiteral("ค่าปกติ"), QStringLiteral("lab_items_normal_value")}},
                             this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TLab_vardolaFrm"));
    ui->searchButton->setIcon(QIcon(QStringLiteral(":/icons/search.svg")));
    ui->searchButton->setIconSize(QSize(30, 30));
    ui->printButton->setIcon(QIcon(QStringLiteral(":/icons/print.svg")));
    ui->importButton->setIcon(QIcon(QStringLiteral(":/icons/lab.svg")));
    initScreen(winColor(4144959));

    showRowsIn(ui->resultGrid, results_);
    showRowsIn(ui->labGrid, labRows_);
    const int resultWidths[] = {50, 100, 130, 220, 60, 60};
    for (int i = 0; i < 6; ++i)
        ui->resultGrid->setColumnWidth(i, resultWidths[i]);
    const int labWidths[] = {50, 280, 200};
    for (int i = 0; i < 3; ++i)
        ui->labGrid->setColumnWidth(i, labWidths[i]);

    // The search looks a year back by default; the service date is chosen for each import.
    ui->dateTo->setDate(QDate::currentDate());
    ui->dateFrom->setDate(QDate::currentDate().addYears(-1));
    enterMovesOn({ui->searchText});

    showReport = [](const reports::Report& report, QWidget* owner) { reports::previewReport(report, owner); };

    connect(ui->searchButton, &QPushButton::clicked, this, guarded(this, &TLab_vardolaFrm::search));
    connect(ui->subDistrictBox, &QComboBox::currentTextChanged, this,
            guarded(this, &TLab_vardolaFrm::subDistrictChanged));
    connect(ui->staffBox, &LookupBox::keyChanged, this, guarded([this](const QString& code) { se_doctor_ = code; }));
    // A row is chosen as the grid moves to it (by mouse or keys) and on a click on it.
    connect(ui->resultGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](const QModelIndex& current) {
                if (current.isValid()) chooseResult(current.row());
            }));
    connect(ui->resultGrid, &QTableView::clicked, this, guarded([this](const QModelIndex& index) {
                if (index.isValid() && index.row() != chosenRow_) chooseResult(index.row());
            }));
    connect(ui->mappingButton, &QPushButton::clicked, this, guarded([this]() {
                TMatching_Lab_hosTOvardolaFrm list(this);
                list.exec();
            }));
    connect(ui->importButton, &QPushButton::clicked, this, guarded(this, &TLab_vardolaFrm::importResults));
    connect(ui->printButton, &QPushButton::clicked, this, guarded(this, &TLab_vardolaFrm::printResults));
}

TLab_vardolaFrm::~TLab_vardolaFrm() = default;

QString TLab_vardolaFrm::stagingFilePath() {
    return staging::path(staging::importFile);
}

void TLab_vardolaFrm::formShow() {
    if (shownOnce_) return;
    shownOnce_ = true;
    const QString& c = conn::healthCentre;
    ui->staffBox->fill(sql::select(c, QStringLiteral("SELECT * FROM doctor WHERE active = 'y'")),
                       QStringLiteral("name"), QStringLiteral("code"));
    se_doctor_.clear();
    TMatching_Lab_hosTOvardolaFrm::giveLabFormsIdentity();
    TMatching_Lab_hosTOvardolaFrm::ensureMappingTable();
    ensureHelperTable(helper_table::labHosxpPexa);
    // The central database may be out of reach: that is reported, and the mapping still opens.
    runGuarded([this] {
        ui->subDistrictBox->fill(sql::select(conn::central, QStringLiteral("SELECT name FROM lab_data GROUP BY name")),
                                 QStringLiteral("name"));
    });
    // The mapping is seen before every import.
    TMatching_Lab_hosTOvardolaFrm list(this);
    list.exec();
}

void TLab_vardolaFrm::subDistrictChanged() {
    const QString chosen = ui->subDistrictBox->currentText();
    subDistrictFilter_.clear();
    if (chosen.isEmpty()) return;
    const auto r = sql::lookUp(conn::healthCentre,
                               QStringLiteral("SELECT addressid, name, chwpart, amppart, tmbpart, codetype, pocode, "
                                              "full_name, hos_guid, hos_guid_ext FROM thaiaddress WHERE name LIKE ?"),
                               chosen);
    if (r) subDistrictFilter_ = r->text(QStringLiteral("name"));
}

void TLab_vardolaFrm::search() {
    if (ui->subDistrictBox->currentText().isEmpty()) {
        showMessage(chooseSubDistrict, this);
        return;
    }
    const QString pattern = sql::anywhere(ui->searchText->text().trimmed());
    const QVariant from = ui->dateFrom->isEmpty() ? QVariant() : QVariant(ui->dateFrom->isoText());
    const QVariant to = ui->dateTo->isEmpty() ? QVariant() : QVariant(ui->dateTo->isoText());
    const Params filter = {pattern, from, to, subDistrictFilter_};
    chosenRow_ = -1;
    results_->setRows(sql::select(conn::central, searchSql, filter + filter));
}

bool TLab_vardolaFrm::patientChosen() const {
    return ui->labCidLabel->text() != QLatin1String("non");
}

void TLab_vardolaFrm::chooseResult(int row) {
    if (row < 0 || row >= results_->rowCount()) return;
    chosenRow_ = row;
    const Row& result = results_->row(row);
    se_cid_ = result.text(QStringLiteral("cid"));
    chosenDate_ = result.value(QStringLiteral("order_date")).toDate();
    staged_ = false;
    ui->labNameLabel->setVisible(true);
    ui->labCidLabel->setVisible(true);
    ui->labDateLabel->setVisible(true);

    labRows_->setRows(sql::select(conn::central,
                                  QStringLiteral("SELECT %1 FROM lab_data WHERE cid = ? AND order_date = ? "
                                                 "ORDER BY lab_data_id")
                                      .arg(labDataColumns),
                                  {se_cid_, chosenDate_.toString(Qt::ISODate)}));
    ui->labNameLabel->setText(labRows_->rowCount() > 0 ? labRows_->row(0).text(QStringLiteral("patient_name"))
                                                       : result.text(QStringLiteral("patient_name")));
    ui->labCidLabel->setText(se_cid_);
    ui->labDateLabel->setText(chosenDate_.toString(Qt::ISODate));

    // The person in the health centre. Found by CID; the address is shown when its codes name one.
    const auto patient = sql::lookUp(
        conn::healthCentre,
        QStringLiteral("SELECT patient.hn, patient.cid, ") + sql::personNameSql(QStringLiteral("patient")) +
            QStringLiteral(" AS name_, concat(ifnull(patient.addrpart, ''), ' ม.', ifnull(patient.moopart, ''), ' ', "
                           "ifnull(thaiaddress.full_name, '')) AS address_ FROM patient "
                           "LEFT JOIN thaiaddress ON thaiaddress.tmbpart = patient.tmbpart "
                           "AND thaiaddress.amppart = patient.amppart AND thaiaddress.chwpart = patient.chwpart "
                           "WHERE patient.cid = ? LIMIT 1"),
        se_cid_);
    ui->checkLabel->setVisible(true);
    patientFound_ = patient.has_value();
    if (!patient) {
        ui->checkLabel->setText(notFoundText);
        ui->patientNameLabel->setVisible(false);
        ui->patientAddressLabel->setVisible(false);
        return;
    }
    ui->checkLabel->setText(foundText);
    ui->patientNameLabel->setText(patient->text(QStringLiteral("name_")));
    ui->patientAddressLabel->setText(patient->text(QStringLiteral("address_")));
    ui->patientNameLabel->setVisible(true);
    ui->patientAddressLabel->setVisible(true);
    writeStagingFile();
}

void TLab_vardolaFrm::writeStagingFile() {
    QList<QVariantList> lines;
    for (int i = 0; i < labRows_->heldRows(); ++i) {
        const Row& r = labRows_->row(i);
        lines << QVariantList{r.value(QStringLiteral("cid")), r.value(QStringLiteral("order_date")),
                              r.value(QStringLiteral("lab_items_code")), r.value(QStringLiteral("lab_items_name")),
                              r.value(QStringLiteral("lab_order_result"))};
    }
    // Written while no other copy of the program on this workstation writes or loads the file; what
    // was written is remembered, so the import loads these rows or nothing.
    staged_ = false;
    stagedChecksum_.clear();
    stagedRows_ = 0;
    QString error;
    const auto fileLock = staging::lock(stagingFilePath(), &error);
    if (fileLock && staging::writeFile(stagingFilePath(), stagingLayout(), lines, &error)) {
        stagedChecksum_ = staging::checksum(stagingFilePath());
        stagedRows_ = int(lines.size());
        staged_ = !stagedChecksum_.isEmpty();
    }
    // An import would otherwise load nothing, or another person's rows.
    if (!staged_) showMessage(notStaged + u'\n' + error, this, TMessageFrm::alertColour);
}

void TLab_vardolaFrm::lookUpScreeningAndVisit() {
    visitMoment_ = QDateTime::currentDateTime();
    screening_.reset();
    visit_.reset();
    const auto row =
        sql::lookUp(conn::healthCentre,
                    QStringLiteral("SELECT person.person_id, person.patient_hn, opdscreen.vstdate, ") + vitalDefaults +
                        QStringLiteral(" FROM opdscreen INNER JOIN person ON person.patient_hn = opdscreen.hn "
                                       "WHERE person.cid = ? ORDER BY opdscreen.vstdate DESC LIMIT 1"),
                    se_cid_);
    if (!row) return;
    Screening s;
    s.person_id = row->value(QStringLiteral("person_id")).toLongLong();
    s.patient_hn = row->text(QStringLiteral("patient_hn"));
    for (const char* column : vitalSignColumns)
        s.signs.insert(QString::fromLatin1(column), row->value(QString::fromLatin1(column)));
    screening_ = s;
    if (!ui->serviceDate->isEmpty()) visit_ = findVisit(s.patient_hn);
}

std::optional<TLab_vardolaFrm::Visit> TLab_vardolaFrm::findVisit(const QString& hn) const {
    const auto row =
        sql::first(conn::healthCentre,
                   QStringLiteral("SELECT opdscreen.vn, opdscreen.hn, opdscreen.vstdate, ovst.doctor, "
                                  "ovst.spclty FROM opdscreen INNER JOIN ovst ON ovst.vn = opdscreen.vn "
                                  "WHERE opdscreen.hn = ? AND opdscreen.hn <> '' AND opdscreen.hn IS NOT NULL "
                                  "AND opdscreen.vstdate = ? ORDER BY opdscreen.vn DESC LIMIT 1"),
                   {hn, ui->serviceDate->isoText()});
    if (!row) return std::nullopt;
    return Visit{row->text(QStringLiteral("vn")), row->text(QStringLiteral("hn")),
                 sql::dateValue(row->value(QStringLiteral("vstdate")).toDate()).toString(), row->text(QStringLiteral("doctor")),
                 row->value(QStringLiteral("spclty"))};
}

void TLab_vardolaFrm::importResults() {
    if (!patientChosen()) {
        showMessage(choosePatient, this);
        return;
    }
    lookUpScreeningAndVisit();
    if (!patientFound_) {
        showMessage(notInHealthCentre, this);
        return;
    }
    if (ui->serviceDate->isEmpty() || ui->staffBox->currentText().isEmpty() || se_doctor_.isEmpty()) {
        showMessage(chooseDateAndStaff, this);
        return;
    }
    if (!screening_) {
        showMessage(noScreening, this);
        return;
    }
    if (!staged_) {
        showMessage(notStaged, this);
        return;
    }
    // The file is loaded under its lock, and only while it is still the one written for this person.
    QString problem;
    const auto fileLock = staging::lock(stagingFilePath(), &problem);
    if (!fileLock) {
        showMessage(notImported + u'\n' + problem, this, TMessageFrm::alertColour);
        return;
    }
    if (staging::checksum(stagingFilePath()) != stagedChecksum_) {
        showMessage(stagingChanged, this, TMessageFrm::alertColour);
        return;
    }

    // The visit, the load of the staging table and the lab rows succeed or fail together; a second
    // workstation's import waits at the staging table until this one is done.
    loaded_ = ImportResult{};
    if (visit_) {
        Transaction tx(conn::healthCentre);
        importLabRows(*visit_);
        tx.commit();
    } else {
        VisitParams p;
        p.person_id = screening_->person_id;
        p.hn = screening_->patient_hn;
        p.vstdate = ui->serviceDate->isoText();
        p.vsttime = visitMoment_.toString(QStringLiteral("HH:mm:ss"));
        p.stamp = visitMoment_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        p.doctor = se_doctor_;
        p.cc = QStringLiteral("ตรวจ LAB ประจำปี");
        p.signs.values = screening_->signs;
        p.diagnosis = QStringLiteral("Z017");
        const VisitNumber n = writeWithVisitNumber(visitMoment_, [&](const VisitNumber& number) {
            p.vn = number.vn_thai_;
            createVisit(p, VisitOptions::hospitalLabImport());
            const auto made = findVisit(p.hn);
            if (!made) throw DbError(QStringLiteral("The lab visit %1 cannot be found after it was made").arg(p.vn));
            importLabRows(*made);
        });
        vn_eng_ = n.vn_eng_;
        vn_thai_ = n.vn_thai_;
    }
    if (!loaded_.complete())
        showMessage(
            QStringLiteral("นำเข้าผล LAB ไม่ครบ: หยุดที่บรรทัดที่ %1 ของไฟล์\n%2").arg(loaded_.badLine).arg(loaded_.problem),
            this, TMessageFrm::alertColour);
}

void TLab_vardolaFrm::importLabRows(const Visit& visit) {
    const QString& c = conn::healthCentre;
    const QString labTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));

    loaded_ = importWithProgress(stagingFilePath(), stagingLayout(),
                                 ImportTarget(helper_table::labHosxpPexa, ImportMode::Replace), this, c);
    // Every row written must have been loaded, no more and no fewer; a load that stopped at a bad line
    // is told to the user afterwards.
    if (loaded_.complete() && loaded_.stored != stagedRows_)
        throw ImportError(loadedOtherRows.arg(stagedRows_).arg(loaded_.stored).toStdString());

    sql::exec(c, QStringLiteral("UPDATE lab_hosxp_pexa s SET s.lab_order_number = get_serialnumber('lab_order_number') "
                                "WHERE s.lab_order_number IS NULL AND EXISTS (SELECT 1 FROM lab_item_matching_pexa m "
                                "WHERE CAST(m.lab_item_vardola_hos_code AS CHAR) = s.lab_items_code)"));

    sql::exec(
        c,
        QStringLiteral("INSERT INTO lab_head (lab_order_number, doctor_code, vn, hn, order_date, report_date, "
                       "report_time, order_time, confirm_report, department, form_name, appointment, "
                       "confirm_charge_money, finance_lab_confirm, lab_perform_status_id, spclty, report_lock) "
                       "SELECT c.n, ?, ?, ?, ?, ?, ?, ?, 'Y', 'OPD', MIN(f.form_name), 'N', 'N', 'N', 2, ?, 'N' "
                       "FROM ") +
            chosenRows + QStringLiteral("INNER JOIN lab_hosxp_pexa s ON s.lab_order_number = c.n ") + mappingJoin +
            QStringLiteral("AND m.lab_item_code = c.code INNER JOIN lab_form f ON f.hos_guid = m.hos_guid_lab_form "
                           "GROUP BY c.n"),
        {visit.doctor, visit.vn, visit.hn, visit.vstdate, visit.vstdate, labTime, labTime, visit.spclty, se_cid_});

    sql::exec(c,
              QStringLiteral("INSERT INTO lab_order (lab_order_number, lab_items_code, lab_order_result, confirm, "
                             "lab_items_name_ref, lab_items_normal_value_ref, specimen_code, order_type, "
                             "staff_lock_result) SELECT c.n, i.lab_items_code, s.lab_order_result, 'Y', "
                             "i.lab_items_name, i.lab_items_normal_value, i.specimen_code, 'A', 'N' FROM ") +
                  chosenRows +
                  QStringLiteral("INNER JOIN lab_items i ON i.lab_items_code = c.code "
                                 "INNER JOIN lab_hosxp_pexa s ON s.lab_order_number = c.n"),
              {se_cid_});

    sql::exec(c,
              QStringLiteral("INSERT INTO lab_order_service (lab_order_service_id, lab_order_number, lab_order_type, "
                             "lab_code, lab_name, price, icode, vn, department) "
                             "SELECT get_serialnumber('lab_order_service_id'), c.n, 'ITEM', i.lab_items_code, "
                             "i.lab_items_name, i.service_price, i.icode, ?, 'OPD' FROM ") +
                  chosenRows + QStringLiteral("INNER JOIN lab_items i ON i.lab_items_code = c.code"),
              {visit.vn, se_cid_});
}

void TLab_vardolaFrm::printResults() {
    if (!patientChosen()) {
        showMessage(choosePatient, this);
        return;
    }
    QList<QVariantMap> rows;
    for (const Row& r : sql::select(conn::central,
                                    QStringLiteral("SELECT %1 FROM lab_data WHERE cid = ? AND order_date = ? "
                                                   "ORDER BY lab_data_id")
                                        .arg(labDataColumns),
                                    {se_cid_, chosenDate_.toString(Qt::ISODate)}))
        rows << r.toMap();
    showReport(reports::labResults(rows, site::value(QStringLiteral("cup"), QStringLiteral("main_name"))), this);
}

void TLab_vardolaFrm::reject() {
    if (QMessageBox::question(this, QStringLiteral("Pexa"), closeQuestion, QMessageBox::Yes | QMessageBox::No) ==
        QMessageBox::Yes)
        Screen::reject();
}

} // namespace pexa
