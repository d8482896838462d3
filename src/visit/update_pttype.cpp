/*
 * Offers one button that imports a delimited text file into a fixed table, and a label with the
 * number of rows in it. wizardSetup() holds the file layout and the destination in one place: the
 * constructor uses its field list to check the table, and openWizard() passes a newly built copy
 * to the wizard. The check must succeed before the rows are counted and the button is connected.
 * The label is filled at start and again after each wizard run.
 */
#include "visit/update_pttype.h"

#include "data/sql.h"
#include "ui/guard.h"
#include "ui_update_pttype.h"

namespace pexa {

namespace {
const QString table = QStringLiteral("pexa_update_pttype");
const QString rowsText = QStringLiteral("ตาราง pexa_update_pttype มีข้อมูล %1 แถว");
// The promise in this text holds only while wizardSetup() asks for ImportMode::Append, so change
// the two together.
const QString keptNote = QStringLiteral("ข้อมูลเดิมในตาราง pexa_update_pttype จะยังอยู่ทั้งหมด "
                                        "แถวจากไฟล์นี้จะถูกเพิ่มต่อท้าย (ไม่ลบข้อมูลเดิม)");
} // namespace

TUpdate_pttypeFrm::TUpdate_pttypeFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TUpdate_pttypeFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TUpdate_pttypeFrm"));
    initScreen(winColor(16769702), 245);
    // The destination is opened first: every column the import writes must be there.
    QStringList columns;
    // The range is reached through plain member access, which keeps the temporary setup alive for
    // the whole loop.
    for (const delimited::Field& f : wizardSetup().layout.fields)
        columns << sql::quoteIdentifier(f.column);
    // LIMIT 0 fetches no rows, yet the database still has to resolve the table and each listed
    // column.
    sql::run(conn::healthCentre, QStringLiteral("SELECT %1 FROM %2 LIMIT 0")
                                     .arg(columns.join(QStringLiteral(", ")), sql::quoteIdentifier(table)));
    showRowCount();
    connect(ui->importButton, &QPushButton::clicked, this, guarded(this, &TUpdate_pttypeFrm::openWizard));
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// forward-declares it.
TUpdate_pttypeFrm::~TUpdate_pttypeFrm() = default;

ImportWizardSetup TUpdate_pttypeFrm::wizardSetup() {
    using delimited::FieldType;
    ImportWizardSetup s;
    s.title = QStringLiteral("นำเข้าไฟล์สิทธิประชากร");
    s.kind = table;
    s.layout.delimiter = u'|';
    s.layout.qualifier = QChar();
    s.layout.firstDataLine = 2;
    s.layout.escaped = false;
    s.layout.encoding = delimited::Encoding::Detect;
    s.layout.dateFormat = QStringLiteral("yyyyMMdd");
    s.layout.decimalPoint = u'.';
    s.layout.thousandsSeparator = u',';
    s.layout.trueText = QStringLiteral("True");
    s.layout.falseText = QStringLiteral("False");
    // The order must match the file's, since a field's place in this list becomes its number
    // below.
    s.layout.fields = {{QStringLiteral("PERSON_ID")},
                       {QStringLiteral("TITLE")},
                       {QStringLiteral("FNAME")},
                       {QStringLiteral("LNAME")},
                       {QStringLiteral("SEX")},
                       {QStringLiteral("BIRTHDATE"), FieldType::Date},
                       {QStringLiteral("NATION")},
                       {QStringLiteral("PRIMARYPROVINCE")},
                       {QStringLiteral("STATUS")},
                       {QStringLiteral("MAININSCL")},
                       {QStringLiteral("SUBINSCL")},
                       {QStringLiteral("CARD_ID")},
                       {QStringLiteral("STARTDATE"), FieldType::Date},
                       {QStringLiteral("EXPDATE"), FieldType::Date},
                       {QStringLiteral("PURCHASEPROVINCE")},
                       {QStringLiteral("HMAIN")},
                       {QStringLiteral("HSUB")},
                       {QStringLiteral("HMAIN_OP")},
                       {QStringLiteral("MASTERCUP_ID")},
                       {QStringLiteral("PAID_MODEL")},
                       {QStringLiteral("NEW_TYPE_REGISTER")},
                       {QStringLiteral("NEW_PURCHASEPROVINCE")},
                       {QStringLiteral("NEW_HMAIN")},
                       {QStringLiteral("NEW_HSUB")},
                       {QStringLiteral("NEW_HMAIN_OP")},
                       {QStringLiteral("NEW_PAID_MODEL")},
                       {QStringLiteral("NEW_MAININSCL")},
                       {QStringLiteral("NEW_SUBINSCL")},
                       {QStringLiteral("NEW_STARTDATE"), FieldType::Date},
                       {QStringLiteral("NEW_EXPDATE"), FieldType::Date},
                       {QStringLiteral("NEW_STAFFNAME")},
                       {QStringLiteral("NEW_DATE_REGISTER"), FieldType::Date}};
    // Field numbers count from 1: PERSON_ID gets 1, BIRTHDATE 6 and NEW_DATE_REGISTER 32. An entry
    // inserted in the list shifts the numbers of those after it.
    for (int i = 0; i < s.layout.fields.size(); ++i)
        s.layout.fields[i].field = i + 1;
    s.target = ImportTarget(table, ImportMode::Append);
    s.connection = conn::healthCentre;
    s.note = keptNote;
    return s;
}

void TUpdate_pttypeFrm::openWizard() {
    ImportWizard wizard(wizardSetup(), this);
    wizard.exec();
    // The result of exec() is not used, so the count is read again after a cancelled run too.
    showRowCount();
}

void TUpdate_pttypeFrm::showRowCount() {
    // COUNT(*) gives one row even for an empty table, which then shows as 0.
    const QVariant n =
        sql::scalar(conn::healthCentre, QStringLiteral("SELECT COUNT(*) FROM %1").arg(sql::quoteIdentifier(table)));
    ui->rowsLabel->setText(rowsText.arg(n.toLongLong()));
}

} // namespace pexa
