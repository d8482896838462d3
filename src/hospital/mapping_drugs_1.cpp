/*
 * Matches the health centre's own drugs and non-drug items with a central standard table and hands
 * the standard's prices to price_matching, which does the writing. Each of the two tabs works the
 * same way: a refresh method fills a list, a choose method remembers one row from each side, and
 * the match method asks, runs the import and reports the outcome. The state shared between these
 * steps is standard_, which picks the central tables and an optional cup filter, and the chosen
 * items, which a finished match clears. On the non-drug tab the checked kind decides which local
 * table is read, and it must be refreshed before the standard list because it sets the type that
 * list is filtered by. Two thin subclasses differ in the standard they use.
 */
#include "hospital/mapping_drugs_1.h"

#include "data/helper_tables.h"
#include "data/staging.h"
#include "hospital/price_history.h"
#include "ui/date_box.h"
#include "ui/guard.h"
#include "ui/import_progress.h"
#include "ui/message.h"
#include "ui/rows_model.h"
#include "ui_mapping_drugs_1.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

namespace pexa {

using price_matching::Kind;

namespace {

const QString chooseBothSides = QStringLiteral("กรุณาเลือกDrug ทั้ง 2 ฝั่ง ก่อนกด Mapping!");
const QString confirmImport = QStringLiteral("ยืนยัน นำเข้าข้อมูล");
const QString nothingChosen = QStringLiteral("...");
const QString updatedFlag = QStringLiteral("UPDATE");
// Used when a standard row that was clicked cannot be found again by its id in the central table.
const QString standardNoLonger =
    QStringLiteral("รายการนี้ไม่อยู่ในตารางมาตรฐานแล้ว กรุณาเลือกใหม่!"); // the row went while the list was shown

// The "UPDATE" column of a list shows its flag on lime.
class UpdateFlagModel : public RowsModel {
public:
    using RowsModel::RowsModel;
    // The flag is recognised by position: column 1 has to stay the UPDATE column in both lists
    // that use this model, or the colouring moves to other data.
    QVariant data(const QModelIndex& index, int role) const override {
        // The query returns either 'UPDATE' or an empty text, so a non-empty cell means that
        // last_update fell inside the date window. The inner call reads the cell's text through
        // the base class, so it does not come back into this override.
        if (role == Qt::BackgroundRole && index.column() == 1 && !RowsModel::data(index).toString().isEmpty())
            return QVariant::fromValue(winColor(65280));
        // Set for the whole column, flagged or not, so that the text does not take its colour from
        // the theme and stays readable on the lime cells.
        if (role == Qt::ForegroundRole && index.column() == 1) return QVariant::fromValue(QColor(Qt::black));
        return RowsModel::data(index, role);
    }
};

// Shared by the standard drug list and the second read of a clicked row, so both carry the same
// fields. matchDrug takes drugaccount, unit_cost, unit_price and did from that row; dropping one
// of them here would break the match and not just the display.
const QString drugColumns = QStringLiteral(
    "drugitems_vardola_id, status, name_drug, drugaccount, unit_cost, unit_price, generic_name, drug_type, did, "
    "drug_tradename, company_trade");
// The same arrangement for non-drug items: matchNonDrug needs unit_price, and the labels need the
// id and the name.
const QString nonDrugColumns =
    QStringLiteral("nondrugitems_dttm_vardola_id, nondrugitems_dttm_name, unit_price, nondrugitems_dttm_typename");

} // namespace

// Each column pairs a title with the field name it reads, so the names must equal the columns or
// aliases of the matching query, for example update_complete_ and drug_name_ in refreshDrugs. The
// models are children of the screen, which deletes them. The screen starts on the Vardola
// standard; a subclass that wants another calls setStandard.
PriceMatchingScreen::PriceMatchingScreen(const QString& className, QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TMapping_drugs_1Frm>()), standard_(price_matching::Standard::vardola()),
      drugs_(new UpdateFlagModel({{QStringLiteral("ลำดับ"), QString()},
                                  {QStringLiteral("UPDATE"), QStringLiteral("update_complete_")},
                                  {QStringLiteral("ชื่อยา"), QStringLiteral("drug_name_")},
                                  {QStringLiteral("บัญชี"), QStringLiteral("drugaccount")},
                                  {QStringLiteral("ทุน"), QStringLiteral("unitcost")},
                                  {QStringLiteral("ขาย"), QStringLiteral("unitprice")},
                                  {QStringLiteral("รหัสมาตรฐาน (DID) 24 หลัก"), QStringLiteral("did")}},
                                 this)),
      standardDrugs_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                                    {QStringLiteral("ชื่อยา"), QStringLiteral("name_drug")},
                                    {QStringLiteral("บัญชี"), QStringLiteral("drugaccount")},
                                    {QStringLiteral("ทุน"), QStringLiteral("unit_cost")},
                                    {QStringLiteral("ขาย"), QStringLiteral("unit_price")},
                                    {QStringLiteral("Generic name"), QStringLiteral("generic_name")},
                                    {QStringLiteral("ประเภทยา"), QStringLiteral("drug_type")},
                                    {QStringLiteral("รหัสมาตรฐาน (DID) 24 หลัก"), QStringLiteral("did")},
                                    {QStringLiteral("ชื่อการค้า"), QStringLiteral("drug_tradename")},
                                    {QStringLiteral("ชื่อบริษัทยา"), QStringLiteral("company_trade")}},
                                   this)),
      nonDrugs_(new UpdateFlagModel({{QStringLiteral("ลำดับ"), QString()},
                                     {QStringLiteral("UPDATE"), QStringLiteral("update_complete_")},
                                     {QStringLiteral("CODE"), QStringLiteral("icode")},
                                     {QStringLiteral("บริการ"), QStringLiteral("name")},
                                     {QStringLiteral("ค่าบริการ"), QStringLiteral("price")}},
                                    this)),
      standardNonDrugs_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                                       {QStringLiteral("CODE"), QStringLiteral("nondrugitems_dttm_vardola_id")},
                                       {QStringLiteral("บริการ"), QStringLiteral("nondrugitems_dttm_name")},
                                       {QStringLiteral("ค่าบริการ"), QStringLiteral("unit_price")}},
                                      this)) {
    ui->setupUi(this);
    setObjectName(className);
    // Hidden to begin with, as the starting standard has no cup to name; setStandard shows both
    // labels when there is one.
    ui->cupCaption->setVisible(false);
    ui->cupNameLabel->setVisible(false);
    // The colour is added to the end of the label's style sheet, so what the form already sets
    // there is kept.
    ui->cupCaption->setStyleSheet(ui->cupCaption->styleSheet() +
                                  QStringLiteral(" color: %1;").arg(winColor(33023).name()));
    ui->cupNameLabel->setStyleSheet(ui->cupNameLabel->styleSheet() +
                                    QStringLiteral(" color: %1;").arg(winColor(4227327).name()));
    ui->cxPageControl1->setCurrentIndex(0);
    initScreen(winColor(4144959), 245);

    // The models go in before the widths, since a Qt view has no columns to size until it has a
    // model. The widths follow the column order, and the last column of each list is given none.
    showRowsIn(ui->cxGrid1DBTableView1, drugs_);
    showRowsIn(ui->cxGridDBTableView1, standardDrugs_);
    showRowsIn(ui->cxGridDBTableView2, nonDrugs_);
    showRowsIn(ui->cxGridDBTableView3, standardNonDrugs_);
    setColumnWidths(ui->cxGrid1DBTableView1, {50, 76, 200, 56, 60, 60});
    setColumnWidths(ui->cxGridDBTableView1, {50, 220, 56, 60, 60, 160, 120, 220, 160});
    setColumnWidths(ui->cxGridDBTableView2, {50, 76, 80, 220});
    setColumnWidths(ui->cxGridDBTableView3, {50, 70, 420});

    // Drug tab.
    connect(ui->cxDateEdit1, &QDateEdit::dateChanged, this, guarded(this, &PriceMatchingScreen::refreshDrugs));
    connect(ui->cxDateEdit2, &QDateEdit::dateChanged, this, guarded(this, &PriceMatchingScreen::refreshDrugs));
    connect(ui->Edit1, &QLineEdit::textChanged, this, guarded(this, &PriceMatchingScreen::refreshDrugs));
    connect(ui->Edit2, &QLineEdit::textChanged, this, guarded(this, &PriceMatchingScreen::refreshStandardDrugs));
    // One loop wires both grids of the tab. The two choose methods must keep the same signature,
    // because the conditional expression needs a single member pointer type.
    for (QTableView* grid : {ui->cxGrid1DBTableView1, ui->cxGridDBTableView1}) {
        const auto choose = grid == ui->cxGrid1DBTableView1 ? &PriceMatchingScreen::chooseDrug
                                                            : &PriceMatchingScreen::chooseStandardDrug;
        // A click chooses a row; so does Enter on the current one.
        for (auto signal : {&QTableView::clicked, &QTableView::activated})
            connect(grid, signal, this, guarded([this, choose](const QModelIndex& index) {
                        // Where a click also activates the row, both signals arrive and the method
                        // runs twice for the same row, so choosing has to stay repeatable.
                        if (index.isValid()) (this->*choose)(index.row());
                    }));
    }
    connect(ui->cxButton3, &QPushButton::clicked, this, guarded(this, &PriceMatchingScreen::matchDrug));

    // Non-drug tab.
    const std::pair<QRadioButton*, Kind> kinds[] = {{ui->cxRadioButton1, Kind::ServiceCharge},
                                                    {ui->cxRadioButton2, Kind::ThaiMedicine},
                                                    {ui->cxRadioButton3, Kind::Dental},
                                                    {ui->cxRadioButton4, Kind::Procedure}};
    // The init capture kind = kind is needed because C++17 does not let a lambda capture a
    // structured binding directly. The signal is clicked, which setChecked does not emit, so
    // chooseKind can check the button without calling itself again.
    for (const auto& [radio, kind] : kinds)
        connect(radio, &QRadioButton::clicked, this, guarded([this, kind = kind] { chooseKind(kind); }));
    connect(ui->cxDateEdit3, &QDateEdit::dateChanged, this, guarded(this, &PriceMatchingScreen::refreshNonDrugs));
    connect(ui->cxDateEdit4, &QDateEdit::dateChanged, this, guarded(this, &PriceMatchingScreen::refreshNonDrugs));
    connect(ui->Edit3, &QLineEdit::textChanged, this, guarded(this, &PriceMatchingScreen::refreshNonDrugs));
    connect(ui->Edit4, &QLineEdit::textChanged, this, guarded(this, &PriceMatchingScreen::refreshStandardNonDrugs));
    for (QTableView* grid : {ui->cxGridDBTableView2, ui->cxGridDBTableView3}) {
        const auto choose = grid == ui->cxGridDBTableView2 ? &PriceMatchingScreen::chooseNonDrug
                                                           : &PriceMatchingScreen::chooseStandardNonDrug;
        for (auto signal : {&QTableView::clicked, &QTableView::activated})
            connect(grid, signal, this, guarded([this, choose](const QModelIndex& index) {
                        if (index.isValid()) (this->*choose)(index.row());
                    }));
    }
    connect(ui->cxButton11, &QPushButton::clicked, this, guarded(this, &PriceMatchingScreen::matchNonDrug));
    connect(ui->priceHistoryButton, &QPushButton::clicked, this, guarded(this, &PriceMatchingScreen::openHistory));
}

