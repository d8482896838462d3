/*
 * Finds people's lab results in the central lab_data table, shows one person's results of one
 * order date, and imports them into the health centre or prints them. Choosing a row fixes se_cid_
 * and chosenDate_, looks the person up in the health centre and, if found, writes the lab rows to
 * the staging file, with staged_ remembering what was written. importResults then looks up the
 * screening and the visit anew and hands them to lab_import together with staged_. A row must
 * therefore be chosen before an import or a print.
 */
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
// Put as a Yes/No question by reject(): it reminds the user to press Resync VN on the Onestop
// service page whenever keying is finished.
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
// Shared by the search, the lab grid and the printout, so the same fields can be read from all
// three results. It must stand before searchSql, because strings at namespace scope are
// initialised in the order of their definition and searchSql copies this text.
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

} // namespace

// order_date_text is an alias that only searchSql makes, for display. The plain order_date stays
// in the row beside it, and chooseResult reads that one as a date.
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
    // The bounds here and below equal the array lengths, so a further width needs its bound raised
    // too. The last column of each grid is given no width.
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
    // The box reports the doctor's code, not the name it shows, and the code is what the import
    // request carries.
    connect(ui->staffBox, &LookupBox::keyChanged, this, guarded([this](const QString& code) { se_doctor_ = code; }));
    // A row is chosen as the grid moves to it (by mouse or keys) and on a click on it.
    connect(ui->resultGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded([this](const QModelIndex& current) {
                if (current.isValid()) chooseResult(current.row());
            }));
    // A click that moves to another row has already been handled by currentRowChanged, so
    // chosenRow_ equals the row and the person is not loaded and staged twice. The click still
    // counts after a search, which sets chosenRow_ to -1.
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
    // Later shows keep the filled boxes and do not open the mapping again.
    if (shownOnce_) return;
    shownOnce_ = true;
    const QString& c = conn::healthCentre;
    ui->staffBox->fill(sql::select(c, QStringLiteral("SELECT * FROM doctor WHERE active = 'y'")),
                       QStringLiteral("name"), QStringLiteral("code"));
    // Cleared after the fill, so a code that arrived while the box was being filled does not count
    // as the user's choice.
    se_doctor_.clear();
    TMatching_Lab_hosTOvardolaFrm::giveLabFormsIdentity();
    // Both tables are ensured before anything on this screen needs them: the mapping list opens at
    // the end of this method, and an import can only follow after that.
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
    // Cleared first, so a name without a match, or a lookup that throws, does not leave the
    // previous sub-district in the search.
    subDistrictFilter_.clear();
    if (chosen.isEmpty()) return;
    const auto r = sql::lookUp(conn::healthCentre,
                               QStringLiteral("SELECT addressid, name, chwpart, amppart, tmbpart, codetype, pocode, "
                                              "full_name, hos_guid, hos_guid_ext FROM thaiaddress WHERE name LIKE ?"),
                               chosen);
    // The search compares with the name as the health centre's thaiaddress stores it, not with the
    // text of the box, which comes from the central lab_data.
    if (r) subDistrictFilter_ = r->text(QStringLiteral("name"));
}

void TLab_vardolaFrm::search() {
    if (ui->subDistrictBox->currentText().isEmpty()) {
        showMessage(chooseSubDistrict, this);
        return;
    }
    const QString pattern = sql::anywhere(ui->searchText->text().trimmed());
    // An empty date is bound as NULL, and BETWEEN with a NULL bound matches no row, so the search
    // finds people only when both ends of the range are given.
    const QVariant from = ui->dateFrom->isEmpty() ? QVariant() : QVariant(ui->dateFrom->isoText());
    const QVariant to = ui->dateTo->isEmpty() ? QVariant() : QVariant(ui->dateTo->isoText());
    const Params filter = {pattern, from, to, subDistrictFilter_};
    // Row numbers of the old result mean nothing in the new one: with row 0 chosen before, a click
    // on the new row 0 would equal chosenRow_ and be ignored. The person chosen earlier stays in
    // se_cid_ and the labels until another row is chosen.
    chosenRow_ = -1;
    // searchSql contains the filter twice, so its four values are bound twice, eight in all. The
    // inner query finds each person's newest order date in the range, the outer one the highest id
    // on that date: with ids 10 and 11 on an earlier date and 20 and 21 on a later one, row 21 is
    // listed.
    results_->setRows(sql::select(conn::central, searchSql, filter + filter));
}

bool TLab_vardolaFrm::patientChosen() const {
    // The CID label doubles as the flag: chooseResult overwrites it with the chosen CID, and "non"
    // stands for no choice yet.
    return ui->labCidLabel->text() != QLatin1String("non");
}

