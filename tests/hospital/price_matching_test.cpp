/*
 * Checks that a price row from a central standard table reaches the health centre's own item, and
 * that a match which stops partway leaves the item as it was. The fixture fills both databases
 * before a test starts. Most tests then drive a screen the way a user does: click a row on either
 * side, press Match, answer the box and read the database back. The tests on folders, two
 * workstations, a replaced file and a lost line call matchDrug or matchNonDrug directly, so they
 * create the helper tables themselves where no screen has done it. The last tests put a relay into
 * the connection and compare what the match reports with what the server holds.
 */
#include "data/helper_tables.h"
#include "data/settings.h"
#include "data/sql.h"
#include "data/staging.h"
#include "hospital/mapping_drugs_1.h"
#include "hospital/price_matching.h"
#include "hospital/se_hos_var_dola.h"
#include "hospital/se_hospital_orvane.h"
#include "support/gui.h"
#include "support/tcp_proxy.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/rows_model.h"
#include "ui/wait_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using namespace pexa;
using namespace pexa::test;
using price_matching::Kind;

namespace {

// Compared character by character with what the screens show. The first asks the user to choose on
// both sides before pressing Mapping, the second asks to confirm the import.
const QString kChooseBoth = QStringLiteral("กรุณาเลือกDrug ทั้ง 2 ฝั่ง ก่อนกด Mapping!");
const QString kConfirm = QStringLiteral("ยืนยัน นำเข้าข้อมูล");
const QString kCup = QStringLiteral("นาสมมุติ");

// Holds the seed data and the helpers for driving the two match screens. Expected values in the
// tests are taken from the rows seeded here, so a changed seed row usually means a changed
// expectation further down.
class PriceMatching : public DbTest {
protected:
    // SetUp writes the standard rows into centralDb, so the base class has to provide that
    // database too.
    bool wantsCentral() const override { return true; }

    // The base SetUp comes first because programDir and the databases are used right after it. The
    // staging folder is placed under programDir, and a test that needs another one overwrites the
    // setting before it opens a screen.
    void SetUp() override {
        DbTest::SetUp();
        site::setValue("staging", "folder", programDir->filePath("staging"));
        // D03 and N03 have istatus 'n' and must stay off the lists. D01 starts with a full set of
        // old values and no last_update, so both a copied row and an untouched one can be
        // recognised. D04 has no strength, which tests how the displayed name is built.
        seed("INSERT INTO drugitems (icode, name, strength, did, drugaccount, unitcost, unitprice, istatus, "
             "last_update) VALUES "
             "('D01', 'Paracetamol', '500 mg', 'OLD-DID', 'NED', 0.5, 1, 'y', NULL),"
             "('D02', 'Amoxicillin', '250 mg', NULL, NULL, NULL, NULL, 'y', NULL),"
             "('D03', 'ยาเลิกใช้', '1 mg', NULL, NULL, NULL, NULL, 'n', NULL),"
             "('D04', 'Cetirizine', NULL, NULL, NULL, NULL, NULL, 'y', NULL);"
             "INSERT INTO nondrugitems (icode, name, price, istatus) VALUES ('N01', 'ค่าบริการทางการแพทย์', 50, 'y'),"
             "('N02', 'ค่าทำแผล', 30, 'y'), ('N03', 'เลิกใช้', 10, 'n');"
             "INSERT INTO health_med_operation_item (health_med_operation_item_id, health_med_operation_item_name, "
             "price) VALUES (1, 'นวดไทย', 150);"
             "INSERT INTO dttm (code, name, opd_price1) VALUES ('T10', 'ขูดหินปูน', 300);"
             "INSERT INTO er_oper_code (er_oper_code, name, price) VALUES (5, 'เย็บแผล', 200);");
        // The type texts come from the same table the screens filter by, so the seeded standard
        // rows fall under the right kind even if the wording changes.
        const QString thai = price_matching::kindTable(Kind::ThaiMedicine).standardType;
        const QString dental = price_matching::kindTable(Kind::Dental).standardType;
        // Rows differ in status, CUP and type so that one wrong filter shows up as an extra id.
        // For kCup just drug 10 qualifies: 11 belongs to another CUP and 12 is not in use.
        // Non-drug rows 1 and 4 share the type 'nondrugs', while 2 and 3 take the Thai medicine
        // and dental types through %1 and %2.
        runSqlText(centralDb,
                   QStringLiteral(
                       "INSERT INTO drugitems_vardola (drugitems_vardola_id, name_drug, generic_name, status, "
                       "drugaccount, unit_cost, unit_price, drug_type, did, drug_tradename, company_trade) VALUES "
                       "(1, 'Paracetamol 500 mg', 'Paracetamol', 'y', 'ED', 0.35, 1.5, 'ยาแผนปัจจุบัน', "
                       "'100000000000000000000001', 'PARA', 'บริษัท ก'),"
                       "(2, 'Amoxicillin 250 mg', 'Amoxicillin', 'y', 'ED', 1.25, 3, 'ยาแผนปัจจุบัน', '', 'AMOX', "
                       "'บริษัท ข'),"
                       "(3, 'Old drug', 'Old', 'n', 'ED', 9, 9, '', '999', '', '');"
                       "INSERT INTO drugitems_ORVANE (drugitems_vardola_id, cup_orvane, name_drug, generic_name, "
                       "status, drugaccount, unit_cost, unit_price, drug_type, did) VALUES "
                       "(10, 'นาสมมุติ', 'Paracetamol 500 mg', 'Paracetamol', 'y', 'NED', 0.4, 2.25, '', "
                       "'200000000000000000000002'),"
                       "(11, 'ภูทดลอง', 'Paracetamol 500 mg', 'Paracetamol', 'y', 'ED', 0.45, 2.5, '', '3'),"
                       "(12, 'นาสมมุติ', 'Amoxicillin 250 mg', 'Amoxicillin', 'n', 'ED', 1, 1, '', '4');"
                       "INSERT INTO nondrugitems_dttm_vardola (nondrugitems_dttm_vardola_id, nondrugitems_dttm_name, "
                       "unit_price, nondrugitems_dttm_typename) VALUES (1, 'ค่าบริการ มาตรฐาน', 55, 'nondrugs'), "
                       "(2, 'นวด มาตรฐาน', 200, '%1'), (3, 'ขูดหินปูน มาตรฐาน', 350, '%2'), "
                       "(4, 'เย็บแผล มาตรฐาน', 250.5, 'nondrugs');"
                       "INSERT INTO nondrugitems_dttm_ORVANE (nondrugitems_dttm_vardola_id, cup_orvane, "
                       "nondrugitems_dttm_name, unit_price, nondrugitems_dttm_typename) VALUES "
                       "(20, 'นาสมมุติ', 'ค่าบริการ CUP', 60, 'nondrugs'), (21, 'ภูทดลอง', 'ค่าบริการ อื่น', 70, 'nondrugs');")
                       .arg(thai, dental));
    }