// Defined here, where the generated Ui class is complete, as the unique_ptr needs the full type to
// delete it.
PriceMatchingScreen::~PriceMatchingScreen() = default;

// Changes the source and the captions but neither reloads the lists nor clears the choices. It
// therefore belongs before the standard lists are filled; otherwise rows of the former standard
// stay on show until the next refresh.
void PriceMatchingScreen::setStandard(const price_matching::Standard& standard) {
    standard_ = standard;
    const bool byCup = standard.byCup();
    ui->cupCaption->setVisible(byCup);
    ui->cupNameLabel->setVisible(byCup);
    ui->cupNameLabel->setText(standard.cup);
    const QString outer = byCup ? QStringLiteral("ตารางมาตรฐาน จาก CUP (On Cloud server)")
                                : QStringLiteral("ตารางมาตรฐาน จาก CUP Vardola (On Cloud server)");
    const QString inner = byCup ? QStringLiteral("รหัสมาตรฐานจาก CUP") : QStringLiteral("รหัสมาตรฐานจาก รพ.Vardola");
    // Both tabs get the same titles, because one standard serves the drugs and the non-drug items.
    ui->cloudDrugGroup->setTitle(outer);
    ui->cloudNonDrugGroup->setTitle(outer);
    ui->cloudDrugListGroup->setTitle(inner);
    ui->cloudNonDrugListGroup->setTitle(inner);
}