void TLab_vardolaFrm::chooseResult(int row) {
    if (row < 0 || row >= results_->rowCount()) return;
    chosenRow_ = row;
    const Row& result = results_->row(row);
    se_cid_ = result.text(QStringLiteral("cid"));
    chosenDate_ = result.value(QStringLiteral("order_date")).toDate();
    // Dropped before the queries below. If one of them throws, se_cid_ already names the new
    // person while the file may still hold the former one's rows, and the empty staged_ then stops
    // importResults.
    staged_.reset();
    ui->labNameLabel->setVisible(true);
    ui->labCidLabel->setVisible(true);
    ui->labDateLabel->setVisible(true);

    // A result row stands for one person and one order date, so lab items of the person's other
    // dates are neither shown nor staged, even when they lie inside the searched range.
    labRows_->setRows(sql::select(conn::central,
                                  QStringLiteral("SELECT %1 FROM lab_data WHERE cid = ? AND order_date = ? "
                                                 "ORDER BY lab_data_id")
                                      .arg(labDataColumns),
                                  {se_cid_, chosenDate_.toString(Qt::ISODate)}));
    // The name falls back to the search result when the central table no longer returns rows for
    // this person and date.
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
    // Kept for importResults, which refuses a person the health centre does not have. On that path
    // staged_ stays empty as well, because the method returns before writeStagingFile.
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
        // The values must keep the order of stagingLayout(): cid, vstdate, item code, item name,
        // result. The order date fills the vstdate place.
        lines << QVariantList{r.value(QStringLiteral("cid")), r.value(QStringLiteral("order_date")),
                              r.value(QStringLiteral("lab_items_code")), r.value(QStringLiteral("lab_items_name")),
                              r.value(QStringLiteral("lab_order_result"))};
    }
    // Written while no other copy of the program on this workstation writes or loads the file; what
    // was written is remembered, so the import loads these rows or nothing.
    QString error;
    // On failure staged_ is empty, so a later import stops too. The message below only tells the
    // user at once, while the person is being chosen.
    staged_ = lab_import::stage(stagingFilePath(), lines, &error);
    // An import would otherwise load nothing, or another person's rows.
    if (!staged_) showMessage(notStaged + u'\n' + error, this, TMessageFrm::alertColour);
}

void TLab_vardolaFrm::lookUpScreeningAndVisit() {
    // Taken once per import and passed on as request.moment, so the number and the time of a new
    // visit come from the same instant.
    visitMoment_ = QDateTime::currentDateTime();
    // Reset because the visit lookup below is skipped without a screening row or a service date,
    // and a visit found for an earlier import must not survive into this one.
    visit_.reset();
    screening_ = lab_import::latestScreening(se_cid_);
    // The HN comes from the screening row, so the visit can only be searched after it. An empty
    // visit_ makes lab_import create a new lab visit.
    if (screening_ && !ui->serviceDate->isEmpty())
        visit_ = lab_import::findVisit(screening_->patient_hn, ui->serviceDate->isoText());
}

void TLab_vardolaFrm::importResults() {
    if (!patientChosen()) {
        showMessage(choosePatient, this);
        return;
    }
    // Looked up at each import rather than when the person is chosen, so a visit made in the
    // meantime, by an earlier import for instance, can be found and used.
    lookUpScreeningAndVisit();
    if (!patientFound_) {
        showMessage(notInHealthCentre, this);
        return;
    }
    // The name in the box and the code are checked separately, because text can stand in the box
    // while se_doctor_ is still empty.
    if (ui->serviceDate->isEmpty() || ui->staffBox->currentText().isEmpty() || se_doctor_.isEmpty()) {
        showMessage(chooseDateAndStaff, this);
        return;
    }
    // This check and the next one guard the dereferences of screening_ and staged_ further down.
    if (!screening_) {
        showMessage(noScreening, this);
        return;
    }
    if (!staged_) {
        showMessage(notStaged, this);
        return;
    }
    lab_import::Request request;
    request.cid = se_cid_;
    request.serviceDate = ui->serviceDate->isoText();
    request.doctor = se_doctor_;
    request.moment = visitMoment_;
    request.stagingFile = stagingFilePath();
    request.staged = *staged_;
    // Emptied before the work, so an import that throws or is refused does not leave the result of
    // the previous one behind.
    loaded_ = ImportResult{};
    lab_import::Imported imported;
    {
        // The window lives only as long as the call, so it is gone before a message is shown.
        // imported is declared outside the block to outlast it.
        ImportProgressWindow progress(this);
        imported = lab_import::importResults(request, *screening_, visit_, progress.callback());
    }
    // Nothing was written in this case, so the method leaves before it takes over a load result or
    // a visit number.
    if (!imported.done) {
        showMessage(imported.problem, this, TMessageFrm::alertColour);
        return;
    }
    loaded_ = imported.loaded;
    // When the orders went into an existing visit, vn_eng_ and vn_thai_ keep the values they had.
    if (imported.madeVisit) {
        vn_eng_ = imported.number.vn_eng_;
        vn_thai_ = imported.number.vn_thai_;
    }
    if (!loaded_.complete())
        showMessage(
            QStringLiteral("นำเข้าผล LAB ไม่ครบ: หยุดที่บรรทัดที่ %1 ของไฟล์\n%2").arg(loaded_.badLine).arg(loaded_.problem),
            this, TMessageFrm::alertColour);
}

void TLab_vardolaFrm::printResults() {
    // A chosen row is enough here: patientFound_ is not asked, so results of a person the health
    // centre does not have can still be printed.
    if (!patientChosen()) {
        showMessage(choosePatient, this);
        return;
    }
    QList<QVariantMap> rows;
    // Read again from the central database instead of from the lab grid, so the printout carries
    // the values stored at the moment of printing. The person and date are those of the last
    // chosen row, whatever the search fields say now.
    for (const Row& r : sql::select(conn::central,
                                    QStringLiteral("SELECT %1 FROM lab_data WHERE cid = ? AND order_date = ? "
                                                   "ORDER BY lab_data_id")
                                        .arg(labDataColumns),
                                    {se_cid_, chosenDate_.toString(Qt::ISODate)}))
        rows << r.toMap();
    showReport(reports::labResults(rows, site::value(QStringLiteral("cup"), QStringLiteral("main_name"))), this);
}

void TLab_vardolaFrm::reject() {
    // Any answer but Yes keeps the screen open, and dismissing the question with Escape counts as
    // No.
    if (QMessageBox::question(this, QStringLiteral("Pexa"), closeQuestion, QMessageBox::Yes | QMessageBox::No) ==
        QMessageBox::Yes)
        Screen::reject();
}

} // namespace pexa