    // Finds a child by object name and type. The name must exist in the form: callers use the
    // pointer at once, and the failure recorded here is what tells which name was wrong.
    template <class T> static T* control(QWidget& f, const char* name) {
        T* w = f.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString labelText(QWidget& f, const char* name) { return control<QLabel>(f, name)->text(); }

    // Clicks the row of a grid whose field holds the text.
    static void clickRow(QWidget& f, const char* gridName, const QString& field, const QVariant& value) {
        // Finds the row through the model but selects it with a real mouse click, so the screen's
        // own click handling runs. The grid's model must be a RowsModel, since the cast is not
        // checked.
        auto* grid = control<QTableView>(f, gridName);
        auto* model = static_cast<RowsModel*>(grid->model());
        for (int i = 0; i < model->rowCount(); ++i) {
            // Both sides are compared as text, so a test can pass the number 1 for an id that the
            // database returns in another type.
            if (model->row(i).value(field).toString() != value.toString()) continue;
            // A row outside the visible part has a rectangle outside the viewport, and a click
            // there would hit nothing. Scrolling first brings its centre into reach.
            grid->scrollTo(model->index(i, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(i, 1)).center());
            return;
        }
        // Reached when the loop ends without a match. No click has happened then, so later checks
        // of the labels fail as well.
        ADD_FAILURE() << gridName << " has no row with " << field.toStdString() << " = "
                      << value.toString().toStdString();
    }

    // Keeps the order of the rows, so comparing the result with a list checks the sorting as well
    // as the filter.
    static QStringList column(RowsModel* model, const QString& field) {
        QStringList values;
        for (int i = 0; i < model->rowCount(); ++i)
            values << model->row(i).text(field);
        return values;
    }

    // Presses a Match button answering the question; returns the message shown, if any.
    static QString pressMatch(QWidget& f, const char* button, QMessageBox::StandardButton answer,
                              bool expectQuestion = true, bool expectMessage = false) {
        // The replies are prepared before the click, because click() returns only after the
        // handler has run, and a modal box opened by it would otherwise wait for an answer nobody
        // gives.
        QString question, message;
        if (expectQuestion) answerNextQuestion(answer, &question);
        if (expectMessage) closeNextMessage(&message);
        control<QPushButton>(f, button)->click();
        // The text is filled in when the question appears. If the match ran without asking, it is
        // still empty and this check fails.
        if (expectQuestion) {
            EXPECT_EQ(question, kConfirm);
        }
        // The message may arrive after click() has returned, so its text is waited for before it
        // is handed back.
        if (expectMessage) waitUntil([&] { return !message.isEmpty(); });
        return message;
    }

    // Reads the row fresh from the database, not from the screen's list. The icode must exist,
    // because the result is dereferenced without a check.
    Row drug(const QString& icode) {
        return *sql::first(conn::healthCentre,
                           "SELECT drugaccount, unitcost, unitprice, did, last_update FROM drugitems WHERE icode = ?",
                           {icode});
    }
    QDateTime lastUpdate(const QString& icode) { return drug(icode).value("last_update").toDateTime(); }
    // Counts the rows in the staging table that drug and non-drug matches both load through. One
    // row is left after a finished match and none when no match has loaded anything.
    int staged() { return count(helper_table::mappingDrugCupVardola); }

    // The text for a missing row differs from the empty flag, so a test that expects "" cannot
    // pass just because the item dropped off the list.
    static QString flagOf(RowsModel* model, const QString& keyField, const QString& key) {
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->row(i).text(keyField) == key) return model->row(i).text("update_complete_");
        }
        return QStringLiteral("(no row)");
    }
};

// Cuts the milliseconds off so the value can be a lower bound for a stamp stored in whole seconds.
// A match at 10:00:00.700 is stored as 10:00:00, which would count as earlier than an uncut start
// time of 10:00:00.650.
QDateTime nowToTheSecond() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.addMSecs(-now.time().msec());
}

} // namespace

// Opening the screen is what creates the helper tables, so this test counts them in
// information_schema before and after show().
TEST_F(PriceMatching, FirstShowingCreatesBothHelperTablesAndListsBothSides) {
    const auto tables = [&] {
        return sql::scalar(conn::healthCentre,
                           "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = ? AND table_name IN "
                           "('mapping_drug_cup_vardola_tovo', 'check_update_d_nd_dttm_tovo')",
                           {hcDb})
            .toInt();
    };
    // Without this starting point, finding two tables after show() would not prove that the screen
    // made them.
    ASSERT_EQ(tables(), 0);
    TMapping_drugs_1Frm f;
    f.show();
    EXPECT_EQ(tables(), 2);
    // False means there was nothing left to create. A true here would show that the screen had
    // missed the table.
    EXPECT_FALSE(ensureHelperTable(helper_table::mappingDrugCupVardola));
    EXPECT_FALSE(ensureHelperTable(helper_table::checkUpdateDrugs));

    // Drugs in use, by name; one without a strength keeps its name. The standard rows in use.
    EXPECT_EQ(column(f.drugs(), "icode"), QStringList({"D02", "D04", "D01"}));
    // Row 1 is D04, second by name after Amoxicillin. The name and the strength are joined with a
    // space, and a NULL strength leaves that space at the end instead of making the whole name
    // NULL.
    EXPECT_EQ(f.drugs()->row(1).text("drug_name_"), "Cetirizine ");
    EXPECT_EQ(column(f.standardDrugs(), "drugitems_vardola_id"), QStringList({"2", "1"}));
    // The default window runs from yesterday to tomorrow. Because it ends at the start of the
    // to-date, tomorrow is needed for a match made today to be flagged.
    EXPECT_EQ(control<DateBox>(f, "cxDateEdit1")->date(), QDate::currentDate().addDays(-1));
    EXPECT_EQ(control<DateBox>(f, "cxDateEdit2")->date(), QDate::currentDate().addDays(1));
    // The non-drug tab lists nothing until a kind is chosen.
    EXPECT_EQ(f.nonDrugs()->rowCount(), 0);
    EXPECT_EQ(f.standardNonDrugs()->rowCount(), 0);

    // Every change of a search text runs its list again.
    typeText(control<QLineEdit>(f, "Edit1"), "ceti");
    // Edit1 narrows the local drugs and Edit2 the standard ones. The lower-case text finds
    // 'Cetirizine', so the search ignores case.
    EXPECT_EQ(column(f.drugs(), "icode"), QStringList({"D04"}));
    typeText(control<QLineEdit>(f, "Edit2"), "Para");
    EXPECT_EQ(column(f.standardDrugs(), "drugitems_vardola_id"), QStringList({"1"}));
    // A text the health centre's database cannot hold finds nothing instead of failing.
    control<QLineEdit>(f, "Edit1")->setText(QStringLiteral("😀"));
    EXPECT_EQ(f.drugs()->rowCount(), 0);
}