void PriceMatchingScreen::formShow() {
    // Later shows keep the date windows, lists and choices as they were left. The flag is set
    // before the work, so a failure further down does not make the setup run again.
    if (shownOnce_) return;
    shownOnce_ = true;
    // The helper tables come before the lists are queried and before a match can be started.
    ensureHelperTable(helper_table::mappingDrugCupVardola);
    ensureHelperTable(helper_table::checkUpdateDrugs);
    ensureHelperTable(helper_table::priceChange);

    // The update windows run from yesterday to tomorrow; set quietly, the lists run once below.
    const QDate today = QDate::currentDate();
    // For example, on 10 May both tabs get a window from 9 May to 11 May, so a change made today
    // is flagged on either.
    const std::pair<DateBox*, int> windows[] = {
        {ui->cxDateEdit1, -1}, {ui->cxDateEdit2, 1}, {ui->cxDateEdit3, -1}, {ui->cxDateEdit4, 1}};
    for (const auto& [box, days] : windows) {
        // The date boxes were connected in the constructor, so without the blocker these four
        // settings could each start a list query. The blocker ends with each pass of the loop, and
        // later changes by the user do refresh.
        const QSignalBlocker quiet(box);
        box->setDate(today.addDays(days));
    }
    // Puts the placeholder into the labels. The non-drug lists are not filled here; that happens
    // when a kind is chosen.
    resetDrugChoices();
    resetNonDrugChoices();
    refreshDrugs();
    // The central database may be out of reach: that is reported, and the health centre's side works.
    runGuarded([this] { refreshStandardDrugs(); });
}

