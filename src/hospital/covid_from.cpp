#include "hospital/covid_from.h"

#include "data/sql.h"
#include "data/staging.h"
#include "ui/guard.h"
#include "ui/import_progress.h"
#include "ui/message.h"
#include "ui_covid_from.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace pexa {

namespace {
const QString notWholeNumber = QStringLiteral("รหัสสถานบริการต้องเป็นตัวเลขจำนวนเต็ม (เช่น 12345) ยังไม่ได้ส่งข้อมูลประชากร");
const QString uploadedText = QStringLiteral("ส่งข้อมูลประชากรเข้าฐานข้อมูลกลางเรียบร้อยแล้ว %1 คน");
const QString notUploaded = QStringLiteral("ไฟล์ข้อมูลประชากรไม่ใช่ไฟล์ที่เพิ่งบันทึกไว้ จึงยังไม่ได้ส่งข้อมูลประชากร");
const QString stoppedText = QStringLiteral("ส่งข้อมูลประชากรได้ %1 คน แล้วหยุดที่บรรทัดที่ %2 ของไฟล์ %3\n%4");

// Everyone of the health centre who has a patient, an address and a house-registration type row.
// The code is added to each row here: a bound value in the select list comes back from the driver as
// no rows at all.
const QString populationSql = QStringLiteral(
    "SELECT person.cid, person.pname, person.fname, person.lname, person.house_regist_type_id, person.sex, "
    "person.birthdate, person.age_y, person.age_m, person.age_d, patient.addrpart, patient.moopart, "
    "thaiaddress.full_name AS full_name_address "
    "FROM person "
    "INNER JOIN patient ON person.patient_hn = patient.hn "
    "INNER JOIN thaiaddress ON thaiaddress.tmbpart = patient.tmbpart AND thaiaddress.amppart = patient.amppart "
    "AND thaiaddress.chwpart = patient.chwpart "
    "INNER JOIN house_regist_type ON house_regist_type.house_regist_type_id = person.house_regist_type_id");

// Rows of one statement and of one commit: enough that the round trips to a distant central server
// do not count, few enough that the central table's rows are never locked for long.
constexpr int batchRows = 1000;
} // namespace

TCovid_fromFrm::TCovid_fromFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TCovid_fromFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TCovid_fromFrm"));
    initScreen(winColor(16769702), 245);
    enterMovesOn({ui->hospitalCodeBox});
    connect(ui->uploadButton, &QPushButton::clicked, this, guarded(this, &TCovid_fromFrm::upload));
}

TCovid_fromFrm::~TCovid_fromFrm() = default;

QString TCovid_fromFrm::populationFilePath() {
    return staging::path(staging::personCovidFile);
}

delimited::Layout TCovid_fromFrm::populationLayout() {
    using delimited::FieldType;
    delimited::Layout l;
    l.delimiter = u'|';
    l.firstDataLine = 2;
    // A name holding "|" or a backslash must not shift the fields after it.
    l.escaped = true;
    l.fields = {{QStringLiteral("cid")},
                {QStringLiteral("pname")},
                {QStringLiteral("fname")},
                {QStringLiteral("lname")},
                {QStringLiteral("house_regist_type_id"), FieldType::Integer},
                {QStringLiteral("sex")},
                {QStringLiteral("birthdate"), FieldType::Date, QStringLiteral("yyyy-MM-dd")},
                {QStringLiteral("age_y"), FieldType::Integer},
                {QStringLiteral("age_m"), FieldType::Integer},
                {QStringLiteral("age_d"), FieldType::Integer},
                {QStringLiteral("addrpart")},
                {QStringLiteral("moopart")},
                {QStringLiteral("full_name_address")},
                {QStringLiteral("hos_id"), FieldType::Integer}};
    return l;
}

int TCovid_fromFrm::writePopulationFile(int hosId, const QString& path, staging::Written* written) {
    const delimited::Layout layout = populationLayout();
    const QStringList columns = layout.columns();
    // Through the SQL helper's own reading: Qt's MySQL driver built for Windows reads dates of a prepared
    // statement as invalid, which would empty every birth date of the file.
    const RowSet found = sql::selectRows(conn::healthCentre, populationSql);
    constexpr int hosIdColumn = -2;
    QList<int> at;
    for (const QString& c : columns)
        at << (c == QLatin1String("hos_id") ? hosIdColumn : found.columnIndex(c));
    QList<QVariantList> rows;
    rows.reserve(found.size());
    for (int i = 0; i < found.size(); ++i) {
        QVariantList values;
        values.reserve(columns.size());
        for (const int c : at)
            values << (c == hosIdColumn ? QVariant(hosId) : c < 0 ? QVariant() : found.value(i, c));
        rows << values;
    }
    QString error;
    const auto done = staging::writeChecked(path, layout, rows, &error);
    if (!done) throw ImportError(error.toStdString());
    if (written) *written = *done;
    return int(rows.size());
}

ImportResult TCovid_fromFrm::loadPopulationFile(const QByteArray& bytes, const QString& path,
                                                const ImportProgress& progress) {
    ImportTarget target(QStringLiteral("covid_person_hosxp"), ImportMode::UpsertByUniqueKey, {QStringLiteral("cid")});
    target.batchRows = batchRows;
    target.commitEachBatch = true;
    return importDelimitedBytes(bytes, path, populationLayout(), target, progress, conn::central);
}

void TCovid_fromFrm::upload() {
    bool ok = false;
    const int hosId = ui->hospitalCodeBox->text().trimmed().toInt(&ok, 10);
    if (!ok) {
        showMessage(notWholeNumber, this);
        return;
    }
    const QString path = populationFilePath();
    // Another copy of the program on this workstation may be between writing and loading the file.
    QString problem;
    const auto fileLock = staging::lock(path, &problem);
    if (!fileLock) {
        showErrorBox(problem);
        return;
    }
    // The file holds the citizen IDs, names and addresses of the whole population: it is gone once the
    // upload ends, however it ends.
    const auto removeFile = qScopeGuard([&path] { QFile::remove(path); });
    staging::Written written;
    writePopulationFile(hosId, path, &written);
    // The population uploaded is the one read back and checked here, whatever is put in the file's
    // place afterwards.
    const auto bytes = staging::readBack(path, written, populationLayout(), &problem);
    if (!bytes) {
        showErrorBox(notUploaded + u'\n' + problem);
        return;
    }
    ImportResult result;
    {
        ImportProgressWindow progress(this);
        result = loadPopulationFile(*bytes, path, progress.callback());
    }
    if (!result.complete()) {
        showErrorBox(
            stoppedText.arg(result.stored).arg(result.badLine).arg(QDir::toNativeSeparators(path), result.problem));
        return;
    }
    showMessage(uploadedText.arg(result.stored), this);
}

} // namespace pexa