// Follows one match from the clicks through the database and the staging file to the flag on the
// list, then repeats it on the same drug.
TEST_F(PriceMatching, DrugMatchCopiesTheStandardRowAndFlagsItInTheUpdateWindow) {
    TMapping_drugs_1Frm f;
    f.show();
    clickRow(f, "cxGrid1DBTableView1", "icode", "D01");
    clickRow(f, "cxGridDBTableView1", "drugitems_vardola_id", 1);
    EXPECT_EQ(labelText(f, "drugNameLabel"), "Paracetamol 500 mg");
    EXPECT_EQ(labelText(f, "drugIcodeLabel"), "D01");
    EXPECT_EQ(labelText(f, "drugDidLabel"), "OLD-DID");
    EXPECT_EQ(labelText(f, "cloudDrugNameLabel"), "Paracetamol 500 mg");
    EXPECT_EQ(labelText(f, "cloudDrugDidLabel"), "100000000000000000000001");

    // The stamp is bracketed: the lower bound is cut to the second, the upper one is not, so a
    // stamp stored without its fraction lies between them.
    const QDateTime before = nowToTheSecond();
    pressMatch(f, "cxButton3", QMessageBox::Yes);
    const QDateTime after = QDateTime::currentDateTime();
    const Row d = drug("D01");
    // D01 started as NED, 0.5, 1 and OLD-DID, so these values can have come from standard row 1
    // alone.
    EXPECT_EQ(d.text("drugaccount"), "ED");
    EXPECT_DOUBLE_EQ(d.value("unitcost").toDouble(), 0.35);
    EXPECT_DOUBLE_EQ(d.value("unitprice").toDouble(), 1.5);
    EXPECT_EQ(d.text("did"), "100000000000000000000001");
    EXPECT_GE(lastUpdate("D01"), before);
    EXPECT_LE(lastUpdate("D01"), after);
    EXPECT_EQ(staged(), 1);
    // The staging file holds the header and the row that was copied. It is closed before the next
    // match: Windows does not let a file that is open be replaced.
    QList<QByteArray> lines;
    {
        QFile file(staging::path(staging::importFile));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Lines in the file end in \r\n. Splitting at \n leaves the \r on the line, which is why
        // the expected header ends with it.
        lines = file.readAll().split('\n');
    }
    EXPECT_EQ(lines.value(0), "drugaccount|unit_cost|unit_price|did|last_update\r");
    // Only the start is compared, because the last field is the time of the match and differs from
    // run to run.
    EXPECT_TRUE(lines.value(1).startsWith("ED|0.35|1.5|100000000000000000000001|")) << lines.value(1).toStdString();

    // The selections are reset; the drug is flagged in the default window, on lime.
    for (const char* label :
         {"drugNameLabel", "drugIcodeLabel", "drugDidLabel", "cloudDrugNameLabel", "cloudDrugDidLabel"})
        EXPECT_EQ(labelText(f, label), "...") << label;
    // The flag shows without any reload by the test, so the match itself has refreshed the list.
    EXPECT_EQ(flagOf(f.drugs(), "icode", "D01"), "UPDATE");
    EXPECT_EQ(flagOf(f.drugs(), "icode", "D02"), "");
    // The loop has no end check and relies on D01 being in the list, which the flag check above
    // has looked up. With the order D02, D04, D01 it stops at 2.
    int d01 = 0;
    while (f.drugs()->row(d01).text("icode") != "D01")
        ++d01;
    EXPECT_EQ(f.drugs()->index(d01, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 255, 0));
    // Takes a row that is not D01: row 1 if D01 is first, otherwise row 0. It must carry no
    // background at all, so the colour belongs to the flagged row and not to the grid.
    EXPECT_FALSE(f.drugs()->index(d01 == 0 ? 1 : 0, 1).data(Qt::BackgroundRole).isValid());
    // The window ends at midnight at the start of its to-date.
    control<DateBox>(f, "cxDateEdit2")->setDate(QDate::currentDate());
    // With today as the to-date the window ends at 00:00 today, and the match made a moment ago
    // lies after it.
    EXPECT_EQ(flagOf(f.drugs(), "icode", "D01"), "");

    // Matching again replaces the values and moves the time; the staging table keeps one row.
    sql::exec(conn::healthCentre, "UPDATE drugitems SET last_update = '2020-01-01 00:00:00', unitprice = 9 "
                                  "WHERE icode = 'D01'");
    // The finished match reset both choices, so both rows have to be clicked again before the
    // button will do anything.
    clickRow(f, "cxGrid1DBTableView1", "icode", "D01");
    clickRow(f, "cxGridDBTableView1", "drugitems_vardola_id", 1);
    pressMatch(f, "cxButton3", QMessageBox::Yes);
    // The time taken before the first match still serves as the bound, because last_update was set
    // back to 2020 in between. The price of 9 set along with it must return to 1.5.
    EXPECT_GE(lastUpdate("D01"), before);
    EXPECT_DOUBLE_EQ(drug("D01").value("unitprice").toDouble(), 1.5);
    EXPECT_EQ(staged(), 1);
}