// ---- drug tab ----------------------------------------------------------------------------------

void PriceMatchingScreen::refreshDrugs() {
    // The name and the strength are joined in an inner query, because a WHERE clause cannot use an
    // alias made in its own SELECT. The parameters follow the question marks: window start, window
    // end, then the search text. A null date makes BETWEEN null, so IF gives the empty flag and
    // the drug is still listed.
    const QString text = ui->Edit1->text();
    // Text that fails the character set check is not sent to the database; the list is emptied as
    // for a search that finds nothing.
    if (!sql::fitsThaiCharset(text)) {
        drugs_->clear();
        return;
    }
    // A drug without a strength still shows its name (and is found by it).
    drugs_->setRows(sql::select(
        conn::healthCentre,
        QStringLiteral(
            "SELECT * FROM (SELECT icode, concat(ifnull(name, ''), ' ', ifnull(strength, '')) AS drug_name_, "
            "istatus, drugaccount, unitcost, unitprice, did, last_update, "
            "IF(last_update BETWEEN ? AND ?, 'UPDATE', '') AS update_complete_ FROM drugitems "
            "WHERE istatus = 'y') d WHERE drug_name_ LIKE ? ORDER BY drug_name_, icode"),
        {sql::nullIfEmpty(ui->cxDateEdit1->isoText()), sql::nullIfEmpty(ui->cxDateEdit2->isoText()),
         sql::anywhere(text)}));
}

