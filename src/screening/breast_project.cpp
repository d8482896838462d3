/*
 * Runs a screen for breast self-examination results of target persons: it lists each one's latest
 * result in a period, adds the same result for a whole village, deletes the results of a period
 * and exports the latest ones to a pipe-separated text file. The constructor wires widgets to
 * handlers, and formShow fills the choices once. The import takes its codes from Exam_, Cor_ and
 * Res_, which the choice boxes set, and reloads the list after committing. Export has two steps:
 * cxButton8Click loads exportRows_ and hospCode_ and raises exportPrepared_, which cxButton5Click
 * requires before it writes.
 */
#include "screening/breast_project.h"
#include "ui/guard.h"

#include "data/settings.h"
#include "kit/thai_codepage.h"
#include "ui/message.h"
#include "ui/rows_model.h"
#include "web/web_page.h"

#include "ui_breast_project.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QUrl>
#include <stdexcept>

namespace pexa {

namespace {
const QString provincialCaption = QStringLiteral("ผลงานตรวจมะเร็งเต้านม สสจ.Orvane");
// The names stand in the order in which cxButton5Click joins its fields, so a new column must go
// in the same place in both.
const QString exportHeader = QStringLiteral("PID|CHECKDATE|EXAMFREQUENT|EXAMTEST|EXAMRESULT|EXAMRESULTNOTE|HOSPCODE");

// A woman's latest result between two dates (both included). Ties on the date go to the row entered
// last, so every column of one list row comes from the same result.
const QString latestResultId =
    QStringLiteral("(SELECT e.person_bc_self_examination_id FROM person_bc_self_examination e "
                   "WHERE e.person_id = person_bc_target.person_id AND e.examination_date BETWEEN ? AND ? "
                   "ORDER BY e.examination_date DESC, e.person_bc_self_examination_id DESC LIMIT 1)");

// The two placeholders of latestResultId are the only ones here, so the statement takes the first
// and last date, in that order. The LEFT JOINs keep a target woman who has no result in the
// period, with empty result columns. This constant has to stand below latestResultId, since these
// strings are built in order of declaration.
const QString listSql =
    QStringLiteral(
        "SELECT person_bc_target.person_id AS person, "
        "concat(ifnull(person.pname, ''), ifnull(person.fname, ''), '  ', ifnull(person.lname, '')) AS person_name, "
        "village.village_moo AS moo, village.village_name AS village, "
        "latest.person_bc_self_examination_id AS examination_id, latest.examination_date AS DATE_Service, "
        "et.person_bc_examination_type_name AS examination_type, ct.person_bc_correct_type_name AS correct_type, "
        "rt.person_bc_result_type_name AS result_type "
        "FROM person INNER JOIN person_bc_target ON person_bc_target.person_id = person.person_id "
        "INNER JOIN village ON village.village_id = person.village_id "
        "INNER JOIN house ON house.house_id = person.house_id "
        "LEFT JOIN person_bc_self_examination latest ON latest.person_bc_self_examination_id = ") +
    latestResultId +
    QStringLiteral(
        " LEFT JOIN person_bc_examination_type et "
        "ON et.person_bc_examination_type_id = latest.person_bc_examination_type_id "
        "LEFT JOIN person_bc_correct_type ct ON ct.person_bc_correct_type_id = latest.person_bc_correct_type_id "
        "LEFT JOIN person_bc_result_type rt ON rt.person_bc_result_type_id = latest.person_bc_result_type_id "
        "ORDER BY person.village_id, person.person_id");

// One line per target woman with a result in the period: the codes and note of her latest result.
const QString exportSql =
    QStringLiteral(
        "SELECT person.cid AS pid, e.examination_date AS CHECKDATE, e.person_bc_examination_type_id AS examfrequent, "
        "e.person_bc_correct_type_id AS examtest, e.person_bc_result_type_id AS examresult, "
        "e.person_bc_result_note AS examresultnote "
        "FROM person_bc_target INNER JOIN person ON person.person_id = person_bc_target.person_id "
        "INNER JOIN house ON house.house_id = person.house_id "
        "INNER JOIN village ON village.village_id = house.village_id "
        "INNER JOIN person_bc_self_examination e ON e.person_bc_self_examination_id = ") +
    latestResultId + QStringLiteral(" ORDER BY person.cid, person.person_id");

// A person whose house_id has no row in house is not counted. Villages that share a moo are
// counted together.
const QString countSql =
    QStringLiteral("SELECT COUNT(person_bc_target.person_id) AS total_ FROM person "
                   "INNER JOIN person_bc_target ON person_bc_target.person_id = person.person_id "
                   "INNER JOIN village ON village.village_id = person.village_id "
                   "INNER JOIN house ON house.house_id = person.house_id WHERE village.village_moo = ?");

// A field of the export file: nulls are empty, and the file's separators cannot appear inside a
// field, where they would split the record.
QString exportField(const Row& r, const QString& column) {
    if (r.isNull(column)) return {};
    QString text = r.text(column);
    for (const QChar c : {QChar(u'|'), QChar(u'\r'), QChar(u'\n')})
        text.replace(c, u' ');
    return text;
}


// A value that is no valid date leaves the field empty, and the record still keeps its seven
// fields.
QString exportDate(const Row& r, const QString& column) {
    const QDate d = r.value(column).toDate();
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}
} // namespace

// The second string of each column is the alias that listSql gives the field, so the two must be
// renamed together; the first column names no field. In the body, setupUi comes first because the
// calls after it use the widgets it creates.
TBreast_projectFrm::TBreast_projectFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TBreast_projectFrm>()),
      results_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                              {QStringLiteral("ชื่อ - นามสกุล"), QStringLiteral("person_name")},
                              {QStringLiteral("หมู่ที่"), QStringLiteral("moo")},
                              {QStringLiteral("หมู่บ้าน"), QStringLiteral("village")},
                              {QStringLiteral("วันที่ตรวจ"), QStringLiteral("DATE_Service")},
                              {QStringLiteral("ความต่อเนื่อง"), QStringLiteral("examination_type")},
                              {QStringLiteral("ความถูกต้อง"), QStringLiteral("correct_type")},
                              {QStringLiteral("ผลการตรวจ"), QStringLiteral("result_type")}},
                             this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TBreast_projectFrm"));
    ui->Image1->setIcon(QStringLiteral("close"), 40);
    initScreen(winColor(15498627));

    showRowsIn(ui->cxGrid1, results_);
    setColumnWidths(ui->cxGrid1, {60, 300, 70, 200, 130, 170, 130});

    // The handlers reach the file dialog, the desktop and the web page through these three
    // members, so setting another function after construction changes what they use.
    chooseSaveFile = [](QWidget* parent, const QString& defaultName) {
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Export pop data exam"), defaultName,
                                            QStringLiteral("Text (*.txt)"));
    };
    openFile = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    // The pexa:: prefix is needed: inside the class the bare name finds this member, not the free
    // function.
    openWebPage = [this](const QString& address, const QString& caption) { pexa::openWebPage(this, address, caption); };

    connect(ui->cxButton1, &QPushButton::clicked, this, guarded(this, &TBreast_projectFrm::cxButton1Click));
    connect(ui->cxButton3, &QPushButton::clicked, this, guarded(this, &TBreast_projectFrm::cxButton3Click));
    connect(ui->cxButton8, &QPushButton::clicked, this, guarded(this, &TBreast_projectFrm::cxButton8Click));
    // Either end of the period changes the list, so it never shows an older period.
    connect(ui->DateEdit1, &QDateEdit::dateChanged, this, guarded(this, &TBreast_projectFrm::cxButton1Click));
    connect(ui->DateEdit2, &QDateEdit::dateChanged, this, guarded(this, &TBreast_projectFrm::cxButton1Click));
    connect(ui->cxLookupComboBox1, &LookupBox::keyChanged, this, guarded(this, &TBreast_projectFrm::villageChanged));
    // These three keep the chosen ids for the import. They are connected before formShow picks its
    // defaults, so a keyChanged raised by that choice is not missed.
    connect(ui->cxLookupComboBox5, &LookupBox::keyChanged, this, guarded([this](const QString& id) { Exam_ = id; }));
    connect(ui->cxLookupComboBox6, &LookupBox::keyChanged, this, guarded([this](const QString& id) { Cor_ = id; }));
    connect(ui->cxLookupComboBox7, &LookupBox::keyChanged, this, guarded([this](const QString& id) { Res_ = id; }));
    connect(ui->cxButton2, &QPushButton::clicked, this, guarded(this, &TBreast_projectFrm::cxButton2Click));
    connect(ui->cxCheckBox1, &QCheckBox::toggled, ui->cxButton4, &QWidget::setVisible);
    connect(ui->cxButton4, &QPushButton::clicked, this, guarded(this, &TBreast_projectFrm::cxButton4Click));
    connect(ui->cxDateEdit1, &QDateEdit::dateChanged, this, guarded(this, &TBreast_projectFrm::cxButton8Click));
    connect(ui->cxDateEdit2, &QDateEdit::dateChanged, this, guarded(this, &TBreast_projectFrm::cxButton8Click));
    connect(ui->SpeedButton1, &QPushButton::clicked, this, guarded(this, &TBreast_projectFrm::SpeedButton1Click));
    connect(ui->cxButton5, &QPushButton::clicked, this, guarded(this, &TBreast_projectFrm::cxButton5Click));
    connect(ui->cxButton6, &QPushButton::clicked, this, guarded([this] {
        openWebPage(site::value(QStringLiteral("breast"), QStringLiteral("national_site")),
                    site::value(QStringLiteral("breast"), QStringLiteral("national_caption")));
    }));
    connect(ui->cxButton7, &QPushButton::clicked, this, guarded([this] {
        openWebPage(site::value(QStringLiteral("breast"), QStringLiteral("provincial_site")), provincialCaption);
    }));
}