#ifndef Q_OS_WIN
// The staging folder is the user's alone; one that others could read from or write into is refused
// before anything is written.
TEST_F(PriceMatching, TheStagingFolderIsTheUsersAloneAndOneOthersCanWriteIntoIsRefused) {
    // matchDrug is called without a screen here, so the tables it works with have to be created
    // first.
    ensureHelperTable(helper_table::mappingDrugCupVardola);
    ensureHelperTable(helper_table::priceChange);
    const price_matching::DrugPrice price{"ED", 0.35, 1.5, "100000000000000000000001"};
    const QString fresh = programDir->filePath("fresh/staging");
    // Under umask 022 a plainly created folder would get mode 0755 and be readable by others. The
    // checks below therefore pass only if the match narrows the permissions itself. The umask
    // belongs to the whole process, so the old value is put back right after the call.
    const mode_t umaskBefore = ::umask(022);
    const auto done = price_matching::matchDrug("D01", price, fresh + "/pexa_import.text");
    ::umask(umaskBefore);
    EXPECT_TRUE(done.done) << done.problem.toStdString();
    // Qt writes permissions as hex digits for owner, user, group and others. 0x0077 covers the
    // last two, so zero means nobody but the owner has any right.
    EXPECT_EQ(QFileInfo(fresh).permissions() & 0x0077, 0) << Qt::hex << QFileInfo(fresh).permissions();
    EXPECT_EQ(QFileInfo(fresh + "/pexa_import.text").permissions() & 0x0077, 0);

    const QString open = programDir->filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    // Mode 01777 lets anyone create files in the folder, while the sticky bit limits who may
    // delete them. chmod sets it outright, since a mode given at creation would be cut by the
    // umask.
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 01777), 0);
    const auto refused = price_matching::matchDrug("D02", price, open + "/pexa_import.text");
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.problem.contains(QStringLiteral("ไม่ได้ปรับราคา"))) << refused.problem.toStdString();
    EXPECT_TRUE(refused.problem.contains(open)) << "the reason names the folder";
    EXPECT_FALSE(QFile::exists(open + "/pexa_import.text"));
    // D02 was seeded without a did, so it being NULL still shows that the refusal came before the
    // drug was touched.
    EXPECT_TRUE(drug("D02").isNull("did"));
}
#endif

// Standard row 2 has an empty did. It has to overwrite OLD-DID like any other value, and must not
// be taken for a missing choice.
TEST_F(PriceMatching, AStandardDrugWithoutDidCanBeMatched) {
    TMapping_drugs_1Frm f;
    f.show();
    clickRow(f, "cxGrid1DBTableView1", "icode", "D01");
    clickRow(f, "cxGridDBTableView1", "drugitems_vardola_id", 2);
    // The label tells the two states apart: "..." stands for nothing chosen, an empty text for a
    // chosen row with no did.
    EXPECT_EQ(labelText(f, "cloudDrugDidLabel"), "");
    pressMatch(f, "cxButton3", QMessageBox::Yes);
    const Row d = drug("D01");
    EXPECT_EQ(d.text("did"), "");
    EXPECT_DOUBLE_EQ(d.value("unitcost").toDouble(), 1.25);
    EXPECT_DOUBLE_EQ(d.value("unitprice").toDouble(), 3);
}

TEST_F(PriceMatching, NothingChangesWithoutBothChoicesOrWithoutYes) {
    TMapping_drugs_1Frm f;
    f.show();
    // Looks at the drug, its time and the staging table together, so a match that stopped halfway
    // would be noticed too.
    const auto unchanged = [&] {
        EXPECT_EQ(drug("D01").text("did"), "OLD-DID");
        EXPECT_TRUE(drug("D01").isNull("last_update"));
        EXPECT_EQ(staged(), 0);
    };
    // No question is expected here, just the message: the choices are checked before the user is
    // asked to confirm. The same must hold when one side alone is chosen.
    EXPECT_EQ(pressMatch(f, "cxButton3", QMessageBox::Yes, false, true), kChooseBoth);
    clickRow(f, "cxGrid1DBTableView1", "icode", "D01");
    EXPECT_EQ(pressMatch(f, "cxButton3", QMessageBox::Yes, false, true), kChooseBoth);
    unchanged();

    clickRow(f, "cxGridDBTableView1", "drugitems_vardola_id", 1);
    pressMatch(f, "cxButton3", QMessageBox::No);
    unchanged();
    // The choices stay after No.
    EXPECT_EQ(labelText(f, "drugIcodeLabel"), "D01");
    EXPECT_EQ(labelText(f, "cloudDrugNameLabel"), "Paracetamol 500 mg");

    // Non-drug tab: an item chosen, no standard item.
    control<QRadioButton>(f, "cxRadioButton1")->click();
    clickRow(f, "cxGridDBTableView2", "icode", "N01");
    EXPECT_EQ(pressMatch(f, "cxButton11", QMessageBox::Yes, false, true), kChooseBoth);
    // The check table exists because the screen created it when shown. No row in it means the
    // non-drug match did not begin.
    EXPECT_EQ(count("check_update_d_nd_dttm_tovo"), 0);
}