// Lists the standard drugs with status 'y' whose name contains the search text, limited to the cup
// if the standard has one.
void PriceMatchingScreen::refreshStandardDrugs() {
    Params params;
    QString cupFilter;
    if (standard_.byCup()) {
        cupFilter = QStringLiteral(" AND cup_orvane = ?");
        params << standard_.cup;
    }
    // Must be added after the cup, since the cup condition stands before LIKE in the statement.
    // With a cup the parameters are cup and text, without one just the text. The table name cannot
    // be a bound parameter, so it is quoted into the statement instead.
    params << sql::anywhere(ui->Edit2->text());
    standardDrugs_->setRows(sql::select(conn::central,
                                        QStringLiteral("SELECT %1 FROM %2 WHERE status = 'y'%3 "
                                                       "AND ifnull(name_drug, '') LIKE ? "
                                                       "ORDER BY name_drug, drugitems_vardola_id")
                                            .arg(drugColumns, sql::quoteIdentifier(standard_.drugTable), cupFilter),
                                        params));
}

void PriceMatchingScreen::chooseDrug(int row) {
    // Guards against a row number that the current list no longer has; an earlier choice then
    // stays.
    if (row < 0 || row >= drugs_->rowCount()) return;
    const Row& r = drugs_->row(row);
    // The match needs nothing but the icode from this side; the name and the DID are just shown.
    chosenDrug_ = ChosenDrug{r.text(QStringLiteral("icode"))};
    ui->drugNameLabel->setText(r.text(QStringLiteral("drug_name_")));
    ui->drugIcodeLabel->setText(chosenDrug_->icode);
    ui->drugDidLabel->setText(r.text(QStringLiteral("did")));
}

// Reads the clicked row again from the central table, so that a match works from the record as it
// is now and not from the list as it was loaded.
void PriceMatchingScreen::chooseStandardDrug(int row) {
    if (row < 0 || row >= standardDrugs_->rowCount()) return;
    const Row& clicked = standardDrugs_->row(row);
    // The id comes first and the cup second, in the order of the question marks in the statement
    // below.
    Params params = {clicked.value(QStringLiteral("drugitems_vardola_id"))};
    QString cupFilter;
    if (standard_.byCup()) {
        cupFilter = QStringLiteral(" AND cup_orvane = ?");
        params << standard_.cup;
    }
    // Assigned before it is tested: when the row is gone, the earlier choice is dropped too, and
    // matchDrug will ask for both sides again.
    chosenStandardDrug_ = sql::first(
        conn::central,
        QStringLiteral("SELECT %1 FROM %2 WHERE drugitems_vardola_id = ? AND status = 'y'%3 ORDER BY name_drug")
            .arg(drugColumns, sql::quoteIdentifier(standard_.drugTable), cupFilter),
        params);
    if (!chosenStandardDrug_) {
        ui->cloudDrugNameLabel->setText(nothingChosen);
        ui->cloudDrugDidLabel->setText(nothingChosen);
        showMessage(standardNoLonger, this);
        // Reloads the list, so the row that is gone does not stay there to be clicked again.
        refreshStandardDrugs();
        return;
    }
    ui->cloudDrugNameLabel->setText(clicked.text(QStringLiteral("name_drug")));
    ui->cloudDrugDidLabel->setText(clicked.text(QStringLiteral("did")));
}

