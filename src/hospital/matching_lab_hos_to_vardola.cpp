#include "hospital/matching_lab_hos_to_vardola.h"

#include "data/helper_tables.h"
#include "data/sql.h"
#include "hospital/matching_select_lab.h"
#include "ui/guard.h"
#include "ui/rows_model.h"
#include "ui_matching_lab_hos_to_vardola.h"

#include <QTableView>

namespace pexa {

namespace {
// The hospital lab items whose results can be imported, written once when the table is made.
const QString seedRows =
    QStringLiteral("SELECT 1284 AS code, 'Total cholesterol' AS name, 'cholesterol' AS screen UNION ALL "
                   "SELECT 1285, 'Triglycerides', 'tg' UNION ALL "
                   "SELECT 1286, 'HDL-C', 'hdl' UNION ALL "
                   "SELECT 1287, 'LDL-C', 'ldl' UNION ALL "
                   "SELECT 1301, 'BUN (serum)', 'bun' UNION ALL "
                   "SELECT 1303, 'Creatinine (serum)', 'creatinine' UNION ALL "
                   "SELECT 1313, 'HbA1C', 'hba1c' UNION ALL "
                   "SELECT 2249, 'eGFR', ''");
} // namespace

TMatching_Lab_hosTOvardolaFrm::TMatching_Lab_hosTOvardolaFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TMatching_Lab_hosTOvardolaFrm>()),
      rows_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                           {QStringLiteral("Code LAB"), QStringLiteral("lab_item_vardola_hos_code")},
                           {QStringLiteral("ชื่อ LAB"), QStringLiteral("lab_item_vardola_hos_name")},
                           {QStringLiteral("Code จับคู่"), QStringLiteral("lab_item_code")},
                           {QStringLiteral("ชื่อ LAB จับคู่"), QStringLiteral("lab_item_name")},
                           {QString(), QStringLiteral("hos_guid_lab_form")}},
                          this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TMatching_Lab_hosTOvardolaFrm"));
    initScreen(winColor(4144959), 240);
    showRowsIn(ui->cxGrid1, rows_);
    setColumnWidths(ui->cxGrid1, {60, 110, 300, 110, 300});
    connect(ui->cxGrid1, &QTableView::doubleClicked, this,
            guarded(this, &TMatching_Lab_hosTOvardolaFrm::rowDoubleClicked));
}

TMatching_Lab_hosTOvardolaFrm::~TMatching_Lab_hosTOvardolaFrm() = default;

void TMatching_Lab_hosTOvardolaFrm::giveLabFormsIdentity() {
    // uuid() is drawn once per row, so every form row gets an identity of its own.
    sql::exec(conn::healthCentre, QStringLiteral("UPDATE lab_form SET hos_guid = upper(concat('{', uuid(), '}')) "
                                                 "WHERE hos_guid IS NULL OR hos_guid = ''"));
}

bool TMatching_Lab_hosTOvardolaFrm::ensureMappingTable() {
    if (!ensureHelperTable(helper_table::labItemMatching)) return false;
    // Written into the table just made (in the database the check looked in). Two workstations that
    // both made it in the same moment write the items once: only into an empty table.
    const QString table = sql::quoteIdentifier(helperTableDatabase(defaultHelperDatabase)) + u'.' +
                          sql::quoteIdentifier(helper_table::labItemMatching);
    sql::exec(conn::healthCentre,
              QStringLiteral("INSERT INTO %1 (lab_item_vardola_hos_code, lab_item_vardola_hos_name, lab_opdscreen) "
                             "SELECT seed.code, seed.name, seed.screen FROM (%2) seed "
                             "WHERE NOT EXISTS (SELECT 1 FROM %1)")
                  .arg(table, seedRows));
    return true;
}

void TMatching_Lab_hosTOvardolaFrm::formShow() {
    refreshList();
}

void TMatching_Lab_hosTOvardolaFrm::refreshList() {
    rows_->setRows(
        sql::select(conn::healthCentre,
                    QStringLiteral("SELECT lab_item_vardola_hos_code, lab_item_vardola_hos_name, lab_item_code, "
                                   "lab_item_name, hos_guid_lab_form FROM lab_item_matching_pexa")));
}

void TMatching_Lab_hosTOvardolaFrm::rowDoubleClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    const Row& row = rows_->row(index.row());
    lab_code_vardola_ = row.text(QStringLiteral("lab_item_vardola_hos_code"));
    lab_name_vardola_ = row.text(QStringLiteral("lab_item_vardola_hos_name"));
    TMatching_Select_LabFrm chooser(this);
    chooser.lab_code_vardola_ = lab_code_vardola_;
    chooser.lab_name_vardola_ = lab_name_vardola_;
    chooser.exec();
    // The list shows the mapping as it now stands, chosen or not.
    refreshList();
}

} // namespace pexa