TEST_F(PriceMatching, WithoutAStagingFolderTheMatchStopsWithAMessage) {
    // The folder cannot be made: a file stands where one of its parents should be.
    QFile blocker(programDir->filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the folder set by the fixture, and does so before the screen is opened.
    site::setValue("staging", "folder", programDir->filePath("not-a-folder/staging"));
    TMapping_drugs_1Frm f;
    f.show();
    clickRow(f, "cxGrid1DBTableView1", "icode", "D01");
    clickRow(f, "cxGridDBTableView1", "drugitems_vardola_id", 1);
    // Both boxes are expected: the user confirms first, and the folder problem turns up while the
    // match is being carried out.
    const QString message = pressMatch(f, "cxButton3", QMessageBox::Yes, true, true);
    EXPECT_TRUE(message.contains(QStringLiteral("ไม่ได้ปรับราคา"))) << message.toStdString();
    EXPECT_EQ(drug("D01").text("did"), "OLD-DID");
    EXPECT_EQ(staged(), 0);
    // The choices stay for another try.
    EXPECT_EQ(labelText(f, "drugIcodeLabel"), "D01");
}

// Goes through the CUP screen with a CUP that has rows, then one without, and ends with the other
// variant as a contrast.
TEST_F(PriceMatching, TheCupVariantReadsTheChosenCupsRowsOnly) {
    TMapping_drugsCUP_orvaneFrm f;
    // Set before show(), because the standard lists are read for this CUP when the screen appears.
    f.cup_orvane_ = kCup;
    f.show();
    // isVisible() is true only once the window itself is shown, so this has to come after show().
    EXPECT_TRUE(control<QLabel>(f, "cupNameLabel")->isVisible());
    EXPECT_EQ(labelText(f, "cupNameLabel"), kCup);
    EXPECT_EQ(control<QGroupBox>(f, "cloudDrugGroup")->title(),
              QStringLiteral("ตารางมาตรฐาน จาก CUP (On Cloud server)"));
    EXPECT_EQ(control<QGroupBox>(f, "cloudNonDrugListGroup")->title(), QStringLiteral("รหัสมาตรฐานจาก CUP"));
    EXPECT_EQ(column(f.standardDrugs(), "drugitems_vardola_id"), QStringList({"10"}));

    clickRow(f, "cxGrid1DBTableView1", "icode", "D02");
    clickRow(f, "cxGridDBTableView1", "drugitems_vardola_id", 10);
    pressMatch(f, "cxButton3", QMessageBox::Yes);
    EXPECT_EQ(drug("D02").text("did"), "200000000000000000000002");
    EXPECT_DOUBLE_EQ(drug("D02").value("unitprice").toDouble(), 2.25);

    control<QRadioButton>(f, "cxRadioButton1")->click();
    // Row 21 has the same type but belongs to another CUP, so it must be absent.
    EXPECT_EQ(column(f.standardNonDrugs(), "nondrugitems_dttm_vardola_id"), QStringList({"20"}));

    // A CUP without rows: empty lists, and the match cannot start.
    TMapping_drugsCUP_orvaneFrm empty;
    empty.cup_orvane_ = QStringLiteral("ไม่มีรายการ");
    empty.show();
    EXPECT_EQ(empty.standardDrugs()->rowCount(), 0);
    clickRow(empty, "cxGrid1DBTableView1", "icode", "D01");
    EXPECT_EQ(pressMatch(empty, "cxButton3", QMessageBox::Yes, false, true), kChooseBoth);

    // The Vardola variant shows no CUP.
    TMapping_drugs_1Frm vardola;
    vardola.show();
    EXPECT_FALSE(control<QLabel>(vardola, "cupNameLabel")->isVisible());
}

TEST_F(PriceMatching, EachKindIsListedAgainstItsStandardTypeAndMatchWritesItsPriceColumn) {
    // One kind of non-drug item: the button that selects it, the table and columns its price lives
    // in, the standard row to match, and the standard ids its list should hold.
    struct Case {
        const char* radio;
        Kind kind;
        QString code, table, codeColumn, priceColumn;
        int standardId;
        double price;
        QStringList standardIds;
    };
    // The price in a case is the unit_price of the standard row with its standardId. Service
    // charges and procedures share the type 'nondrugs' and so both list rows 1 and 4. The 250.5
    // also shows that the fraction is kept.
    const QList<Case> cases = {
        {"cxRadioButton1", Kind::ServiceCharge, "N02", "nondrugitems", "icode", "price", 1, 55, {"1", "4"}},
        {"cxRadioButton2",
         Kind::ThaiMedicine,
         "1",
         "health_med_operation_item",
         "health_med_operation_item_id",
         "price",
         2,
         200,
         {"2"}},
        {"cxRadioButton3", Kind::Dental, "T10", "dttm", "code", "opd_price1", 3, 350, {"3"}},
        {"cxRadioButton4", Kind::Procedure, "5", "er_oper_code", "er_oper_code", "price", 4, 250.5, {"1", "4"}},
    };
    TMapping_drugs_1Frm f;
    f.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radio);
        control<QRadioButton>(f, c.radio)->click();
        EXPECT_EQ(f.nonDrugType(), price_matching::kindTable(c.kind).standardType);
        EXPECT_EQ(column(f.standardNonDrugs(), "nondrugitems_dttm_vardola_id"), c.standardIds);
        // The grid names its key field icode for every kind, even where the table itself calls the
        // column code or er_oper_code.
        clickRow(f, "cxGridDBTableView2", "icode", c.code);
        clickRow(f, "cxGridDBTableView3", "nondrugitems_dttm_vardola_id", c.standardId);
        // Read before the match, because the label goes back to "..." afterwards. The same text,
        // the code followed by a space and the name, is the key of the check row looked up below.
        const QString codeName = labelText(f, "nonDrugCodeNameLabel");
        EXPECT_TRUE(codeName.startsWith(c.code + u' ')) << codeName.toStdString();
        EXPECT_EQ(labelText(f, "nonDrugCodeLabel"), c.code);

        const QDateTime before = nowToTheSecond();
        pressMatch(f, "cxButton11", QMessageBox::Yes);
        // Table and column names cannot be bound as parameters, so they are put into the text from
        // the fixed cases above. The code itself is bound.
        EXPECT_DOUBLE_EQ(
            sql::scalar(conn::healthCentre,
                        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(c.priceColumn, c.table, c.codeColumn),
                        {c.code})
                .toDouble(),
            c.price);
        const auto check = sql::first(
            conn::healthCentre, "SELECT last_update FROM check_update_d_nd_dttm_tovo WHERE code_name = ?", {codeName});
        ASSERT_TRUE(check.has_value());
        EXPECT_GE(check->value("last_update").toDateTime(), before);
        EXPECT_EQ(flagOf(f.nonDrugs(), "icode", c.code), "UPDATE");
        EXPECT_EQ(labelText(f, "nonDrugCodeNameLabel"), "...");
    }
    // Items not in use are not offered.
    control<QRadioButton>(f, "cxRadioButton1")->click();
    EXPECT_FALSE(column(f.nonDrugs(), "icode").contains("N03"));
    // Four kinds were matched once each, giving four check rows, while the shared staging table
    // has been cleared down to the latest row.
    EXPECT_EQ(count("check_update_d_nd_dttm_tovo"), 4);
    EXPECT_EQ(staged(), 1);

    // The check row made at the first match is updated at the next.
    sql::exec(conn::healthCentre, "UPDATE check_update_d_nd_dttm_tovo SET last_update = '2020-01-01 00:00:00'");
    // With the old times set to 2020, a time at or after this one can come only from the next
    // match. N02 now takes standard row 4, so its price goes from 55 to 250.5 without a fifth
    // check row.
    const QDateTime before = nowToTheSecond();
    clickRow(f, "cxGridDBTableView2", "icode", "N02");
    clickRow(f, "cxGridDBTableView3", "nondrugitems_dttm_vardola_id", 4);
    pressMatch(f, "cxButton11", QMessageBox::Yes);
    EXPECT_EQ(count("check_update_d_nd_dttm_tovo"), 4);
    EXPECT_GE(sql::scalar(conn::healthCentre,
                          "SELECT last_update FROM check_update_d_nd_dttm_tovo WHERE code_name LIKE 'N02 %'")
                  .toDateTime(),
              before);
    EXPECT_DOUBLE_EQ(sql::scalar(conn::healthCentre, "SELECT price FROM nondrugitems WHERE icode = 'N02'").toDouble(),
                     250.5);
}