// Sends four values of the standard row to the chosen drug through price_matching. The choices are
// cleared after a finished or unchanged match and kept after a failed one, so the user can try
// again without choosing anew.
void PriceMatchingScreen::matchDrug() {
    if (!chosenDrug_ || !chosenStandardDrug_) {
        showMessage(chooseBothSides, this);
        return;
    }
    if (!askYesNo(confirmImport, this)) return;
    // A reference into the chosen row, so the choice must not be reset before the price has been
    // built from it.
    const Row& s = *chosenStandardDrug_;
    const price_matching::DrugPrice price{s.value(QStringLiteral("drugaccount")), s.value(QStringLiteral("unit_cost")),
                                          s.value(QStringLiteral("unit_price")), s.value(QStringLiteral("did"))};
    price_matching::Outcome outcome;
    {
        // The inner block closes the progress window before reportOutcome shows a message. Outcome
        // is declared outside so that it outlives the block.
        ImportProgressWindow progress(this);
        outcome = price_matching::matchDrug(chosenDrug_->icode, price, staging::path(staging::importFile),
                                            progress.callback());
    }
    if (!reportOutcome(outcome)) return;
    refreshDrugs();
    resetDrugChoices();
}

// Clears both sides and their labels together, so the labels do not name an item that is no longer
// chosen.
void PriceMatchingScreen::resetDrugChoices() {
    chosenDrug_.reset();
    chosenStandardDrug_.reset();
    for (QLabel* l :
         {ui->drugNameLabel, ui->drugIcodeLabel, ui->drugDidLabel, ui->cloudDrugNameLabel, ui->cloudDrugDidLabel})
        l->setText(nothingChosen);
}

// Returns whether the caller may refresh its list and clear the choices. A finished match gives
// true without a message, an unchanged one true with a message, and a failure false with a message
// in the alert colour.
bool PriceMatchingScreen::reportOutcome(const price_matching::Outcome& outcome) {
    if (outcome.done) return true;
    if (outcome.unchanged) {
        // Nothing was written; the choices are done with all the same.
        showMessage(outcome.problem, this);
        return true;
    }
    showMessage(outcome.problem, this, TMessageFrm::alertColour);
    return false;
}

// ---- non-drug tab ------------------------------------------------------------------------------

std::optional<Kind> PriceMatchingScreen::checkedKind() const {
    // No checked button gives nullopt, and the callers then do nothing.
    if (ui->cxRadioButton1->isChecked()) return Kind::ServiceCharge;
    if (ui->cxRadioButton2->isChecked()) return Kind::ThaiMedicine;
    if (ui->cxRadioButton3->isChecked()) return Kind::Dental;
    if (ui->cxRadioButton4->isChecked()) return Kind::Procedure;
    return std::nullopt;
}

void PriceMatchingScreen::chooseKind(Kind kind) {
    // The array is indexed by the value of Kind, so its order must follow the enum. For example,
    // value 2 checks cxRadioButton3, which checkedKind reads back as Dental.
    QRadioButton* radios[] = {ui->cxRadioButton1, ui->cxRadioButton2, ui->cxRadioButton3, ui->cxRadioButton4};
    radios[static_cast<int>(kind)]->setChecked(true);
    // This order matters: refreshNonDrugs sets non_drug_type_, and refreshStandardNonDrugs filters
    // by it. The other way round, the standard list would show the kind chosen before.
    refreshNonDrugs();
    refreshStandardNonDrugs();
}

