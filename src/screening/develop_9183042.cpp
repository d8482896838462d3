/*
 * Finds the children due for a development check in a chosen month and records the check as a
 * visit. A month choice becomes a first and last day, which select the children whose key-age
 * window touches that span. Clicking a child loads the state that save needs: ids, last vital
 * signs and a visit number, and it also shows abnormal codes and follow-up visits. Separately, the
 * screen maintains the shared set of PP special codes in a database table, which every change
 * rewrites and reads again. A child must be clicked before save can store anything.
 */
#include "screening/develop_9183042.h"
#include "ui/guard.h"

#include "data/helper_tables.h"
#include "data/sql.h"
#include "data/visit.h"
#include "data/vn.h"
#include "screening/development_sql.h"
#include "screening/fiscal_year.h"
#include "screening/screening_visit_sql.h"
#include "ui/lookup_box.h"
#include "ui/message.h"
#include "ui/rows_model.h"
#include "ui_develop_9183042.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMessageBox>

namespace pexa {

namespace {
// The last four characters, the digits 2567, are cut off and showHeading adds the chosen year in
// their place. The text must therefore end in a four-digit year.
const QString heading =
    QStringLiteral("  ข้อมูลพัฒนาการเด็ก 9, 18, 30, 42, 60  เดือน ประจำปี 2567").chopped(4); // the year follows
const QString alreadyScreened = QStringLiteral("วันนี้ตรวจรักษาผู้ป่วยรายนี้ไปแล้ว");
const QString vnTaken = QStringLiteral("VN ซ้ำ กรุณา Click ที่ชื่อผู้ป่วยซ้ำอีกครั้ง");
const QString missingChoice = QStringLiteral("เลือก วันที่คัดกรอง ผู้ป่วย แผนก และรหัสสถานบริการให้เรียบร้อย");
const QString confirmSave = QStringLiteral("ยืนยัน บันทึกข้อมูล");
// Complaint and diagnosis are the same for every visit this screen stores, so the user is not
// asked for them.
const QString complaint = QStringLiteral("ตรวจพัฒนาการ");
const QString diagnosis = QStringLiteral("Z001");

const QString normalCodes = development::normalCodesSql();
// Used by both the children list and the follow-up query, so that the two agree on which persons
// count.
const QString personFilter = development::personFilterSql();

// The code set of each button, in the order the rows are written.
const QList<int> normalSet = {146, 154, 163, 172, 181, 200};

// The children whose key-age window shares a day with the chosen month (its first and last day are
// the two parameters), with the key age as ageKPI. The key ages lie far enough apart that a child is
// due at one of them at most in any month.
QString childrenSql() {
    using namespace development;
    // The inner query pairs each person with every key age and works out the window w1 to w2 for
    // each pair; the outer one keeps the windows that meet the chosen days. In the result aa is
    // the window as text, nn the screening found in it and abnormal a Y when a delay was found.
    // The eight fragments go in with one arg call, so percent signs inside a fragment are not
    // replaced again; that form takes at most nine texts.
    return QStringLiteral("SELECT k.cid, k.person_id, k.patient_hn, k.name, k.age_y, k.age_m, k.birthdate, k.ageKPI, "
                          "concat(k.w1, '  -  ', k.w2) AS aa, %1 AS nn, IF(%2, 'Y', '') AS abnormal "
                          "FROM (SELECT p.cid, p.person_id, p.patient_hn, %3 AS name, p.age_y, p.age_m, p.birthdate, "
                          " a.age AS ageKPI, %4 AS w1, %5 AS w2 FROM person p INNER JOIN (%6) a WHERE %7) k "
                          "WHERE %8 ORDER BY k.person_id")
        .arg(firstScreeningSql(QStringLiteral("k.patient_hn"), QStringLiteral("k.w1"), QStringLiteral("k.w2")),
             delayInWindowSql(QStringLiteral("k.patient_hn"), QStringLiteral("k.w1"), QStringLiteral("k.w2")),
             sql::personNameSql(QStringLiteral("p")),
             windowStartSql(QStringLiteral("p.birthdate"), QStringLiteral("a.age")),
             windowEndSql(QStringLiteral("p.birthdate"), QStringLiteral("a.age")), keyAgeRowsSql(), personFilter,
             windowOverlapsSql(QStringLiteral("k.w1"), QStringLiteral("k.w2"), QStringLiteral("CAST(? AS DATE)"),
                               QStringLiteral("CAST(? AS DATE)")));
}

// An unset date is bound as NULL and not as an empty text, which is not a date.
QVariant isoDayOrNull(const QDate& d) {
    return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
}
} // namespace

// Builds the five tables and connects the controls. The models belong to this screen as their
// parent. Queries wait until formShow or an action of the user, because the year and month boxes
// get their starting values before their signals are connected.
TDevelop9183042Frm::TDevelop9183042Frm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TDevelop9183042Frm>()),
      codeSet_(new RowsModel({{QStringLiteral("ID"), QStringLiteral("pp_special_type_id")},
                              {QStringLiteral("pp_special_type_name"), QStringLiteral("pp_special_type_name")}},
                             this)),
      searchResults_(
          new RowsModel({{QStringLiteral("pp_special_type_name"), QStringLiteral("pp_special_type_name")}}, this)),
      children_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                               {QStringLiteral("PID"), QStringLiteral("person_id")},
                               {QStringLiteral("ชื่อ สกุล"), QStringLiteral("name")},
                               {QStringLiteral("ageKPI"), QStringLiteral("ageKPI")},
                               {QStringLiteral("ตรวจภายในช่วง"), QStringLiteral("aa")},
                               {QStringLiteral("ตรวจเมื่อ"), QStringLiteral("nn")},
                               {QStringLiteral("ผิดปกติ"), QStringLiteral("abnormal")}},
                              this)),
      abnormalCodes_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                                    {QStringLiteral("PP Code"), QStringLiteral("pp_special_code")},
                                    {QStringLiteral("PP Name Abnormal"), QStringLiteral("pp_special_type_name")}},
                                   this)),
      followUps_(new RowsModel(
          {{QStringLiteral("ลำดับ"), QString()}, {QStringLiteral("วันที่ตรวจซ้ำ"), QStringLiteral("again")}}, this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TDevelop9183042Frm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    initScreen(winColor(4144959), 245);

    showRowsIn(ui->cxGrid1, codeSet_);
    showRowsIn(ui->cxGrid2, searchResults_);
    showRowsIn(ui->cxGrid3, children_);
    showRowsIn(ui->cxGrid5, abnormalCodes_);
    showRowsIn(ui->cxGrid4, followUps_);
    ui->cxGrid1->setColumnWidth(0, 60);
    setColumnWidths(ui->cxGrid3, {50, 60, 220, 70, 220, 110});
    setColumnWidths(ui->cxGrid5, {60, 100});
    ui->cxGrid4->setColumnWidth(0, 60);
    // Lets eventFilter see the Delete key pressed in the code set table, which has no handler of
    // its own for it.
    ui->cxGrid1->installEventFilter(this);

    ui->fiscalYearBox->setValue(fiscalYearOf(QDate::currentDate()));
    // No month is chosen at first. The handlers below and save test for this -1 before they list a
    // month.
    ui->cxComboBox1->setCurrentIndex(-1);
    showHeading();

    connect(ui->cxTextEdit3, &QLineEdit::textChanged, this, guarded(this, &TDevelop9183042Frm::lookUpHealthCentre));
    connect(ui->cxTextEdit1, &QLineEdit::textChanged, this, guarded(this, &TDevelop9183042Frm::searchCodes));
    connect(ui->cxButton16, &QPushButton::clicked, this, guarded(this, &TDevelop9183042Frm::searchCodes));
    connect(ui->cxButton19, &QPushButton::clicked, this, guarded(this, &TDevelop9183042Frm::reloadCodeSet));
    connect(ui->cxGrid2, &QTableView::doubleClicked, this,
            guarded([this](const QModelIndex& i) { addSearchedCode(i.row()); }));

    // Each abnormal set differs from the normal one in the code its caption names, and in 201 for 200.
    const struct {
        QPushButton* button;
        QList<int> ids;
    } sets[] = {
        {ui->cxButton1, normalSet},
        {ui->cxButton23, {147, 154, 163, 172, 181, 201}},
        {ui->cxButton24, {146, 155, 163, 172, 181, 201}},
        {ui->cxButton20, {146, 154, 164, 172, 181, 201}},
        {ui->cxButton22, {146, 154, 163, 173, 181, 201}},
        {ui->cxButton25, {146, 154, 163, 172, 182, 201}},
        {ui->cxButton2, {}},
    };
    // Each handler keeps its own copy of the ids, since the array is gone once the constructor
    // ends. The empty list of the last button clears the set.
    for (const auto& s : sets)
        connect(s.button, &QPushButton::clicked, this, guarded([this, ids = s.ids]() { fillCodeSet(ids); }));

    // The position in this array is the month index given to runMonth, and index 0 is October, the
    // start of the fiscal year. Reordering the buttons would make them list other months.
    QPushButton* const monthButtons[] = {ui->cxButton3,  ui->cxButton4,  ui->cxButton5,  ui->cxButton6,
                                         ui->cxButton8,  ui->cxButton9,  ui->cxButton10, ui->cxButton11,
                                         ui->cxButton12, ui->cxButton13, ui->cxButton14, ui->cxButton15};
    for (int i = 0; i < 12; ++i)
        connect(monthButtons[i], &QPushButton::clicked, this, guarded([this, i]() { runMonth(i); }));
    // Lists again by the stored Last_day_, so it repeats the month that was run last.
    connect(ui->cxButton17, &QPushButton::clicked, this, guarded(this, &TDevelop9183042Frm::runMonthlyList));
    connect(ui->cxButton21, &QPushButton::clicked, this, guarded(this, &TDevelop9183042Frm::runOctoberList));
    // The box reports -1 when its choice is cleared, and that is not a month.
    connect(ui->cxComboBox1, &QComboBox::currentIndexChanged, this, guarded([this](int i) {
                if (i >= 0) runMonth(i);
            }));
    // A new year moves every reference date: the chosen month is listed again for that year.
    connect(ui->fiscalYearBox, &QSpinBox::valueChanged, this, guarded([this]() {
                showHeading();
                if (ui->cxComboBox1->currentIndex() >= 0) runMonth(ui->cxComboBox1->currentIndex());
            }));
    connect(ui->cxGrid3, &QTableView::clicked, this, guarded([this](const QModelIndex& i) { clickChild(i.row()); }));
    // Without a selected child an empty text is passed, which makes checkAgain clear its results.
    connect(ui->cxButton18, &QPushButton::clicked, this, guarded([this]() {
                const QModelIndex i = ui->cxGrid3->currentIndex();
                checkAgain(i.isValid() ? children_->row(i.row()).text(QStringLiteral("nn")) : QString());
            }));
    connect(ui->cxButton7, &QPushButton::clicked, this, guarded(this, &TDevelop9183042Frm::save));
}

// Defined where the Ui class is complete, as the unique_ptr needs it for deletion.
TDevelop9183042Frm::~TDevelop9183042Frm() = default;

// Fills the boxes and reads the code set on the first show only, so choices made by the user
// survive a later show.
void TDevelop9183042Frm::formShow() {
    if (shownOnce_) return;
    shownOnce_ = true;
    const QString& c = conn::healthCentre;
    ui->cxLookupComboBox1->fill(
        sql::select(c, QStringLiteral("SELECT code, name, active FROM doctor WHERE active = 'y'")),
        QStringLiteral("name"), QStringLiteral("code"));
    ui->cxLookupComboBox2->fill(sql::select(c, QStringLiteral("SELECT spclty, name FROM spclty")),
                                QStringLiteral("name"), QStringLiteral("spclty"));
    const auto hserv = sql::first(c, QStringLiteral("SELECT sys_value FROM sys_var WHERE sys_name = 'surveil_hserv'"));
    ui->cxTextEdit3->setText(hserv ? hserv->text(QStringLiteral("sys_value")) : QString());
    // Called directly because textChanged fires only when the text really changes. Setting an
    // empty text in an empty box would not run the lookup.
    lookUpHealthCentre();
    // Has to come before reloadCodeSet, which reads this helper table.
    ensureHelperTable(helper_table::ppSpecialTypeCollect);
    reloadCodeSet();
}

// Takes the Delete key in the code set table and returns true so that the table does not handle it
// as well. All other events go on to the base class. The event type is tested first because the
// cast is valid only for key events.
bool TDevelop9183042Frm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->cxGrid1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        removeCodeSetRow();
        return true;
    }
    return Screen::eventFilter(watched, event);
}