// Defined here because deleting the std::unique_ptr member needs the complete Ui class, which
// ui_breast_project.h brings in.
TBreast_projectFrm::~TBreast_projectFrm() = default;

// Only the first call loads anything. A later one returns at once, so the choices the user has
// made are kept.
void TBreast_projectFrm::formShow() {
    if (shownOnce_) return;
    shownOnce_ = true;
    const QString& c = conn::healthCentre;
    // The choices keep each row's id, so the id is that of the row chosen.
    ui->cxLookupComboBox5->fill(
        sql::select(c, QStringLiteral("SELECT person_bc_examination_type_id, person_bc_examination_type_name "
                                      "FROM person_bc_examination_type")),
        QStringLiteral("person_bc_examination_type_name"), QStringLiteral("person_bc_examination_type_id"));
    ui->cxLookupComboBox6->fill(
        sql::select(c, QStringLiteral("SELECT person_bc_correct_type_id, person_bc_correct_type_name "
                                      "FROM person_bc_correct_type")),
        QStringLiteral("person_bc_correct_type_name"), QStringLiteral("person_bc_correct_type_id"));
    ui->cxLookupComboBox7->fill(
        sql::select(c, QStringLiteral("SELECT person_bc_result_type_id, person_bc_result_type_name "
                                      "FROM person_bc_result_type")),
        QStringLiteral("person_bc_result_type_name"), QStringLiteral("person_bc_result_type_id"));
    // The village choice is keyed by village_moo, the value that villageChanged, countSql and the
    // import compare with. The village_id condition is the same as in villageChanged, so both look
    // at the same villages.
    ui->cxLookupComboBox1->fill(
        sql::select(c, QStringLiteral("SELECT village_moo, village_name FROM village WHERE village_id <> '1' "
                                      "ORDER BY village_id")),
        QStringLiteral("village_moo"));
    // The defaults are picked by name, so this has to follow the fills that bring the names in.
    ui->cxLookupComboBox5->setCurrentText(QStringLiteral("สม่ำเสมอทุกเดือน"));
    ui->cxLookupComboBox6->setCurrentText(QStringLiteral("ถูกต้อง"));
    ui->cxLookupComboBox7->setCurrentText(QStringLiteral("ปกติ"));
}