// The kind has to be remembered together with the chosen item. If it were read from the radio
// button at the match, N01 would be looked for in the dental table.
TEST_F(PriceMatching, TheMatchWritesToTheKindTheItemWasChosenUnder) {
    TMapping_drugs_1Frm f;
    f.show();
    control<QRadioButton>(f, "cxRadioButton1")->click();
    clickRow(f, "cxGridDBTableView2", "icode", "N01");
    // The kind changes after the choice; the standard item comes from the dental list.
    control<QRadioButton>(f, "cxRadioButton3")->click();
    clickRow(f, "cxGridDBTableView3", "nondrugitems_dttm_vardola_id", 3);
    EXPECT_EQ(labelText(f, "nonDrugCodeLabel"), "N01");
    pressMatch(f, "cxButton11", QMessageBox::Yes);
    // N01 takes the dental price of 350 in its own table, and T10 keeps its seeded 300.
    EXPECT_DOUBLE_EQ(sql::scalar(conn::healthCentre, "SELECT price FROM nondrugitems WHERE icode = 'N01'").toDouble(),
                     350);
    EXPECT_DOUBLE_EQ(sql::scalar(conn::healthCentre, "SELECT opd_price1 FROM dttm WHERE code = 'T10'").toDouble(), 300);
}

// Lets two matches overlap on purpose, with row locks deciding the order instead of sleeps. Both
// load through the same staging table, so a copy that did not pick out its own row could give a
// drug the other one's price.
TEST_F(PriceMatching, TwoWorkstationsMatchingAtOnceEachCopyTheirOwnRow) {
    ensureHelperTable(helper_table::mappingDrugCupVardola);
    ensureHelperTable(helper_table::priceChange);
    // The two prices differ in every field, so a single value taken from the wrong staging row is
    // noticed.
    const price_matching::DrugPrice priceA{"ED", 0.35, 1.5, "AAAAAAAAAAAAAAAAAAAAAAAA"};
    const price_matching::DrugPrice priceB{"NED", 4.5, 7.25, "BBBBBBBBBBBBBBBBBBBBBBBB"};

    // What one thread needs and what it reports. The outcome and the error are read after join();
    // finished is read while the threads still run, which is why it is atomic.
    struct Workstation {
        QString connection, icode, file;
        price_matching::DrugPrice price;
        price_matching::Outcome outcome;
        std::string error;
        std::atomic<bool> finished = false;
    };
    // Separate files keep the two apart on disk, so the database tables are what they share.
    Workstation a{"workstationA", "D01", programDir->filePath("a/pexa_import.text"), priceA, {}, {}, {}};
    Workstation b{"workstationB", "D02", programDir->filePath("b/pexa_import.text"), priceB, {}, {}, {}};
    const auto run = [this](Workstation* w) {
        {
            // A Qt database connection may be used only in the thread that created it, so it is
            // opened here and not by the test's main thread.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), w->connection);
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setDatabaseName(hcDb);
            db.setUserName(server.user);
            db.setPassword(server.password);
            // An exception leaving a std::thread ends the whole program. It is kept as text and
            // checked after the join instead.
            try {
                w->outcome = price_matching::matchDrug(w->icode, w->price, w->file, {}, w->connection);
            } catch (const std::exception& e) {
                w->error = e.what();
            }
            db.close();
        }
        // The inner block has ended by now, so no QSqlDatabase handle is left. Removing a
        // connection while a handle still refers to it makes Qt warn that it is in use.
        QSqlDatabase::removeDatabase(w->connection);
        w->finished = true;
    };
    // Statements of other connections that are running (waiting) now.
    const auto running = [](const char* statementStart) {
        // The text is used as a LIKE pattern with a % added at the end, so a % inside it also
        // matches anything. That lets the caller skip the column list between SELECT and FROM.
        return sql::scalar(conn::healthCentre, "SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE ?",
                           {QString::fromLatin1(statementStart) + u'%'})
                   .toInt() > 0;
    };

    // B's drug is held elsewhere, so B's match stays open, its staging row loaded, while A's runs.
    std::thread threadB, threadA;
    {
        // The lock on D02 must be taken before thread B starts, or B could finish before A begins.
        // Inside this block the checks are EXPECT and not ASSERT: returning early would destroy a
        // thread that is still joinable, which ends the program.
        Transaction hold(conn::healthCentre);
        sql::select(conn::healthCentre, "SELECT icode FROM drugitems WHERE icode = 'D02' FOR UPDATE");
        threadB = std::thread(run, &b);
        // B waits where it locks its drug to compare and record the change.
        EXPECT_TRUE(waitUntil(
            [&] { return running("SELECT %FROM drugitems t INNER JOIN mapping_drug_cup_vardola_tovo"); }, 10000));
        // A starts only after B has been seen waiting or the wait has run out, so B's staging row
        // is already there when A loads its own.
        threadA = std::thread(run, &a);
        // A's match is done once it clears the older staging rows, where it waits for B's.
        EXPECT_TRUE(
            waitUntil([&] { return a.finished || running("DELETE FROM mapping_drug_cup_vardola_tovo"); }, 10000));
        // B still being open shows that the two matches really overlapped.
        EXPECT_FALSE(b.finished);
        // Releases D02 so that B can go on, and A after it if it waits for B's staging row. This
        // has to come before the joins, which would otherwise wait for a thread that waits for
        // this lock.
        hold.commit();
    }
    threadA.join();
    threadB.join();
    EXPECT_EQ(a.error, "");
    EXPECT_EQ(b.error, "");
    EXPECT_TRUE(a.outcome.done) << a.outcome.problem.toStdString();
    EXPECT_TRUE(b.outcome.done) << b.outcome.problem.toStdString();
    for (const Workstation* w : {&a, &b}) {
        const Row d = drug(w->icode);
        EXPECT_EQ(d.text("drugaccount"), w->price.drugaccount.toString()) << w->icode.toStdString();
        EXPECT_DOUBLE_EQ(d.value("unitcost").toDouble(), w->price.unit_cost.toDouble());
        EXPECT_DOUBLE_EQ(d.value("unitprice").toDouble(), w->price.unit_price.toDouble());
        EXPECT_EQ(d.text("did"), w->price.did.toString());
        // The stored time must equal the one the match returned, so a stamp taken from the other
        // workstation's row would fail here.
        EXPECT_EQ(d.value("last_update").toDateTime(), w->outcome.stamp);
    }
    // Whichever match finishes last leaves a single staging row behind.
    EXPECT_EQ(staged(), 1);
}