void TDevelop9183042Frm::showHeading() {
    ui->titleLabel->setText(heading + QString::number(ui->fiscalYearBox->value()));
}

void TDevelop9183042Frm::lookUpHealthCentre() {
    showFromStart(ui->cxTextEdit4, facilityName(ui->cxTextEdit3->text()));
}

// The inner join leaves out an id that has no row in pp_special_type. An id stored twice appears
// twice.
void TDevelop9183042Frm::reloadCodeSet() {
    codeSet_->setRows(sql::select(conn::healthCentre,
                                  QStringLiteral("SELECT c.pp_special_type_id, t.pp_special_type_name "
                                                 "FROM pp_special_type_colect_sphosxp c INNER JOIN pp_special_type t "
                                                 "ON t.pp_special_type_id = c.pp_special_type_id")));
}

// Finds the text anywhere in the name. An empty text matches every name that is not NULL, and a
// typed % or _ acts as a wildcard.
void TDevelop9183042Frm::searchCodes() {
    searchResults_->setRows(sql::select(conn::healthCentre,
                                        QStringLiteral("SELECT pp_special_type_id, pp_special_type_name, hos_guid, "
                                                       "pp_special_code FROM pp_special_type "
                                                       "WHERE pp_special_type_name LIKE concat('%', ?, '%')"),
                                        {ui->cxTextEdit1->text()}));
}

