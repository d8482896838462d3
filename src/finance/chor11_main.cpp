/*
 * Lists the claim rows and lets the user search, enter, change and delete them. The constructor
 * hands the grid, field editors and buttons to a RecordEditor, which does the row handling, while
 * this screen runs the queries and passes their rows to open(). Showing the form loads the title
 * choices and then the whole list; typing in either search field narrows it. Searching is held
 * back while a row is being entered or edited, because open() drops such a row.
 */
#include "finance/chor11_main.h"

#include "finance/chor_11_signature_add.h"
#include "finance/record_editor.h"
#include "ui/guard.h"
#include "ui/rows_model.h"
#include "ui_chor11_main.h"

namespace pexa {

namespace {
const QString table = QStringLiteral("chor_11_person_tovo");
const QString key = QStringLiteral("chor_11_person_id");
// The joined name is null when a part is, so such a row is listed but never found by a search.
const QString listSql = QStringLiteral("SELECT t.*, CONCAT(t.pname, t.fname, ' ', t.lname) AS name_ "
                                       "FROM chor_11_person_tovo t");
// Kept apart from listSql so that search() can put its WHERE clause between the two; the leading
// space separates it from the text before.
const QString order = QStringLiteral(" ORDER BY t.chor_11_person_id");
} // namespace

// Builds the widgets first, since the editor takes pointers to them, and gives the grid its model
// before the editor starts following the grid's selection.
TChor11_mainFrm::TChor11_mainFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TChor11_mainFrm>()),
      rows_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                           {QStringLiteral("เดือน"), QStringLiteral("month_bill")},
                           {QStringLiteral("ปี"), QStringLiteral("year_bill")},
                           {QStringLiteral("เงินที่เบิก"), QStringLiteral("money_bill")},
                           {QStringLiteral("คำนำหน้า"), QStringLiteral("pname")},
                           {QStringLiteral("ชื่อ"), QStringLiteral("fname")},
                           {QStringLiteral("สกุล"), QStringLiteral("lname")},
                           {QStringLiteral("ตำแหน่ง"), QStringLiteral("position")},
                           {QStringLiteral("เลขบัตรประชาชน"), QStringLiteral("cid")},
                           {QStringLiteral("ที่อยู่"), QStringLiteral("address")},
                           {QStringLiteral("ได้รับเงินจาก"), QStringLiteral("money_by")}},
                          this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TChor11_mainFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    // Clears the year before the signals below are connected, so this does not start a search.
    ui->cxComboBox1->setCurrentIndex(-1);
    ui->cxComboBox1->setEditText(QString());
    showRowsIn(ui->cxGrid1, rows_);
    ui->cxGrid1->setColumnWidth(0, 60);
    // The editor keeps just the columns named here from a query's rows; the computed name_ is not
    // among them and is dropped.
    editor_ = new RecordEditor(table, key,
                               {key, QStringLiteral("month_bill"), QStringLiteral("year_bill"),
                                QStringLiteral("money_bill"), QStringLiteral("pname"), QStringLiteral("fname"),
                                QStringLiteral("lname"), QStringLiteral("position"), QStringLiteral("cid"),
                                QStringLiteral("address"), QStringLiteral("money_by")},
                               {{QStringLiteral("pname"), ui->pnameBox},
                                {QStringLiteral("fname"), ui->fnameEdit},
                                {QStringLiteral("lname"), ui->lnameEdit},
                                {QStringLiteral("position"), ui->positionEdit},
                                {QStringLiteral("cid"), ui->cidEdit},
                                {QStringLiteral("address"), ui->addressEdit},
                                {QStringLiteral("money_bill"), ui->moneyBillEdit},
                                {QStringLiteral("month_bill"), ui->monthBillBox},
                                {QStringLiteral("year_bill"), ui->yearBillBox},
                                {QStringLiteral("money_by"), ui->moneyByEdit}},
                               ui->cxGrid1, rows_,
                               {ui->newButton, ui->saveButton, ui->editButton, ui->deleteButton, ui->cancelButton},
                               this);
    // Listing again would drop the row being entered: the search waits until it is saved or dropped.
    connect(editor_, &RecordEditor::stateChanged, this,
            [this] { ui->searchBar->setEnabled(!editor_->isEditing()); });
    connect(editor_, &RecordEditor::reloadWanted, this, guarded(this, &TChor11_mainFrm::reload));
    connect(ui->Edit2, &QLineEdit::textChanged, this, guarded(this, &TChor11_mainFrm::search));
    // The year may be typed, and cleared again for any year.
    connect(ui->cxComboBox1, &QComboBox::currentTextChanged, this, guarded(this, &TChor11_mainFrm::search));
    connect(ui->cxButton7, &QPushButton::clicked, this, guarded(this, &TChor11_mainFrm::search));
    connect(ui->cxButton6, &QPushButton::clicked, this, guarded(this, &TChor11_mainFrm::cxButton6Click));
    enterMovesOn({ui->fnameEdit, ui->lnameEdit, ui->positionEdit, ui->cidEdit});
    initScreen(winColor(16769702), 245);
    editor_->styleButtons();
}

// Defined here, where the Ui class is complete, because the unique_ptr needs the full type to
// delete it.
TChor11_mainFrm::~TChor11_mainFrm() = default;

// Fills the title list before opening the rows, because open() shows the first row's title in that
// box at once.
void TChor11_mainFrm::formShow() {
    ui->pnameBox->fill(sql::select(conn::healthCentre, QStringLiteral("SELECT * FROM pname ORDER BY name")),
                       QStringLiteral("name"));
    editor_->open(sql::select(conn::healthCentre, listSql + order));
}

// The editor has already left editing when it asks for this, so search() does not turn back at its
// guard. An empty search could not replace the full list: a row with a null year or name part
// fails LIKE.
void TChor11_mainFrm::reload() {
    // Without a search typed the list is the whole register, as when the screen opened.
    if (ui->Edit2->text().isEmpty() && ui->cxComboBox1->currentText().trimmed().isEmpty())
        editor_->open(sql::select(conn::healthCentre, listSql + order));
    else
        search();
}

void TChor11_mainFrm::search() {
    if (editor_->isEditing()) return;
    const QString name = ui->Edit2->text();
    const QString year = ui->cxComboBox1->currentText().trimmed();
    // A text the database cannot hold (an emoji) matches no name.
    if (!sql::fitsThaiCharset(name) || !sql::fitsThaiCharset(year)) return editor_->open({});
    // The values are bound in the order of the placeholders, name then year, and both must match.
    // A year text of 67 finds 2567 and also 2670, as it may stand anywhere in the column.
    editor_->open(sql::select(conn::healthCentre,
                              listSql + QStringLiteral(" WHERE CONCAT(t.pname, t.fname, ' ', t.lname) LIKE ? "
                                                       "AND t.year_bill LIKE ?") +
                                  order,
                              {sql::anywhere(name), sql::anywhere(year)}));
}

// The dialog lives on the stack until exec() returns. The claim list is not read again afterwards,
// as its query does not use the signers' table.
void TChor11_mainFrm::cxButton6Click() {
    TChor_11_signature_addFrm signers(this);
    signers.exec();
}

} // namespace pexa
