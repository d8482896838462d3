/*
 * Drives a pick-list of codes: each change of the search box becomes a LIKE query run by a
 * BackgroundSearch, whose rows come back by signal into the grid's model. A Variant supplies the
 * texts, columns, SQL and result field, so the two concrete screens add only their own variant and
 * the member that receives the code. Nothing is searched until the box's text changes. A
 * double-click stores the row's code through setChosenCode() and then closes the list.
 */
#include "search/code_search.h"

#include "data/sql.h"
#include "search/background_search.h"
#include "ui/guard.h"
#include "ui/rows_model.h"
#include "ui_code_search.h"

namespace pexa {

namespace {
CodeSearchScreen::Variant icd10Variant() {
    return {QStringLiteral("TIcd10_SearchFrm"),
            QStringLiteral("  Pexa  ค้นหารหัส Diagnosis ICD10"),
            QStringLiteral("ค้นหา ICD10 / Diagnosis"),
            {{QStringLiteral("Code"), QStringLiteral("code")}, {QStringLiteral("Diagnosis"), QStringLiteral("name")}},
            // Codes are found by either part: "J00 Acute nasopharyngitis" matches "J00" and "nasoph".
            QStringLiteral("SELECT code, name, CONCAT(code, ' ', name) AS code_name "
                           "FROM icd10_sss WHERE CONCAT(code, ' ', name) LIKE ? LIMIT 30"),
            QStringLiteral("code"),
            8454016};
}

CodeSearchScreen::Variant ppSpecialVariant() {
    return {QStringLiteral("TPPspecial_SearchFrm"),
            QStringLiteral("  Pexa  ค้นหารหัส PP Special"),
            QStringLiteral("ค้นหา PP special name / ID"),
            {{QStringLiteral("CODE"), QStringLiteral("pp_special_code")},
             {QStringLiteral("PP special name"), QStringLiteral("pp_special_type_name")}},
            QStringLiteral("SELECT pp_special_type_id, pp_special_type_name, hos_guid, pp_special_code "
                           "FROM pp_special_type WHERE pp_special_type_name LIKE ? LIMIT 30"),
            QStringLiteral("pp_special_code"),
            8454016};
}

// Keeps the variant's order, so the first pair becomes grid column 0, the one the constructor sets
// to width 110.
QList<GridColumn> gridColumns(const CodeSearchScreen::Variant& v) {
    QList<GridColumn> columns;
    for (const auto& [caption, field] : v.columns)
        columns.append({caption, field});
    return columns;
}
} // namespace

CodeSearchScreen::CodeSearchScreen(const Variant& variant, QWidget* parent)
    : Screen(parent), variant_(variant), ui(std::make_unique<Ui::CodeSearchFrm>()),
      rows(new RowsModel(gridColumns(variant), this)), searcher_(new BackgroundSearch(conn::healthCentre, this)) {
    ui->setupUi(this);
    setObjectName(variant_.className);
    setWindowTitle(variant_.title);
    ui->Heading->setText(variant_.title);
    ui->SearchLabel->setText(variant_.searchLabel);
    showRowsIn(ui->cxGrid1, rows);
    ui->cxGrid1->setColumnWidth(0, 110);
    connect(ui->cxTextEdit12, &QLineEdit::textChanged, this, guarded(this, &CodeSearchScreen::searchChanged));
    connect(ui->cxGrid1, &QTableView::doubleClicked, this, guarded(this, &CodeSearchScreen::rowDoubleClicked));
    connect(searcher_, &BackgroundSearch::rowsArrived, this, guarded(this, &CodeSearchScreen::rowsArrived));
    connect(searcher_, &BackgroundSearch::runningChanged, ui->searchBusy, &QWidget::setVisible);
    connect(searcher_, &BackgroundSearch::failed, this,
            [](const QString& message, const QString& code) { showErrorBox(errorBoxText(DbError(message, code))); });
    // The close image closes the list, leaving the code empty.
    initScreen(winColor(variant_.colour), 245);
}

// Defined here because unique_ptr needs the complete Ui::CodeSearchFrm to delete it, and the
// header only declares that type.
CodeSearchScreen::~CodeSearchScreen() = default;

void CodeSearchScreen::searchChanged(const QString& text) {
    // A character the database cannot hold (an emoji) matches no code.
    if (!sql::fitsThaiCharset(text)) {
        // Cancelling matters as much as clearing: rows of the search still running would otherwise
        // refill the emptied list.
        searcher_->cancel();
        rows->clear();
        return;
    }
    // Spaces at the ends are dropped, so "J00 " on the way to "J00 Acute" searches for "J00".
    searcher_->start(variant_.sql, {sql::anywhere(text.trimmed())});
}

bool CodeSearchScreen::isSearching() const {
    return searcher_->isRunning();
}

void CodeSearchScreen::rowsArrived(const RowSet& part, bool first) {
    // The first part replaces the list even when it is empty, so a search without matches leaves
    // no old rows behind.
    if (first)
        rows->setRows(part);
    else
        rows->appendRows(part);
}

void CodeSearchScreen::rowDoubleClicked(const QModelIndex& index) {
    if (!index.isValid()) return;
    // The code is looked up by result column, not grid position, so codeField must name a column
    // that the variant's SELECT returns.
    const QString code = rows->row(index.row()).text(variant_.codeField);
    // Stored before accept(), since the caller reads the code once exec() returns.
    setChosenCode(code);
    // A row without a code is no choice: the list stays open.
    if (!code.isEmpty()) accept();
}

// The variant is a temporary; the base keeps its own copy in variant_ for later searches.
TIcd10_SearchFrm::TIcd10_SearchFrm(QWidget* parent) : CodeSearchScreen(icd10Variant(), parent) {}

TPPspecial_SearchFrm::TPPspecial_SearchFrm(QWidget* parent) : CodeSearchScreen(ppSpecialVariant(), parent) {}

} // namespace pexa