// Replaces the whole shared set by the given ids. The inner block closes the transaction before
// the set is read again for the table, and an empty list leaves only the DELETE.
void TDevelop9183042Frm::fillCodeSet(const QList<int>& ids) {
    const QString& c = conn::healthCentre;
    {
        // Emptied and refilled together: another workstation never sees half a set.
        Transaction tx(c);
        sql::exec(c, QStringLiteral("DELETE FROM pp_special_type_colect_sphosxp"));
        for (int id : ids)
            sql::exec(c, QStringLiteral("INSERT INTO pp_special_type_colect_sphosxp (pp_special_type_id) VALUES (?)"),
                      {id});
        tx.commit();
    }
    reloadCodeSet();
}

// Adds the code without looking for it in the set first, so a second double-click stores it a
// second time.
void TDevelop9183042Frm::addSearchedCode(int row) {
    if (row < 0 || row >= searchResults_->rowCount()) return;
    sql::exec(conn::healthCentre,
              QStringLiteral("INSERT INTO pp_special_type_colect_sphosxp (pp_special_type_id) VALUES (?)"),
              {searchResults_->row(row).value(QStringLiteral("pp_special_type_id")).toInt()});
    reloadCodeSet();
}

// The row is taken from the model as last loaded. The id is what is deleted, so with a double
// entry it does not matter which of the two was selected.
void TDevelop9183042Frm::removeCodeSetRow() {
    const QModelIndex i = ui->cxGrid1->currentIndex();
    if (!i.isValid()) return;
    // The set has no key and may hold an id twice: only one of them goes.
    sql::exec(conn::healthCentre,
              QStringLiteral("DELETE FROM pp_special_type_colect_sphosxp WHERE pp_special_type_id = ? LIMIT 1"),
              {codeSet_->row(i.row()).value(QStringLiteral("pp_special_type_id")).toInt()});
    reloadCodeSet();
}