void TBreast_projectFrm::villageChanged(const QString& moo) {
    const QString& c = conn::healthCentre;
    if (moo.isEmpty()) {
        MooBan_.clear();
        ui->cxTextEdit1->clear();
        ui->cxLabel13->setText(QStringLiteral("............"));
        return;
    }
    // If villages share a moo, the first by village_id supplies the name, while the count below
    // takes in all of them.
    const auto village = sql::first(c,
                                    QStringLiteral("SELECT village_moo, village_name FROM village "
                                                   "WHERE village_id <> '1' AND village_moo = ? ORDER BY village_id"),
                                    {moo});
    MooBan_ = village ? village->text(QStringLiteral("village_name")) : QString();
    ui->cxTextEdit1->setText(MooBan_);
    ui->cxLabel13->setText(QString::number(sql::scalar(c, countSql, {moo}).toLongLong()));
}

// Also run after an import or a delete, so the grid follows the table. An empty date is bound as
// null: BETWEEN then matches nothing, and the target women are still listed, without results.
void TBreast_projectFrm::cxButton1Click() {
    results_->setRows(
        sql::select(conn::healthCentre, listSql,
                    {sql::nullIfEmpty(ui->DateEdit1->isoText()), sql::nullIfEmpty(ui->DateEdit2->isoText())}));
}