// Lists the items of the checked kind from that kind's own table, with the columns renamed to
// icode, name and price so that one model fits the different tables.
void PriceMatchingScreen::refreshNonDrugs() {
    const auto kind = checkedKind();
    if (!kind) return;
    const price_matching::KindTable& k = price_matching::kindTable(*kind);
    const QString text = ui->Edit3->text();
    if (!sql::fitsThaiCharset(text)) {
        nonDrugs_->clear();
    } else {
        // An SQL expression and not a value. It serves as a selected column, as the join key and
        // as the search target, so the user's text is matched against this expression.
        const QString codeName = price_matching::codeNameSql(*kind);
        // The LEFT JOIN keeps items that have no row in the check table; their last_update is null
        // and the flag is empty. An item with several rows there would be listed once for each.
        // The extra filter brings its own AND, so with none the condition is just the LIKE. All
        // placeholders are filled in a single arg call, so a percent sign inside one value is not
        // taken for a placeholder.
        nonDrugs_->setRows(
            sql::select(conn::healthCentre,
                        QStringLiteral("SELECT IF(c.last_update BETWEEN ? AND ?, 'UPDATE', '') AS update_complete_, "
                                       "%1 AS code_name_, t.%2 AS icode, t.%3 AS name, t.%4 AS price FROM %5 t "
                                       "LEFT JOIN check_update_d_nd_dttm_tovo c ON c.code_name = %1 "
                                       "WHERE %6%1 LIKE ? ORDER BY t.%3, t.%2")
                            .arg(codeName, k.codeColumn, k.nameColumn, k.priceColumn, k.table,
                                 k.extraFilter.isEmpty() ? QString() : k.extraFilter + QStringLiteral(" AND ")),
                        {sql::nullIfEmpty(ui->cxDateEdit3->isoText()), sql::nullIfEmpty(ui->cxDateEdit4->isoText()),
                         sql::anywhere(text)}));
    }
    // Also set when the search text was refused, so the standard list follows the checked kind in
    // either case.
    non_drug_type_ = k.standardType;
}

void PriceMatchingScreen::refreshStandardNonDrugs() {
    // The parameters are type, cup if there is one, then text, matching the question marks: three
    // with a cup, two without.
    Params params = {non_drug_type_};
    QString cupFilter;
    if (standard_.byCup()) {
        cupFilter = QStringLiteral(" AND cup_orvane = ?");
        params << standard_.cup;
    }
    params << sql::anywhere(ui->Edit4->text());
    standardNonDrugs_->setRows(
        sql::select(conn::central,
                    QStringLiteral("SELECT %1 FROM %2 WHERE nondrugitems_dttm_typename = ?%3 "
                                   "AND ifnull(nondrugitems_dttm_name, '') LIKE ? "
                                   "ORDER BY nondrugitems_dttm_name, nondrugitems_dttm_vardola_id")
                        .arg(nonDrugColumns, sql::quoteIdentifier(standard_.nonDrugTable), cupFilter),
                    params));
}

void PriceMatchingScreen::chooseNonDrug(int row) {
    const auto kind = checkedKind();
    // The kind is needed as well as the row, since it tells which table and which code column the
    // row is read from.
    if (!kind || row < 0 || row >= nonDrugs_->rowCount()) return;
    const price_matching::KindTable& k = price_matching::kindTable(*kind);
    const QString codeName = price_matching::codeNameSql(*kind);
    // Read again by its code-name, as the item stands now.
    const auto item =
        sql::first(conn::healthCentre,
                   QStringLiteral("SELECT %1 AS code_name_, t.%2 AS icode FROM %3 t WHERE %4%1 = ?")
                       .arg(codeName, k.codeColumn, k.table,
                            k.extraFilter.isEmpty() ? QString() : k.extraFilter + QStringLiteral(" AND ")),
                   {nonDrugs_->row(row).value(QStringLiteral("code_name_"))});
    // When the item is gone, the earlier choice and its labels stay as they were.
    if (!item) return;
    // The kind goes with the choice: the match writes to the table the item was listed from.
    chosenNonDrug_ =
        ChosenNonDrug{*kind, item->value(QStringLiteral("icode")), item->text(QStringLiteral("code_name_"))};
    ui->nonDrugCodeNameLabel->setText(chosenNonDrug_->codeName);
    ui->nonDrugCodeLabel->setText(item->text(QStringLiteral("icode")));
}