// Turns a month index and the fiscal year into the stored day texts and then runs the matching
// list. Both list methods read those members and not the index, which is why the dates must be set
// first.
void TDevelop9183042Frm::runMonth(int index) {
    const TargetMonthDates d = targetMonthDates(ui->fiscalYearBox->value(), index);
    Last_day_ = d.lastDay.toString(Qt::ISODate);
    if (index == 0) {
        // October keeps its own pair of days, so its button can list it again after another month
        // has overwritten Last_day_.
        Last_day_Oct_ = Last_day_;
        First_day_Oct_ = d.previousMonthEnd.toString(Qt::ISODate);
        runOctoberList();
    } else {
        runMonthlyList();
    }
}

void TDevelop9183042Frm::runMonthlyList() {
    // The first day is derived from the last: 30 November gives 1 to 30 November. Before any month
    // has been run the text is empty, the date is invalid and both days are passed on as unset.
    const QDate last = QDate::fromString(Last_day_, Qt::ISODate);
    showChildren(last.isValid() ? QDate(last.year(), last.month(), 1) : QDate(), last);
}

// October also reaches back to the end of September: a window that began then runs into October.
void TDevelop9183042Frm::runOctoberList() {
    // The stored day is the last one before the span, so one day is added: 30 September gives 1
    // October as the first day.
    const QDate before = QDate::fromString(First_day_Oct_, Qt::ISODate);
    showChildren(before.isValid() ? before.addDays(1) : QDate(), QDate::fromString(Last_day_Oct_, Qt::ISODate));
}