// Both inputs are checked here because cxButton3Click takes dateKey and the village key as they
// stand.
void TBreast_projectFrm::cxButton2Click() {
    if (ui->dateKey->isEmpty() || ui->cxLookupComboBox1->currentKey().isEmpty()) {
        showMessage(QStringLiteral("กรุณาเลือกวันคัดกรอง และหมู่บ้าน!"), this);
        return;
    }
    ui->cxButton3->click();
    showMessage(QStringLiteral("Import DATA Complete!"), this);
}

// Adds one result, with the same date and codes, for each target person of the chosen village. The
// order of the steps matters: lock the counter, find the highest id, set the counter to it, then
// insert with numbers taken from it.
void TBreast_projectFrm::cxButton3Click() {
    const QString& c = conn::healthCentre;
    // The counter and the rows it numbers are written together or not at all.
    Transaction tx(c);
    // The counter's row is locked before the highest id is read, so an import running at the same time
    // on another workstation waits here, then reads the ids that one added: the counter never goes back.
    sql::exec(c, QStringLiteral("INSERT INTO serial (name, serial_no) VALUES ('person_bc_self_examination_id', 0) "
                                "ON DUPLICATE KEY UPDATE serial_no = serial_no"));
    // Under InnoDB a FOR UPDATE read takes the newest committed rows, not a snapshot, so ids
    // committed while this import waited for the counter are seen.
    const auto highest =
        sql::first(c, QStringLiteral("SELECT person_bc_self_examination_id FROM person_bc_self_examination "
                                     "ORDER BY person_bc_self_examination_id DESC LIMIT 1 FOR UPDATE"));
    Serial_ = highest ? highest->text(QStringLiteral("person_bc_self_examination_id")) : QString();
    // The next numbers follow the highest existing id, also when the counter has no row yet.
    const qlonglong serial = Serial_.isEmpty() ? 0 : Serial_.toLongLong();
    // With a highest id of 120 the counter becomes 120, and an empty table sets it to 0. The value
    // is bound twice, once for a new counter row and once for updating an existing one.
    sql::exec(c,
              QStringLiteral("INSERT INTO serial (name, serial_no) VALUES ('person_bc_self_examination_id', ?) "
                             "ON DUPLICATE KEY UPDATE serial_no = ?"),
              {serial, serial});
    // One statement inserts the whole village, taking each id from get_serialnumber. A code left
    // unchosen is stored as NULL, and the note is a single space. The bindings follow the
    // placeholders: date, three codes, village.
    sql::exec(c,
              QStringLiteral("INSERT INTO person_bc_self_examination (person_bc_self_examination_id, person_id, "
                             "examination_date, person_bc_examination_type_id, person_bc_correct_type_id, "
                             "person_bc_result_note, person_bc_result_type_id, hos_guid) "
                             "SELECT get_serialnumber('person_bc_self_examination_id'), person_bc_target.person_id, "
                             "?, ?, ?, ' ', ?, NULL "
                             "FROM person_bc_target INNER JOIN person ON person.person_id = person_bc_target.person_id "
                             "INNER JOIN village ON village.village_id = person.village_id "
                             "WHERE village.village_moo LIKE ? ORDER BY person_bc_target.person_id"),
              {ui->dateKey->isoText(), sql::nullIfEmpty(Exam_), sql::nullIfEmpty(Cor_), sql::nullIfEmpty(Res_),
               ui->cxLookupComboBox1->currentKey()});
    tx.commit();
    cxButton1Click();
    // Date and village are emptied once the import is committed, so another press of cxButton2
    // stops at its check instead of adding the same results again.
    ui->dateKey->clearDate();
    ui->cxLookupComboBox1->clearChoice();
}

