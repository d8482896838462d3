/*
 * Drives a screen with two searchable grids, one of people and one of the lab registrations in a
 * date range, and prints the registrations of a single day. A change of a search text or range
 * date reruns the matching SELECT on the health centre's database and replaces the rows of that
 * grid's RowsModel. A double click turns the grid row into a person id or an order number, hands
 * it to a modal TLab_ADD_orderFrm, and the registrations are reloaded once that closes. The
 * printout runs its own query by the print date, so it does not depend on what the list shows.
 */
#include "hospital/lab_order.h"

#include "data/settings.h"
#include "data/sql.h"
#include "hospital/lab_add_order.h"
#include "hospital/lab_request_sql.h"
#include "reports/lab_request.h"
#include "ui/date_box.h"
#include "ui/guard.h"
#include "ui/report_preview.h"
#include "ui/rows_model.h"
#include "ui_lab_order.h"


namespace pexa {

namespace {

using namespace lab_request;


// The text searched is the CID, a space and the name joined, so one typed text can match either
// part or run across both. ifnull keeps a person without a CID findable, because concat gives NULL
// as soon as one argument is NULL. The inner joins leave out people with no patient or address
// row.
QString peopleSql() {
    return QStringLiteral("SELECT person.person_id, person.cid, concat(ifnull(person.cid, ''), ' ', ") +
           sql::personNameSql(QStringLiteral("person")) + QStringLiteral(") AS cid_name, ") + personNameColumn() +
           QStringLiteral(", patient.addrpart, patient.moopart, thaiaddress.full_name FROM person ") +
           personAddressJoins() + QStringLiteral("WHERE concat(ifnull(person.cid, ''), ' ', ") +
           sql::personNameSql(QStringLiteral("person")) +
           QStringLiteral(") LIKE ? LIMIT %1").arg(TLab_orderFrm::peopleLimit);
}

// Only registrations whose person has every row the list shows (insurance right, both hospitals)
// are listed.
QString ordersSql() {
    // The ? marks are filled in the order range start, range end, search pattern. hospcode is
    // joined twice under two aliases, and the three names come out as name, name_1 and name_2, the
    // keys the orders grid binds. order_number is not shown in the grid but must stay selected, as
    // openRegistration reads it from the row.
    return QStringLiteral("SELECT lab_ncd_corvelin.order_number, person.person_id, person.cid, "
                          "lab_ncd_corvelin.number_in_date, ") +
           personNameColumn() + QStringLiteral(", ") + addressColumn() +
           QStringLiteral(", lab_ncd_corvelin.vstdate, ") + clinicColumn() + QStringLiteral(", ") +
           otherClinicColumn(false) +
           QStringLiteral(", lab_ncd_corvelin.fbs, person.pttype, person.pttype_no, person.pttype_begin_date, "
                          "person.pttype_expire_date, person.pttype_hospmain, person.pttype_hospsub, "
                          "pttype.name AS name, hospmain.name AS name_1, hospsub.name AS name_2 "
                          "FROM person ") +
           personAddressJoins() +
           QStringLiteral("INNER JOIN lab_ncd_corvelin ON lab_ncd_corvelin.person_id = person.person_id "
                          "INNER JOIN pttype ON pttype.pttype = person.pttype "
                          "INNER JOIN hospcode hospmain ON hospmain.hospcode = person.pttype_hospmain "
                          "INNER JOIN hospcode hospsub ON hospsub.hospcode = person.pttype_hospsub "
                          "WHERE lab_ncd_corvelin.vstdate BETWEEN ? AND ? AND concat(ifnull(person.cid, ''), ' ', ") +
           sql::personNameSql(QStringLiteral("person")) +
           QStringLiteral(") LIKE ? "
                          "ORDER BY lab_ncd_corvelin.vstdate, lab_ncd_corvelin.number_in_date DESC, "
                          "lab_ncd_corvelin.order_number");
}

// Unlike ordersSql this takes one exact day and does not join the insurance tables, so a person
// lacking a right or a hospital is still printed. The rows follow order_number, not
// number_in_date.
QString registerSql() {
    // A template for one column of the person's newest opdscreen row: the arguments bw and bw_
    // give a subquery that selects opdscreen.bw AS bw_. Standing in the select list, it yields
    // NULL for a person who was never screened, where an inner join would drop the person from the
    // register.
    const QString latest = QStringLiteral("(SELECT opdscreen.%1 FROM opdscreen WHERE opdscreen.hn = person.patient_hn "
                                          "ORDER BY opdscreen.vstdate DESC, opdscreen.vsttime DESC LIMIT 1) AS %2");
    return QStringLiteral("SELECT person.person_id, person.cid, person.age_y, lab_ncd_corvelin.number_in_date, ") +
           personNameColumn() + QStringLiteral(", ") + addressColumn() +
           QStringLiteral(", lab_ncd_corvelin.order_number, lab_ncd_corvelin.vstdate, ") + clinicColumn() +
           QStringLiteral(", ") + otherClinicColumn(true) + QStringLiteral(", lab_ncd_corvelin.fbs, ") +
           latest.arg(QStringLiteral("bw"), QStringLiteral("bw_")) + QStringLiteral(", ") +
           latest.arg(QStringLiteral("height"), QStringLiteral("height_")) + QStringLiteral(" FROM person ") +
           personAddressJoins() +
           QStringLiteral("INNER JOIN lab_ncd_corvelin ON lab_ncd_corvelin.person_id = person.person_id "
                          "WHERE lab_ncd_corvelin.vstdate = ? ORDER BY lab_ncd_corvelin.order_number");
}

// "name อำเภอdistrict จังหวัดprovince", leaving out what the site has not set.
QString healthCentreLine() {
    const QString section = QStringLiteral("health_centre");
    QString line = site::value(section, QStringLiteral("name")).trimmed();
    const QString district = site::value(section, QStringLiteral("district")).trimmed();
    const QString province = site::value(section, QStringLiteral("province")).trimmed();
    // Each part brings its own leading space and prefix, so an unset one adds nothing: name A and
    // district B without a province give "A อำเภอB".
    if (!district.isEmpty()) line += QStringLiteral(" อำเภอ") + district;
    if (!province.isEmpty()) line += QStringLiteral(" จังหวัด") + province;
    return line;
}

} // namespace

// The second entry of each column is the field looked up in a row, so it must match a column name
// or alias of peopleSql or ordersSql. Both models have this widget as their parent, so Qt deletes
// them and the raw pointers need no delete.
TLab_orderFrm::TLab_orderFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TLab_orderFrm>()),
      people_(new RowsModel({{QStringLiteral("No."), QString()},
                             {QStringLiteral("เลขบัตรประชาชน"), QStringLiteral("cid")},
                             {QStringLiteral("ชื่อ นามสกุล"), reports::labPersonName},
                             {QStringLiteral("บลท"), QStringLiteral("addrpart")},
                             {QStringLiteral("หมู่ที่"), QStringLiteral("moopart")},
                             {QStringLiteral("ที่อยู่"), QStringLiteral("full_name")}},
                            this)),
      orders_(new RowsModel({{QStringLiteral("No.ในวัน"), QStringLiteral("number_in_date")},
                             {QStringLiteral("วันที่รับบริการ"), QStringLiteral("vstdate")},
                             {QStringLiteral("ชื่อ - นามสกุล"), reports::labPersonName},
                             {QStringLiteral("ที่อยู่"), QStringLiteral("addr")},
                             {QString(), QStringLiteral("fbs")},
                             {QStringLiteral("สิทธิการรักษา"), QStringLiteral("name")},
                             {QStringLiteral("สถานพยาบาลหลัก"), QStringLiteral("name_1")},
                             {QStringLiteral("สถานพยาบาลรอง"), QStringLiteral("name_2")}},
                            this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TLab_orderFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    ui->printButton->setIcon(QIcon(QStringLiteral(":/icons/print.svg")));
    initScreen(winColor(16314827), 245);

    showRowsIn(ui->peopleGrid, people_);
    showRowsIn(ui->ordersGrid, orders_);
    // Five widths for six columns, and below seven for eight: the last column of each grid is not
    // given a width here.
    const int peopleWidths[] = {40, 130, 180, 50, 60};
    for (int i = 0; i < int(std::size(peopleWidths)); ++i)
        ui->peopleGrid->setColumnWidth(i, peopleWidths[i]);
    const int orderWidths[] = {72, 110, 170, 220, 50, 110, 150};
    for (int i = 0; i < int(std::size(orderWidths)); ++i)
        ui->ordersGrid->setColumnWidth(i, orderWidths[i]);

    // Set before the print button is connected, since printRegister calls it without a check and
    // calling an empty std::function throws.
    showReport = [](const reports::Report& report, QWidget* owner) { reports::previewReport(report, owner); };

    // These run at each change, so a single typed letter already queries the database. peopleLimit
    // keeps the people answer small, while the registrations are bounded only by their dates and
    // text.
    connect(ui->peopleSearch, &QLineEdit::textChanged, this, guarded(this, &TLab_orderFrm::searchPeople));
    connect(ui->orderSearch, &QLineEdit::textChanged, this, guarded(this, &TLab_orderFrm::refreshOrders));
    connect(ui->orderFrom, &QDateEdit::dateChanged, this, guarded(this, &TLab_orderFrm::refreshOrders));
    connect(ui->orderTo, &QDateEdit::dateChanged, this, guarded(this, &TLab_orderFrm::refreshOrders));
    connect(ui->peopleGrid, &QTableView::doubleClicked, this,
            guarded([this](const QModelIndex& i) { registerPerson(i.row()); }));
    connect(ui->ordersGrid, &QTableView::doubleClicked, this,
            guarded([this](const QModelIndex& i) { openRegistration(i.row()); }));
    connect(ui->printButton, &QPushButton::clicked, this, guarded(this, &TLab_orderFrm::printRegister));
}

TLab_orderFrm::~TLab_orderFrm() = default;

void TLab_orderFrm::formShow() {
    // Later shows keep the dates and rows the user left.
    if (shownOnce_) return;
    shownOnce_ = true;
    const QDate today = QDate::currentDate();
    {
        // One load of the list for both range dates.
        const QSignalBlocker from(ui->orderFrom);
        const QSignalBlocker to(ui->orderTo);
        ui->orderFrom->setDate(today);
        ui->orderTo->setDate(today);
    }
    ui->printDate->setDate(today);
    // The blocked dateChanged signals never reach refreshOrders, so the first load has to be asked
    // for here, after both dates are set.
    refreshOrders();
}

void TLab_orderFrm::searchPeople() {
    const QString typed = ui->peopleSearch->text();
    // Text the database cannot hold matches nobody.
    if (!sql::fitsThaiCharset(typed)) {
        // The grid is emptied, as leaving the earlier rows would show people who do not match the
        // text now in the box.
        people_->clear();
        return;
    }
    people_->setRows(sql::select(conn::healthCentre, peopleSql(), {sql::anywhere(typed)}));
}

void TLab_orderFrm::refreshOrders() {
    const QString typed = ui->orderSearch->text();
    if (!sql::fitsThaiCharset(typed)) {
        orders_->clear();
        return;
    }
    // An empty date box is bound as NULL, and BETWEEN with a NULL bound is never true, so the list
    // stays empty until both dates are given.
    orders_->setRows(sql::select(conn::healthCentre, ordersSql(),
                                 {sql::nullIfEmpty(ui->orderFrom->isoText()), sql::nullIfEmpty(ui->orderTo->isoText()), sql::anywhere(typed)}));
}

void TLab_orderFrm::registerPerson(int row) {
    // An invalid view index has row -1, and the method is public, so the number is checked before
    // the model is asked for the row.
    if (row < 0 || row >= people_->rowCount()) return;
    openRegistrationScreen(people_->row(row).text(QStringLiteral("person_id")), QString());
}

void TLab_orderFrm::openRegistration(int row) {
    if (row < 0 || row >= orders_->rowCount()) return;
    openRegistrationScreen(QString(), orders_->row(row).text(QStringLiteral("order_number")));
}

// Exactly one of the two texts is filled by the callers: a person id for a new registration, an
// order number for a stored one.
void TLab_orderFrm::openRegistrationScreen(const QString& personId, const QString& orderNumber) {
    {
        // A fresh screen for each registration, so nothing typed for one person carries over to
        // the next. The block destroys it before the list is reloaded.
        TLab_ADD_orderFrm registration(this);
        registration.person_ID_ = personId;
        registration.order_num_ = orderNumber;
        // An empty box is passed on as a null QDate, not as whatever date the widget still holds.
        registration.print_date_ = ui->printDate->isEmpty() ? QDate() : ui->printDate->date();
        // Unlike the print date, the two drug check dates keep the registration screen's own
        // initial values when their boxes are empty.
        if (!ui->drugCheckFrom->isEmpty()) registration.drug_check_from_ = ui->drugCheckFrom->date();
        if (!ui->drugCheckTo->isEmpty()) registration.drug_check_to_ = ui->drugCheckTo->date();
        // Copied at each opening, so a function put in place after construction reaches the
        // registration screen too.
        registration.showReport = showReport;
        registration.exec();
    }
    // The result of exec() is not looked at, so the list is reloaded however the screen was
    // closed. A registration whose date was changed then enters or leaves the range shown.
    refreshOrders();
}

void TLab_orderFrm::printRegister() {
    // An empty print date becomes NULL, which vstdate = ? never matches, so the register is then
    // shown without rows.
    const QList<Row> rows = sql::select(conn::healthCentre, registerSql(), {sql::nullIfEmpty(ui->printDate->isoText())});
    showReport(reports::labDayRegister(toReportRows(rows), healthCentreLine()), this);
}

} // namespace pexa