// The file on disk is swapped between writing and loading. The drug must still get the values
// passed to matchDrug, not those in the file that now carries the name.
TEST_F(PriceMatching, AMatchLoadsTheRowItWroteAndCheckedNotAFilePutInItsPlace) {
    const QString file = staging::path(staging::importFile);
    // Returns nothing if the file cannot be opened, so the later check fails with an empty text
    // instead of stopping here.
    const auto fileContent = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A match as usual.
    const auto first =
        price_matching::matchDrug("D01", {"ED", 0.35, 1.5, "100000000000000000000001"}, file, {}, conn::healthCentre);
    ASSERT_TRUE(first.done) << first.problem.toStdString();
    EXPECT_DOUBLE_EQ(drug("D01").value("unitprice").toDouble(), 1.5);

    // The next match's file is replaced by another program once it is written, before the row is loaded.
    price_matching::Outcome second;
    QByteArray writtenByTheMatch;
    // The first function runs the match on a connection of its own; the second runs while that
    // match is held, which is the moment for the swap.
    const QString error = runHeldAtCommitCheck(
        server, hcDb,
        [&](const QString& connection) {
            second = price_matching::matchDrug("D02", {"ED", 1.25, 3, "AMOX-DID"}, file, {}, connection);
        },
        [&] {
            // Read before the swap, to show that the match had already written its row. Otherwise
            // the replacement could simply have been overwritten.
            writtenByTheMatch = fileContent();
            QFile other(file + ".other");
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            // A well-formed file with the same header, so it cannot be turned away for its format.
            // Its values differ from the match's in every field.
            other.write("drugaccount|unit_cost|unit_price|did|last_update\r\n"
                        "NED|9|99|SWAPPED|2020-01-01 00:00:00\r\n");
            other.close();
            // QFile::rename does not replace an existing file, so the old one is removed first.
            ASSERT_TRUE(QFile::remove(file));
            ASSERT_TRUE(QFile::rename(file + ".other", file));
        });
    EXPECT_EQ(error, "");
    // The leading \r\n ties the match to the start of the line after the header.
    EXPECT_TRUE(writtenByTheMatch.contains("\r\nED|1.25|3|AMOX-DID|")) << writtenByTheMatch.toStdString();
    ASSERT_TRUE(second.done) << second.problem.toStdString();
    const Row d = drug("D02");
    EXPECT_EQ(d.text("drugaccount"), "ED");
    EXPECT_DOUBLE_EQ(d.value("unitcost").toDouble(), 1.25);
    EXPECT_DOUBLE_EQ(d.value("unitprice").toDouble(), 3);
    EXPECT_EQ(d.text("did"), "AMOX-DID");
    EXPECT_EQ(d.value("last_update").toDateTime(), second.stamp);
}

// The numbers in the settings decide which caption and button a CUP belongs to: orvane_2 gives
// cupCaption2 and cxButton2. Number 3 is left unset to show that its button is disabled.
TEST_F(PriceMatching, TheCupSubMenuShowsTheSiteCupsAndOpensTheChosenOne) {
    site::setValue("health_centre", "province", QStringLiteral("จังหวัดตัวอย่าง"));
    site::setValue("cup", "orvane_1", QStringLiteral("ภูทดลอง"));
    site::setValue("cup", "orvane_2", kCup);
    site::setValue("cup", "orvane_14", QStringLiteral("ปลายทาง"));
    TSe_hospital_orvaneFrm menu;
    menu.show();
    EXPECT_EQ(labelText(menu, "Heading"), QStringLiteral("Cup จังหวัดตัวอย่าง"));
    EXPECT_EQ(labelText(menu, "cupCaption2"), QStringLiteral("Cup ") + kCup);
    EXPECT_EQ(labelText(menu, "cupCaption14"), QStringLiteral("Cup ปลายทาง"));
    EXPECT_FALSE(control<QToolButton>(menu, "cxButton3")->isEnabled());

    QString opened, cupShown;
    QStringList standardIds;
    // Registered before the click, since the chosen screen opens as a modal window and click()
    // does not return until it is closed. The texts are copied out while the screen still exists.
    onNextModal([&](QWidget* w) {
        opened = w->objectName();
        // If another kind of window opened, the cast gives null and the lists stay empty. The name
        // recorded above then says what it was.
        if (auto* screen = qobject_cast<TMapping_drugsCUP_orvaneFrm*>(w)) {
            cupShown = screen->findChild<QLabel*>("cupNameLabel")->text();
            standardIds = column(screen->standardDrugs(), "drugitems_vardola_id");
        }
        // Ends the modal screen from inside, so that the click below can return.
        clickNamed(w, "Image1");
    });
    control<QToolButton>(menu, "cxButton2")->click();
    EXPECT_EQ(opened, "TMapping_drugsCUP_orvaneFrm");
    EXPECT_EQ(cupShown, kCup);
    // Id 10 is the one drug in use for kCup, so the choice in the menu has reached the query and
    // not just the label.
    EXPECT_EQ(standardIds, QStringList({"10"}));
    EXPECT_EQ(menu.cup_orvane_, kCup);
}

