/*
 * Lists, adds and deletes the items of one drug-set table in the health-centre database. The set
 * chosen in cxComboBox1 goes through chosenTable(), which gives the statements on a set their
 * table name. Choosing a set reloads the grid, while a new item or quantity recomputes the sum
 * box. The add button checks the inputs, looks the item up again and inserts it; a click on a grid
 * row stores the drug_id that the delete button uses. Changes are written at once, so closing the
 * screen has nothing to save.
 */
#include "visit/add_drug_in_add_visit.h"
#include "ui/guard.h"

#include "ui/message.h"
#include "ui/rows_model.h"
#include "data/helper_tables.h"
#include "ui/lookup_box.h"
#include "ui_add_drug_in_add_visit.h"

#include <QSignalBlocker>

namespace pexa {


// The field names given to the grid columns must match the column names and aliases selected in
// refreshTable(). The model has this screen as its parent, which deletes it.
TAdd_drug_inAdd_visitFrm::TAdd_drug_inAdd_visitFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TAdd_drug_inAdd_visitFrm>()),
      rows(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                          {QStringLiteral("ชื่อยา"), QStringLiteral("drug_name_")},
                          {QStringLiteral("วิธีใช้"), QStringLiteral("code")},
                          {QStringLiteral("จำนวน"), QStringLiteral("qty")}},
                         this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TAdd_drug_inAdd_visitFrm"));
    // Done before the signals are connected, so no handler runs while the screen is being built.
    ui->cxComboBox1->setCurrentIndex(-1);
    showRowsIn(ui->cxGrid1, rows);
    ui->cxGrid1->setColumnWidth(0, 80);
    ui->cxGrid1->setColumnWidth(1, 480);
    ui->cxGrid1->setColumnWidth(2, 180);

    connect(ui->cxComboBox1, &QComboBox::currentTextChanged, this, guarded(this, &TAdd_drug_inAdd_visitFrm::cxComboBox1PropertiesChange));
    connect(ui->cxLookupComboBox1, &QComboBox::currentTextChanged, this, guarded(this, &TAdd_drug_inAdd_visitFrm::sumCost));
    connect(ui->cxSpinEdit1, &QSpinBox::valueChanged, this, guarded(this, &TAdd_drug_inAdd_visitFrm::sumCost));
    connect(ui->cxButton6, &QPushButton::clicked, this, guarded(this, &TAdd_drug_inAdd_visitFrm::cxButton6Click));
    connect(ui->cxButton3, &QPushButton::clicked, this, guarded(this, &TAdd_drug_inAdd_visitFrm::cxButton3Click));
    connect(ui->cxGrid1, &QTableView::clicked, this, guarded(this, &TAdd_drug_inAdd_visitFrm::cxGrid1CellClick));
    initScreen(winColor(16247531), 245);
}

TAdd_drug_inAdd_visitFrm::~TAdd_drug_inAdd_visitFrm() = default;

void TAdd_drug_inAdd_visitFrm::formShow() {
    const int commonCold = ui->cxComboBox1->findText(helper_table::drugCommonCold);
    // setCurrentIndex() sends no signal when the index stays the same, so on a second show at the
    // common-cold set the handler has to be called directly. Without that the grid would keep its
    // old rows and drug_id_ its old value.
    if (ui->cxComboBox1->currentIndex() == commonCold)
        cxComboBox1PropertiesChange();
    else
        ui->cxComboBox1->setCurrentIndex(commonCold); // its change handler loads the grid
    loadLists();
}

std::optional<QString> TAdd_drug_inAdd_visitFrm::chosenTable() const {
    const QString name = ui->cxComboBox1->currentText();
    // A table name cannot be bound as a parameter, so it is checked against the known set tables
    // and quoted before it becomes part of a statement.
    if (!helper_table::isDrugSetTable(name)) return std::nullopt;
    return sql::quoteIdentifier(name);
}

void TAdd_drug_inAdd_visitFrm::cxComboBox1PropertiesChange() {
    // Drug ids are numbered per table, so an id clicked in one set may name another row in the next.
    drug_id_.clear();
    refreshTable();
}

void TAdd_drug_inAdd_visitFrm::refreshTable() {
    const auto table = chosenTable();
    if (!table) {
        rows->clear();
        return;
    }
    // These columns fill %2 in both halves of the UNION, which must select the same number of
    // columns. UNION also drops equal rows; having drug_id among the columns keeps two entries of
    // the same item with the same quantity apart.
    const QString columns = QStringLiteral("t.drug_id, t.icode, t.qty, t.drugusage, t.unitprice, t.income, "
                                           "t.sum_price, t.cost, ");
    // Rows whose item left both catalogues are not listed, but they stay in the set.
    rows->setRows(sql::select(
        conn::healthCentre,
        QStringLiteral("SELECT %2 CONCAT(d.name, ' ', d.strength) AS drug_name_, u.code FROM %1 t "
                       "JOIN drugitems d ON d.icode = t.icode LEFT JOIN drugusage u ON u.drugusage = t.drugusage "
                       "UNION "
                       "SELECT %2 n.name AS drug_name_, u.code FROM %1 t "
                       "JOIN nondrugitems n ON n.icode = t.icode LEFT JOIN drugusage u ON u.drugusage = t.drugusage "
                       "ORDER BY drug_id")
            .arg(*table, columns)));
}

