/*
 * Fills a list with lab items from the health centre's forms and writes the double-clicked one
 * into lab_item_matching_pexa for one hospital item. The caller sets lab_code_vardola_ and
 * lab_name_vardola_ before exec(). Showing the dialog loads the list, and each edit of the search
 * box runs the query again. The values written come from the row already loaded, not from a second
 * read.
 */
#include "hospital/matching_select_lab.h"

#include "data/sql.h"
#include "ui/guard.h"
#include "ui/rows_model.h"
#include "ui_matching_select_lab.h"

#include <QLineEdit>
#include <QTableView>

namespace pexa {

TMatching_Select_LabFrm::TMatching_Select_LabFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TMatching_Select_LabFrm>()),
      rows_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                           {QStringLiteral("ชื่อ LAB"), QStringLiteral("lab_items_name")},
                           {QStringLiteral("LAB Code"), QStringLiteral("lab_items_code")},
                           {QStringLiteral("ชื่อตัวรายงาน"), QStringLiteral("form_name")},
                           {QString(), QStringLiteral("hos_guid")}},
                          this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TMatching_Select_LabFrm"));
    initScreen(winColor(11053224), 240);
    showRowsIn(ui->cxGrid1, rows_);
    // The widths go with the four headed columns; the fifth, hos_guid, has no heading and gets
    // none.
    const int widths[] = {60, 300, 100, 260};
    for (int i = 0; i < 4; ++i)
        ui->cxGrid1->setColumnWidth(i, widths[i]);
    connect(ui->cxTextEdit1, &QLineEdit::textChanged, this, guarded(this, &TMatching_Select_LabFrm::refreshList));
    connect(ui->cxGrid1, &QTableView::doubleClicked, this, guarded(this, &TMatching_Select_LabFrm::rowDoubleClicked));
}

TMatching_Select_LabFrm::~TMatching_Select_LabFrm() = default;

void TMatching_Select_LabFrm::formShow() {
    ui->cxTextEdit1->setFocus();
    refreshList();
}

void TMatching_Select_LabFrm::refreshList() {
    // Set here and not in the constructor, because the caller assigns the name only after
    // constructing the chooser.
    ui->cxLabel2->setText(lab_name_vardola_);
    const QString text = ui->cxTextEdit1->text();
    // A character the health centre's database cannot hold (an emoji) names no lab item.
    if (!sql::fitsThaiCharset(text)) {
        // Emptied, so that no row of the previous search text stays open to a double-click.
        rows_->clear();
        return;
    }
    // An item on two forms gives two rows, told apart by form_name and hos_guid. component_caption
    // has no column in the grid but must stay in the SELECT: rowDoubleClicked stores it as the
    // item's name.
    rows_->setRows(
        sql::select(conn::healthCentre,
                    QStringLiteral("SELECT lab_form.form_name, lab_items.lab_items_name, lab_form.lab_items_code, "
                                   "lab_form.component_caption, lab_form.hos_guid FROM lab_form "
                                   "INNER JOIN lab_items ON lab_items.lab_items_code = lab_form.lab_items_code "
                                   "AND lab_form.component_caption = lab_items.lab_items_name "
                                   "WHERE lab_items.lab_items_name LIKE ? ORDER BY lab_items.lab_items_name"),
                    {sql::anywhere(text)}));
}

void TMatching_Select_LabFrm::rowDoubleClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    // The hospital code is held as text and bound as a number below: "1284" becomes 1284, and text
    // that is no number would become 0.
    const Row& row = rows_->row(index.row());
    // Every mapping row of this hospital item takes the choice.
    sql::exec(conn::healthCentre,
              QStringLiteral("UPDATE lab_item_matching_pexa SET lab_item_code = ?, lab_item_name = ?, "
                             "hos_guid_lab_form = ? WHERE lab_item_vardola_hos_code = ?"),
              {row.value(QStringLiteral("lab_items_code")), row.value(QStringLiteral("component_caption")),
               row.value(QStringLiteral("hos_guid")), lab_code_vardola_.toLongLong()});
    accept();
}

} // namespace pexa