// Reads the clicked item again by its id, within the cup if the standard has one, so the price
// used in the match is the present one.
void PriceMatchingScreen::chooseStandardNonDrug(int row) {
    if (row < 0 || row >= standardNonDrugs_->rowCount()) return;
    Params params = {standardNonDrugs_->row(row).value(QStringLiteral("nondrugitems_dttm_vardola_id"))};
    QString cupFilter;
    if (standard_.byCup()) {
        cupFilter = QStringLiteral(" AND cup_orvane = ?");
        params << standard_.cup;
    }
    // As on the drug tab, a failed read clears the earlier choice, so an old price cannot be
    // matched by mistake.
    chosenStandardNonDrug_ =
        sql::first(conn::central,
                   QStringLiteral("SELECT %1 FROM %2 WHERE nondrugitems_dttm_vardola_id = ?%3")
                       .arg(nonDrugColumns, sql::quoteIdentifier(standard_.nonDrugTable), cupFilter),
                   params);
    if (!chosenStandardNonDrug_) {
        ui->cloudNonDrugNameLabel->setText(nothingChosen);
        ui->cloudNonDrugIdLabel->setText(nothingChosen);
        showMessage(standardNoLonger, this);
        refreshStandardNonDrugs();
        return;
    }
    // The labels are filled from the row just read, so they show the record whose price will be
    // used.
    ui->cloudNonDrugNameLabel->setText(chosenStandardNonDrug_->text(QStringLiteral("nondrugitems_dttm_name")));
    ui->cloudNonDrugIdLabel->setText(chosenStandardNonDrug_->text(QStringLiteral("nondrugitems_dttm_vardola_id")));
}

// Works like matchDrug, except that just the unit price is taken from the standard. The target is
// the kind stored with the choice, so changing the radio button after choosing does not redirect
// the write.
void PriceMatchingScreen::matchNonDrug() {
    if (!chosenNonDrug_ || !chosenStandardNonDrug_) {
        showMessage(chooseBothSides, this);
        return;
    }
    if (!askYesNo(confirmImport, this)) return;
    price_matching::Outcome outcome;
    {
        // The block again ends the progress window before the outcome is reported. The staging
        // file is the same one that the drug match uses.
        ImportProgressWindow progress(this);
        outcome = price_matching::matchNonDrug(chosenNonDrug_->kind, chosenNonDrug_->code, chosenNonDrug_->codeName,
                                               chosenStandardNonDrug_->value(QStringLiteral("unit_price")),
                                               staging::path(staging::importFile), progress.callback());
    }
    if (!reportOutcome(outcome)) return;
    // Fetches the list for the kind checked now, which may differ from the kind that was matched.
    refreshNonDrugs();
    resetNonDrugChoices();
}

void PriceMatchingScreen::resetNonDrugChoices() {
    chosenNonDrug_.reset();
    chosenStandardNonDrug_.reset();
    for (QLabel* l :
         {ui->nonDrugCodeNameLabel, ui->nonDrugCodeLabel, ui->cloudNonDrugNameLabel, ui->cloudNonDrugIdLabel})
        l->setText(nothingChosen);
}

void PriceMatchingScreen::openHistory() {
    // exec returns when the history window is closed, so the refreshes below see whatever was done
    // in it.
    TPrice_historyFrm form(this);
    form.exec();
    // An undo may have changed prices shown here.
    refreshDrugs();
    // Does nothing when no kind is checked. The standard lists are not read again here.
    refreshNonDrugs();
}

// ---- the two variants --------------------------------------------------------------------------

TMapping_drugs_1Frm::TMapping_drugs_1Frm(QWidget* parent)
    : PriceMatchingScreen(QStringLiteral("TMapping_drugs_1Frm"), parent) {}

TMapping_drugsCUP_orvaneFrm::TMapping_drugsCUP_orvaneFrm(QWidget* parent)
    : PriceMatchingScreen(QStringLiteral("TMapping_drugsCUP_orvaneFrm"), parent) {
    // A provisional setting: cup_orvane_ is read when the form is shown, not while it is being
    // built.
    setStandard(price_matching::Standard::ofCup(QString()));
}

void TMapping_drugsCUP_orvaneFrm::formShow() {
    // Has to come before the base method, whose first run queries the standard drugs with this
    // standard. The cup must therefore be in cup_orvane_ before the form is first shown.
    setStandard(price_matching::Standard::ofCup(cup_orvane_));
    PriceMatchingScreen::formShow();
}

} // namespace pexa
