/*
 * Typing in the search box queries the database and refills the row model behind the grid; a
 * double click reads the code from that model and accepts the dialog. The two handlers share only
 * the model, so the clicked row is looked up in the rows of the latest search.
 */
#include "screening/ppspecial_search.h"

#include "app/rows_model.h"
#include "data/sql.h"
#include "ui_ppspecial_search.h"

namespace pexa {

TPPspecial_SearchFrm::TPPspecial_SearchFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TPPspecial_SearchFrm>()),
      rows(new RowsModel({{QStringLiteral("CODE"), QStringLiteral("pp_special_code")},
                          {QStringLiteral("PP special name"), QStringLiteral("pp_special_type_name")}},
                         this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TPPspecial_SearchFrm"));
    ui->cxGrid1->setModel(rows);
    ui->cxGrid1->setColumnWidth(0, 110);
    connect(ui->cxTextEdit12, &QLineEdit::textChanged, this, &TPPspecial_SearchFrm::cxTextEdit12Change);
    connect(ui->cxGrid1, &QTableView::doubleClicked, this, &TPPspecial_SearchFrm::cxGrid1DblClick);
    // The close image closes the list like the ICD-10 search's, leaving the code empty.
    initScreen(winColor(8454016), 245);
}

TPPspecial_SearchFrm::~TPPspecial_SearchFrm() = default;

// Only the name is matched, so typing a code finds nothing unless the name contains it. Blank text
// matches any name, still cut at 30 rows.
void TPPspecial_SearchFrm::cxTextEdit12Change(const QString& text) {
    rows->setRows(
        sql::select(conn::healthCentre,
                    QStringLiteral("SELECT pp_special_type_id, pp_special_type_name, hos_guid, pp_special_code "
                                   "FROM pp_special_type WHERE pp_special_type_name LIKE ? LIMIT 30"),
                    {QStringLiteral("%") + text.trimmed() + QStringLiteral("%")}));
}

void TPPspecial_SearchFrm::cxGrid1DblClick(const QModelIndex& index) {
    if (!index.isValid()) return;
    PPspecial_code_ = rows->row(index.row()).text(QStringLiteral("pp_special_code"));
    // With an empty code the dialog stays open for another choice.
    if (!PPspecial_code_.isEmpty()) accept();
}

} // namespace pexa