void TAdd_drug_inAdd_visitFrm::loadLists() {
    // Only items with istatus 'Y' are offered, drugs and non-drugs in one list. The box shows the
    // name and hands back the icode.
    ui->cxLookupComboBox1->fill(sql::select(conn::healthCentre,
                           QStringLiteral("SELECT CONCAT(name, ' ', strength) AS drug_name_, icode FROM drugitems "
                                          "WHERE istatus = 'Y' "
                                          "UNION SELECT name AS drug_name_, icode FROM nondrugitems WHERE istatus = 'Y'")),
               QStringLiteral("drug_name_"), QStringLiteral("icode"));
    // The user picks by the short code, but the key stored in the set is drugusage.
    ui->cxLookupComboBox2->fill(sql::select(conn::healthCentre, QStringLiteral("SELECT drugusage, code FROM drugusage")),
                                QStringLiteral("code"), QStringLiteral("drugusage"));
}

// Looks in both catalogues, so the icode is bound twice, once for each half of the UNION. The
// non-drug price is renamed to unitprice, which lets callers read the same field whichever
// catalogue the item came from. Unlike the list, this query does not filter on istatus.
std::optional<Row> TAdd_drug_inAdd_visitFrm::lookUpItem(const QString& icode) const {
    return sql::first(conn::healthCentre,
                      QStringLiteral("SELECT CONCAT(name, ' ', strength) AS drug_name_, icode, unitprice, income, "
                                     "unitcost FROM drugitems WHERE icode = ? "
                                     "UNION SELECT name AS drug_name_, icode, price AS unitprice, income, unitcost "
                                     "FROM nondrugitems WHERE icode = ?"),
                      {icode, icode});
}

void TAdd_drug_inAdd_visitFrm::sumCost() {
    const QString item = ui->cxLookupComboBox1->currentKey();
    // With no item chosen the sum box keeps its text.
    if (item.isEmpty()) return;
    const auto found = lookUpItem(item);
    // An item found in neither catalogue counts as price 0.
    const double price = found ? found->value(QStringLiteral("unitprice")).toDouble() : 0.0;
    // Plain decimal text: 2 x 12.50 reads "25", and 3 x 0.1 reads "0.3", not its binary neighbour.
    ui->cxTextEdit3->setText(QString::number(price * ui->cxSpinEdit1->value(), 'g', 15));
}

void TAdd_drug_inAdd_visitFrm::refuse() {
    showMessage(QStringLiteral("กรุณาเลือกยา เลือกวิธีใช้ยา และจำนวนยาที่ใช้"), this);
}

void TAdd_drug_inAdd_visitFrm::cxButton6Click() {
    const auto table = chosenTable();
    if (!table) return;
    const QString item = ui->cxLookupComboBox1->currentKey();
    const QString usage = ui->cxLookupComboBox2->currentKey();
    const int qty = ui->cxSpinEdit1->value();
    // All three inputs are needed; a quantity of 0 counts as not filled in.
    if (item.isEmpty() || usage.isEmpty() || qty == 0) return refuse();

    const auto found = lookUpItem(item);
    const auto usageRow =
        sql::first(conn::healthCentre, QStringLiteral("SELECT * FROM drugusage WHERE drugusage = ?"), {usage});
    // The item or the usage was taken out of its list since the lists were loaded: nothing to add.
    if (!found || !usageRow) return refuse();

    // The sum box is read back below as sum_price, so it is brought up to date first: 2 at 12.50
    // puts "25" in the box and 25 in the row.
    sumCost();
    // A null unit cost is stored as 0.
    const QVariant unitcost = found->value(QStringLiteral("unitcost"));
    sql::exec(conn::healthCentre,
              QStringLiteral("INSERT INTO %1 (icode, qty, drugusage, unitprice, income, sum_price, cost, hos_guid) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, UPPER(CONCAT('{', UUID(), '}')))")
                  .arg(*table),
              {found->text(QStringLiteral("icode")), qty, usageRow->text(QStringLiteral("drugusage")),
               found->value(QStringLiteral("unitprice")).toDouble(), found->text(QStringLiteral("income")),
               ui->cxTextEdit3->text().toDouble(), unitcost.isNull() ? 0.0 : unitcost.toDouble()});

    refreshTable();
    // The inputs are emptied only after the insert, so a refused press leaves the user's choices
    // in place.
    ui->cxLookupComboBox1->setCurrentIndex(-1);
    ui->cxLookupComboBox2->setCurrentIndex(-1);
    ui->cxSpinEdit1->setValue(0);
}

void TAdd_drug_inAdd_visitFrm::cxButton3Click() {
    const auto table = chosenTable();
    // Nothing is deleted until a row of the current set has been clicked.
    if (!table || drug_id_.isEmpty()) return;
    sql::exec(conn::healthCentre, QStringLiteral("DELETE FROM %1 WHERE drug_id = ?").arg(*table), {drug_id_});
    // Forgetting the id means another press does nothing until a row is clicked again.
    drug_id_.clear();
    refreshTable();
}

void TAdd_drug_inAdd_visitFrm::cxGrid1CellClick(const QModelIndex& index) {
    // The id is kept rather than the row number, so it still names the same item after an added
    // one has reloaded the grid.
    if (index.isValid()) drug_id_ = rows->row(index.row()).text(QStringLiteral("drug_id"));
}

} // namespace pexa
