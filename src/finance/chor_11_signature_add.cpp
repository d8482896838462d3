/*
 * Keeps the list of signers, using a RecordEditor for the grid, fields and buttons. Showing the
 * form fills the title choices and then loads the rows. The editor writes changes to the database
 * itself and asks for the list again when a row being edited turns out to be gone. There is no
 * search here, so each load reads the whole table.
 */
#include "finance/chor_11_signature_add.h"

#include "finance/record_editor.h"
#include "ui/guard.h"
#include "ui/rows_model.h"
#include "ui_chor_11_signature_add.h"

namespace pexa {

namespace {
const QString table = QStringLiteral("chor_11_person_signature_tovo");
const QString key = QStringLiteral("chor_11_person_signature_id");
} // namespace

// The grid gets its model before the editor is made, because the editor follows the current row
// through the grid's selection model.
TChor_11_signature_addFrm::TChor_11_signature_addFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TChor_11_signature_addFrm>()),
      rows_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                           {QStringLiteral("คำนำหน้า"), QStringLiteral("pname")},
                           {QStringLiteral("ชื่อ"), QStringLiteral("fname")},
                           {QStringLiteral("สกุล"), QStringLiteral("lname")},
                           {QStringLiteral("ตำแหน่ง"), QStringLiteral("position")},
                           {QStringLiteral("ตำแหน่งเซ็นต์ชื่อ"), QStringLiteral("signature_position")}},
                          this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TChor_11_signature_addFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    showRowsIn(ui->cxGrid1, rows_);
    ui->cxGrid1->setColumnWidth(0, 70);
    editor_ = new RecordEditor(table, key,
                               {key, QStringLiteral("pname"), QStringLiteral("fname"), QStringLiteral("lname"),
                                QStringLiteral("position"), QStringLiteral("signature_position")},
                               {{QStringLiteral("pname"), ui->pnameBox},
                                {QStringLiteral("fname"), ui->fnameEdit},
                                {QStringLiteral("lname"), ui->lnameEdit},
                                {QStringLiteral("position"), ui->positionEdit},
                                {QStringLiteral("signature_position"), ui->signaturePositionBox}},
                               ui->cxGrid1, rows_,
                               {ui->newButton, ui->saveButton, ui->editButton, ui->deleteButton, ui->cancelButton},
                               this);
    connect(editor_, &RecordEditor::reloadWanted, this, guarded(this, &TChor_11_signature_addFrm::loadSigners));
    enterMovesOn({ui->fnameEdit, ui->lnameEdit, ui->positionEdit});
    initScreen(winColor(16769702), 245);
    editor_->styleButtons();
}

TChor_11_signature_addFrm::~TChor_11_signature_addFrm() = default;

// Titles come first, as loading the rows puts the first signer's title into that box straight
// away.
void TChor_11_signature_addFrm::formShow() {
    ui->pnameBox->fill(sql::select(conn::healthCentre, QStringLiteral("SELECT * FROM pname ORDER BY name")),
                       QStringLiteral("name"));
    loadSigners();
}

// Table and column names cannot be bound as parameters, so they are put into the text from the
// constants above. Ordering by the key keeps the rows in the same order at each load.
void TChor_11_signature_addFrm::loadSigners() {
    editor_->open(sql::select(conn::healthCentre, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, key)));
}

} // namespace pexa
