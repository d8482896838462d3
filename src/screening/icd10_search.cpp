/*
 * Every change of the search text queries the database and replaces the grid's rows with the
 * matches, 30 at the most. A double click takes the code from the same row model and closes the
 * dialog as accepted. The constructor runs no query itself.
 */
#include "screening/icd10_search.h"

#include "app/rows_model.h"
#include "data/sql.h"
#include "ui_icd10_search.h"

namespace pexa {

TIcd10_SearchFrm::TIcd10_SearchFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TIcd10_SearchFrm>()),
      rows(new RowsModel(
          {{QStringLiteral("Code"), QStringLiteral("code")}, {QStringLiteral("Diagnosis"), QStringLiteral("name")}},
          this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TIcd10_SearchFrm"));
    ui->cxGrid1->setModel(rows);
    // The width comes after setModel, because the view has no column 0 to size before that.
    ui->cxGrid1->setColumnWidth(0, 110);
    connect(ui->cxTextEdit12, &QLineEdit::textChanged, this, &TIcd10_SearchFrm::cxTextEdit12Change);
    connect(ui->cxGrid1, &QTableView::doubleClicked, this, &TIcd10_SearchFrm::cxGrid1DblClick);
    initScreen(winColor(8454016), 245);
}

TIcd10_SearchFrm::~TIcd10_SearchFrm() = default;

// Blank text becomes the pattern "%%", which puts no limit on the text, so up to 30 codes are
// listed.
void TIcd10_SearchFrm::cxTextEdit12Change(const QString& text) {
    // Codes are found by either part: "J00 Acute nasopharyngitis" matches "J00" and "nasoph".
    rows->setRows(sql::select(conn::healthCentre,
                              QStringLiteral("SELECT code, name, CONCAT(code, ' ', name) AS code_name "
                                             "FROM icd10_sss WHERE CONCAT(code, ' ', name) LIKE ? LIMIT 30"),
                              {QStringLiteral("%") + text.trimmed() + QStringLiteral("%")}));
}

void TIcd10_SearchFrm::cxGrid1DblClick(const QModelIndex& index) {
    if (!index.isValid()) return;
    icd10_code_ = rows->row(index.row()).text(QStringLiteral("code"));
    // A row without a code is no choice: the list stays open.
    if (!icd10_code_.isEmpty()) accept();
}

} // namespace pexa