// Replaces the children and clears the abnormal codes, the follow-up dates and the follow-up
// period, as those belong to a child clicked in the former list.
void TDevelop9183042Frm::showChildren(const QDate& firstDay, const QDate& lastDay) {
    ui->cxLabel2->setText(QStringLiteral("**"));
    abnormalCodes_->clear();
    followUps_->clear();
    // The first day must come before the last day, in the order of the two question marks in
    // childrenSql.
    children_->setRows(sql::select(conn::healthCentre, childrenSql(), {isoDayOrNull(firstDay), isoDayOrNull(lastDay)}));
}

// Prepares everything save needs for this child and fills the two detail tables. Nothing is
// written to the database for the visit yet.
void TDevelop9183042Frm::clickChild(int row) {
    if (row < 0 || row >= children_->rowCount()) return;
    const Row& child = children_->row(row);
    person_id_ = child.text(QStringLiteral("person_id"));
    patient_hn_ = child.text(QStringLiteral("patient_hn"));
    // A child without an earlier screening row gets empty signs, written as 0.
    const auto latest = latestScreeningByPersonId(person_id_.toLongLong());
    signs_ = latest ? latest->signs : VitalSigns{};

    const QString nn = child.text(QStringLiteral("nn"));
    // An empty nn means no screening was found in the window, so there are no codes to show.
    if (nn.isEmpty()) {
        abnormalCodes_->clear();
    } else {
        // Lists the codes of all the child's visits on the screening day that are not among the
        // normal ones. The code is put in upper case before the comparison, so one stored in lower
        // case is still recognised as normal.
        abnormalCodes_->setRows(
            sql::select(conn::healthCentre,
                        QStringLiteral("SELECT t.pp_special_code, t.pp_special_type_name FROM opdscreen o "
                                       "INNER JOIN pp_special s ON s.vn = o.vn "
                                       "INNER JOIN pp_special_type t ON t.pp_special_type_id = s.pp_special_type_id "
                                       "WHERE o.hn = ? AND o.vstdate = ? AND upper(t.pp_special_code) NOT IN %1 "
                                       "ORDER BY t.pp_special_code")
                            .arg(normalCodes),
                        {patient_hn_, nn}));
    }
    // Relies on person_id_, so it must stay after the assignment above; otherwise it would search
    // the follow-ups of the child clicked before.
    checkAgain(nn);

    // The number is made from the moment of the click and kept until save. Clicking the same child
    // again makes a new one, which is what the message about a taken number asks for.
    const VisitNumber number = makeVisitNumber(QDateTime::currentDateTime());
    vn_eng_ = number.vn_eng_;
    vn_thai_ = number.vn_thai_;
}

// Shows the period in which a follow-up is expected after the screening day nn, and the days in it
// on which the child has a diagnosis and a code that count. The day arrives as ISO text; an empty
// or unreadable one, or no chosen child, clears the results.
void TDevelop9183042Frm::checkAgain(const QString& nn) {
    const QDate screened = QDate::fromString(nn, Qt::ISODate);
    if (!screened.isValid() || person_id_.isEmpty()) {
        followUps_->clear();
        ui->cxLabel2->clear();
        return;
    }
    const QString& c = conn::healthCentre;
    // The follow-up days as the coverage overview counts them (x.nn: the screening).
    const development::DaysSql days = development::followUpDaysSql(QStringLiteral("x.nn"));
    // A derived table of one row gives the day a column name. The SQL fragments can then refer to
    // x.nn several times while the value is bound only once.
    const QString screening = QStringLiteral("(SELECT CAST(? AS DATE) AS nn) x");
    // The period is computed by the database with the same expressions that limit the follow-up
    // query, so label and rows cannot differ. In the format texts %Y, %m and %d are left alone by
    // arg, which replaces only a percent sign followed by digits.
    const auto period = sql::first(c,
                                   QStringLiteral("SELECT DATE_FORMAT(%1, '%Y-%m-%d') AS first_day, "
                                                  "DATE_FORMAT(%2, '%Y-%m-%d') AS last_day FROM %3")
                                       .arg(days.first, days.last, screening),
                                   {nn});
    ui->cxLabel2->setText(period ? period->text(QStringLiteral("first_day")) + QStringLiteral(" - ") +
                                       period->text(QStringLiteral("last_day"))
                                 : QString());
    // Only a screening inside one of the child's key-age windows is followed up.
    followUps_->setRows(sql::select(
        c,
        QStringLiteral("SELECT DISTINCT DATE_FORMAT(d.vstdate, '%Y-%m-%d') AS again FROM %1 "
                       "INNER JOIN ovstdiag d INNER JOIN pp_special s ON s.vn = d.vn "
                       "INNER JOIN pp_special_type t ON t.pp_special_type_id = s.pp_special_type_id "
                       "INNER JOIN person p ON p.patient_hn = d.hn "
                       "WHERE p.person_id = ? AND d.vstdate BETWEEN %2 AND %3 AND %4 AND %5 "
                       "ORDER BY again DESC")
            .arg(screening, days.first, days.last,
                 development::inKeyAgeWindowSql(QStringLiteral("p.birthdate"), QStringLiteral("x.nn")), personFilter),
        {nn, person_id_.toLongLong()}));
}