TEST_F(PriceMatching, TheOnlineServiceSubMenuOpensTheVardolaVariant) {
    TSe_HosVarDolaFrm menu;
    menu.show();
    QString opened;
    // Same order as in the CUP menu test: the handler is set first, because the click blocks until
    // the opened screen is closed.
    onNextModal([&](QWidget* w) {
        opened = w->objectName();
        clickNamed(w, "Image1");
    });
    control<QToolButton>(menu, "cxButton3")->click();
    EXPECT_EQ(opened, "TMapping_drugs_1Frm");
}

namespace {
// The health-centre connection runs through a relay that can cut the line at a COMMIT.
class PriceMatchingLostLine : public RelayedLine<PriceMatching> {
protected:
    // The tests of this class call the match without showing a screen, so the helper tables are
    // made here, before any cut is set up.
    void SetUp() override {
        RelayedLine<PriceMatching>::SetUp();
        ensureHelperTable(helper_table::mappingDrugCupVardola);
        ensureHelperTable(helper_table::checkUpdateDrugs);
        ensureHelperTable(helper_table::priceChange);
    }
};
} // namespace

// Does not prescribe the outcome of a case, only that the report and the database agree. After a
// lost answer the row is stored and done must be true; where the price is not stored, the match
// must return false or throw.
TEST_F(PriceMatchingLostLine, AMatchWhoseCommitWasCutIsToldByWhetherItWasStored) {
    using Cut = TcpProxy::Cut;
    // The cases use different items, so one cannot hide the result of another. The prices end in
    // .5, which a binary number holds exactly, so the query below can compare them with =.
    const struct {
        const char* what;
        Cut cut;
        bool drug;
        const char* code;
        double price;
    } cases[] = {
        {"drug, commit done and answer lost", Cut::AfterServer, true, "D01", 11.5},
        {"drug, commit never sent", Cut::BeforeServer, true, "D02", 12.5},
        {"non-drug, commit done and answer lost", Cut::AfterServer, false, "N01", 13.5},
        {"non-drug, commit never sent", Cut::BeforeServer, false, "N02", 14.5},
    };
    const QString file = programDir->filePath("staging/pexa_import.text");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, as it applies to the next COMMIT only.
        proxy->cutAtNextQuery("COMMIT", c.cut);
        // Stays false if the match throws, so an exception counts as being told that nothing was
        // stored.
        bool told = false;
        try {
            if (c.drug)
                told = price_matching::matchDrug(c.code, {"ED", 1.0, c.price, "X"}, file).done;
            else
                told = price_matching::matchNonDrug(Kind::ServiceCharge, c.code,
                                                    QStringLiteral("%1 name").arg(QString::fromLatin1(c.code)), c.price,
                                                    file)
                           .done;
        } catch (const DbError& e) {
            EXPECT_FALSE(e.message().trimmed().isEmpty());
        }
        const QString table = c.drug ? "drugitems" : "nondrugitems";
        const QString column = c.drug ? "unitprice" : "price";
        // The locking read waits for a transaction that still holds the row, such as one the
        // server has not yet given up after the cut, and then sees the latest committed price. A
        // plain read could answer too early.
        const int priced = sql::scalar(conn::healthCentre,
                                       QStringLiteral("SELECT count(*) FROM %1 WHERE icode = ? AND %2 = ? "
                                                      "LOCK IN SHARE MODE")
                                           .arg(table, column),
                                       {c.code, c.price})
                               .toInt();
        EXPECT_EQ(priced, told ? 1 : 0) << (told ? "told matched" : "told not matched");
        // The record of the price change must be there exactly when the price is. One without the
        // other would mean that they were not stored together.
        EXPECT_EQ(count(helper_table::priceChange, QStringLiteral("item_code = '%1'").arg(c.code)), told ? 1 : 0);
    }
}

// A server that is a while in coming back after the answer to a match's commit was lost: the screen's
// thread goes on (Windows never marks the program "not responding") behind the small window that says
// the save is being checked, and the match is told stored once that is known.
TEST_F(PriceMatchingLostLine, LookingUpALostMatchKeepsTheScreenAliveBehindAWaitWindow) {
    // Uses the connection once before the cut is set, so the match starts on a line that is
    // already open.
    sql::scalar(conn::healthCentre, "SELECT 1");
    proxy->cutAtNextQuery("COMMIT", TcpProxy::Cut::AfterServer);
    int ticks = 0;
    QString shown;
    // The timer can fire only while this thread's event loop runs, so the number of ticks measures
    // whether the screen stayed alive during the call.
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        // Looks for the wait window by its object name, so another modal window would not be
        // counted. The text is copied because the window is gone by the time it is checked.
        if (QWidget* w = QApplication::activeModalWidget(); w && w->objectName() == waitWindowName)
            if (auto* label = w->findChild<QLabel*>("waitText")) shown = label->text();
    });
    tick.start();
    // Refuses new connections and leaves the open one alone, so the match gets as far as its
    // COMMIT. The 1500 ms run from here, and the lookup cannot reconnect until they are over.
    proxy->refuseNewConnectionsFor(1500);
    const auto outcome =
        price_matching::matchDrug("D01", {"ED", 1.0, 21.5, "X"}, programDir->filePath("staging/pexa_import.text"));
    tick.stop();
    EXPECT_TRUE(outcome.done) << outcome.problem.toStdString();
    // At 50 ms a tick, 1500 ms allow about 30. Asking for 10 leaves room for a slow machine, while
    // a blocked thread would give close to none.
    EXPECT_GE(ticks, 10) << "the screen's thread stood still while the save was looked up";
    EXPECT_EQ(shown, checkingSaveText);
    // The wait window must be closed again by the time the match returns, or the screen behind it
    // would stay locked.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(count("drugitems", "icode = 'D01' AND unitprice = 21.5"), 1);
}