// Both ends of the period are required, and both days are included in the delete. Rows are matched
// by examination date alone, whatever the village or person.
void TBreast_projectFrm::cxButton4Click() {
    if (ui->DateEdit1->isEmpty() || ui->DateEdit2->isEmpty()) {
        showMessage(QStringLiteral("กรุณาเลือกช่วงที่จะคัดกรอง!"), this);
        return;
    }
    sql::exec(conn::healthCentre,
              QStringLiteral("DELETE FROM person_bc_self_examination WHERE examination_date BETWEEN ? AND ?"),
              {ui->DateEdit1->isoText(), ui->DateEdit2->isoText()});
    cxButton1Click();
    showMessage(QStringLiteral("Delete DATA Complete!"), this);
}

void TBreast_projectFrm::SpeedButton1Click() {
    QString chosen = chooseSaveFile(this, QStringLiteral("popdata_exam"));
    // A cancelled dialog leaves the earlier path in place. Otherwise "popdata_exam" becomes
    // "popdata_exam.txt", while a name ending in ".TXT" is kept as typed.
    if (chosen.isEmpty()) return;
    if (!chosen.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) chosen += QStringLiteral(".txt");
    ui->cxTextEdit2->setText(QDir::toNativeSeparators(chosen));
}

// Clears the old rows and the flag before anything can return or throw, and raises the flag last,
// so it is set only when both queries have succeeded. The flag, not the row count, tells
// readiness: a period without results still gives a file with the header line alone.
void TBreast_projectFrm::cxButton8Click() {
    exportRows_.clear();
    exportPrepared_ = false;
    if (ui->cxDateEdit1->isEmpty() || ui->cxDateEdit2->isEmpty()) return;
    const QString& c = conn::healthCentre;
    const auto code = sql::first(c, QStringLiteral("SELECT sys_value FROM sys_var WHERE sys_name = 'surveil_hserv'"));
    hospCode_ = code ? code->text(QStringLiteral("sys_value")) : QString();
    exportRows_ = sql::select(c, exportSql, {ui->cxDateEdit1->isoText(), ui->cxDateEdit2->isoText()});
    exportPrepared_ = true;
}

// Needs a prepared period and a path, then builds the entire text in memory before opening the
// file, so a failing query leaves the disk untouched.
void TBreast_projectFrm::cxButton5Click() {
    if (!exportPrepared_) {
        showMessage(QStringLiteral("กรุณาเลือกช่วงที่จะส่งออกข้อมูล!"), this);
        return;
    }
    const QString prompt = QStringLiteral("เลือกที่ Save File ตั้งชื่อ popdata_exam");
    const QString path = ui->cxTextEdit2->text().trimmed();
    // The box can hold the prompt instead of a path; this keeps the prompt from being used as a
    // file name.
    if (path.isEmpty() || path == prompt) {
        showMessage(QStringLiteral("กรุณา") + prompt + u'!', this);
        return;
    }
    // Results recorded since the dates were chosen belong in the file too.
    cxButton8Click();

    QString text = exportHeader + QStringLiteral("\r\n");
    for (const Row& r : exportRows_) {
        // The order follows exportHeader. hospCode_ is the same for each record and is copied
        // first, because replace changes a string in place.
        const QStringList fields = {
            exportField(r, QStringLiteral("pid")),          exportDate(r, QStringLiteral("CHECKDATE")),
            exportField(r, QStringLiteral("examfrequent")), exportField(r, QStringLiteral("examtest")),
            exportField(r, QStringLiteral("examresult")),   exportField(r, QStringLiteral("examresultnote")),
            QString(hospCode_).replace(u'|', u' ')};
        text += fields.join(u'|') + QStringLiteral("\r\n");
    }
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write keeps
    // an earlier file whole. The conditions run left to right and stop at the first that fails.
    // The text goes out in Windows code page 874.
    QSaveFile file(QDir::fromNativeSeparators(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(toWindows874(text)) < 0 || !file.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());

    // Reached only after a successful commit, since the failure branch throws.
    openFile(path);
    showMessage(QStringLiteral("Export File Popdata_exam Complete!!"), this);
}

} // namespace pexa