// Checks in turn for a screening on the same day, a taken visit number and missing choices, then
// asks for confirmation and stores the visit. Each refusal returns with nothing written and keeps
// the chosen child.
void TDevelop9183042Frm::save() {
    const QString& c = conn::healthCentre;
    const QDateTime t = QDateTime::currentDateTime();
    const QString serviceDate = ui->cxDateEdit3->isoText();

    // An empty person or date is bound as NULL and matches no row. Such a save passes this test
    // and gets the message about missing choices further down.
    if (sql::first(c,
                   QStringLiteral("SELECT opdscreen.vn FROM person INNER JOIN opdscreen "
                                  "ON opdscreen.hn = person.patient_hn WHERE person.person_id = ? "
                                  "AND opdscreen.vstdate = ? LIMIT 1"),
                   {sql::nullIfEmpty(person_id_), sql::nullIfEmpty(serviceDate)})) {
        showMessage(alreadyScreened, this);
        return;
    }
    // An early test that spares the user the confirmation. The number can still be taken between
    // here and the write, which recordChildDevelopment deals with.
    if (sql::first(c, QStringLiteral("SELECT vn FROM vn_insert WHERE vn = ?"), {vn_thai_})) {
        showMessage(vnTaken, this);
        return;
    }
    const QString doctor = ui->cxLookupComboBox1->currentKey();
    const QString spclty = ui->cxLookupComboBox2->currentKey();
    const QString hospcode = ui->cxTextEdit3->text().trimmed();
    if (serviceDate.isEmpty() || person_id_.isEmpty() || vn_thai_.isEmpty() || doctor.isEmpty() || spclty.isEmpty() ||
        hospcode.isEmpty()) {
        showMessage(missingChoice, this);
        return;
    }
    // Closing the box or answering No leaves the database as it was.
    if (QMessageBox::question(this, QStringLiteral("Pexa"), confirmSave) != QMessageBox::Yes) return;

    const QString stamp = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The visit time and stamp come from the clock read when save began, before the question was
    // answered. The visit number goes back to the click on the child, so the two times normally
    // differ.
    VisitParams p;
    p.vn = vn_thai_;
    p.person_id = person_id_.toLongLong();
    p.hn = patient_hn_;
    p.vstdate = serviceDate;
    p.vsttime = t.toString(QStringLiteral("HH:mm:ss"));
    p.stamp = stamp;
    p.doctor = doctor;
    p.spclty = spclty;
    p.cc = complaint;
    // These are the signs from the child's latest screening row, loaded by clickChild; no new ones
    // are entered here.
    p.signs = signs_;
    p.diagnosis = diagnosis;

    // The VN made when the child was chosen; if another workstation stores it first, the next
    // second's is taken and the whole visit is written again.
    const QDateTime chosenAt = QDateTime::fromString(QStringLiteral("20") + vn_eng_, QStringLiteral("yyyyMMddHHmmss"));
    // The time of the click is rebuilt from vn_eng_, which has a two-digit year: 240131081500
    // becomes 20240131081500, that is 08:15:00 on the last day of January 2024. If the text cannot
    // be read as a time, the moment of saving is used.
    const VisitNumber number =
        screening_visit::recordChildDevelopment(chosenAt.isValid() ? chosenAt : t, p, hospcode).number;
    // The number stored may be later than the one made at the click, so the members take over the
    // one returned.
    vn_eng_ = number.vn_eng_;
    vn_thai_ = number.vn_thai_;

    // Lists the month again so that the new screening shows beside the child. This goes through
    // showChildren and so also empties the detail tables.
    if (ui->cxComboBox1->currentIndex() >= 0) runMonth(ui->cxComboBox1->currentIndex());
}

} // namespace pexa
