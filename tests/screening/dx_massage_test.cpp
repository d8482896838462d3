/*
 * Drives the Thai medicine diagnosis screen through its widgets against a seeded database, and
 * checks both what the form shows and what ends up in ovstdiag. A typical test builds the form,
 * sets both dates so the visit list runs, clicks a visit, picks a diagnosis by quick button or
 * search, and presses cxButton13. Dialogs open during that press, so the helper that answers one
 * is armed before it. A successful add runs the list again and drops the selected visit, so a test
 * that adds twice clicks the visit twice. The last test leaves the form out and calls
 * thai_medicine::addDiagnosis over a relay that breaks the connection.
 */
#include "data/sql.h"
#include "screening/dx_massage.h"
#include "screening/dx_massage_sql.h"
#include "support/gui.h"
#include "support/tcp_proxy.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/rows_model.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {
// Compared as the start of the message in the refusal test, so the form may add more text after
// it.
const QString missing = "กรุณากรอกให้ครบถ้วน อย่าให้มี ... หรือ VN มีค่าว่าง";

// Visits of 1 to 2 March 2024 (V5 belongs to a patient without an address row, V6 is on 5 March):
//   V1 670301080000  one herbal drug and paracetamol, principal J00 (diagtype 1) written after a Z000
//   V2 670302090000  two herbal drugs, J00 and U643
//   V3 670302100000  paracetamol only, J00
//   V4 670301110000  no drugs, a lower-case u7505 only
//   V7 670302120000  one herbal drug, no diagnosis row at all
class DxMassage : public DbTest {
protected:
    // Other tests lean on exact numbers here. The seven ovstdiag rows are the baseline of the
    // "nothing written" checks, and the serial stands at 100, so the first added diagnosis gets
    // 101. Patient 000000003 has tmbpart 99, for which thaiaddress has no row; that is what keeps
    // visit 670301120000 off the list. Adding a row here means checking those counts.
    void SetUp() override {
        DbTest::SetUp();
        seed("INSERT INTO thaiaddress (addressid, name, full_name, chwpart, amppart, tmbpart, codetype) VALUES "
             "('100101', 'ในเมือง', 'ต.ในเมือง อ.เมือง จ.ทดสอบ', '10', '01', '01', '3'),"
             "('100100', 'เมือง', 'อ.เมือง จ.ทดสอบ', '10', '01', '00', '2');"
             "INSERT INTO patient (hos_guid, hn, pname, fname, lname, addrpart, moopart, chwpart, amppart, tmbpart) "
             "VALUES "
             "('{P1}', '000000001', 'นาย', 'สมชาย', 'ใจดี', '12', '3', '10', '01', '01'),"
             "('{P2}', '000000002', 'นาง', 'สมศรี', 'มีสุข', '45', '5', '10', '01', '01'),"
             "('{P3}', '000000003', 'นาย', 'ไม่มี', 'ที่อยู่', '1', '1', '10', '01', '99');"
             "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate) VALUES "
             "('{S1}', '670301080000', '000000001', '2024-03-01'), ('{S2}', '670302090000', '000000002', '2024-03-02'),"
             "('{S3}', '670302100000', '000000001', '2024-03-02'), ('{S4}', '670301110000', '000000002', '2024-03-01'),"
             "('{S5}', '670301120000', '000000003', '2024-03-01'), ('{S6}', '670305080000', '000000001', '2024-03-05'),"
             "('{S7}', '670302120000', '000000002', '2024-03-02');"
             "INSERT INTO drugitems (icode, name, strength, did) VALUES ('1000001', 'ฟ้าทะลายโจร', '500 mg', '41100'),"
             "('1000002', 'ขมิ้นชัน', '250 mg', '40200'), ('1000003', 'Paracetamol', '500 mg', '10100');"
             "INSERT INTO opitemrece (hos_guid, vn, hn, icode) VALUES "
             "('{O1}', '670301080000', '000000001', '1000001'), ('{O2}', '670301080000', '000000001', '1000003'),"
             "('{O3}', '670302090000', '000000002', '1000001'), ('{O4}', '670302090000', '000000002', '1000002'),"
             "('{O5}', '670302100000', '000000001', '1000003'), ('{O6}', '670301120000', '000000003', '1000001'),"
             "('{O7}', '670305080000', '000000001', '1000001'), ('{O8}', '670302120000', '000000002', '1000002');"
             "INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate, vsttime, diagtype, doctor, hos_guid) VALUES "
             "(1, '670301080000', 'Z000', '000000001', '2024-03-01', '08:05:00', '2', '0002', '{D1}'),"
             "(2, '670301080000', 'J00', '000000001', '2024-03-01', '08:00:00', '1', '0001', '{D2}'),"
             "(3, '670302090000', 'J00', '000000002', '2024-03-02', '09:00:00', '1', '0001', '{D3}'),"
             "(4, '670302090000', 'U643', '000000002', '2024-03-02', '09:00:00', '4', '0001', '{D4}'),"
             "(5, '670302100000', 'J00', '000000001', '2024-03-02', '10:00:00', '1', '0001', '{D5}'),"
             "(6, '670301110000', 'u7505', '000000002', '2024-03-01', '11:00:00', '1', '0001', '{D6}'),"
             "(7, '670301120000', 'J00', '000000003', '2024-03-01', '12:00:00', '1', '0001', '{D7}');"
             "INSERT INTO serial (name, serial_no) VALUES ('ovst_diag_id', 100);"
             "INSERT INTO icd10_sss (code, name) VALUES ('J00', 'Acute nasopharyngitis'),"
             "('Z000', 'General medical examination');"
             "INSERT INTO icd10_health_med (icd10, name) VALUES ('U643', 'ไอ'), ('U6530', 'คออักเสบ'), ('U5619', 'ไข้หวัด "
             " ไม่ระบุรายละเอียด'), ('U7505', 'ปวดกล้ามเนื้อ'), ('U667', 'ปวดท้อง'), ('U6670', 'จุกเสียดแน่นท้อง'), ('U6680', "
             "'ท้องอืด'), ('U6984', 'ท้องผูก'), ('U5010', 'ลมปลายปัตคาด'), ('U5720', 'ปวดเอว'), ('U7710', 'ลมจับโปง');");
    }

    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. A
    // wrong name is reported with its text and null comes back, so callers must pass names the
    // form really has.
    template <typename T> T* named(TDx_massageFrm& f, const char* name) {
        T* w = f.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString label(TDx_massageFrm& f, const char* name) { return named<QLabel>(f, name)->text(); }

    // The list stays empty until both dates are set, so the second call is the one that fills it.
    // The default range of 1 to 2 March leaves out the visit of 5 March.
    void setDates(TDx_massageFrm& f, QDate from = QDate(2024, 3, 1), QDate to = QDate(2024, 3, 2)) {
        named<DateBox>(f, "cxDateEdit1")->setDate(from);
        named<DateBox>(f, "cxDateEdit2")->setDate(to);
    }

    // Rows are found by visit number because the order depends on the herbal drug counts and
    // changes with the range. An unlisted visit records a failure and gives -1.
    int rowOf(TDx_massageFrm& f, const QString& vn) {
        for (int r = 0; r < f.visits()->rowCount(); ++r)
            if (f.visits()->row(r).text("vn") == vn) return r;
        ADD_FAILURE() << "visit not listed: " << vn.toStdString();
        return -1;
    }

    void clickRow(QTableView* grid, int row) {
        const QModelIndex index = grid->model()->index(row, grid->model()->columnCount() - 1);
        // Scrolling comes first because visualRect gives viewport coordinates, and a cell outside
        // the visible part could not be hit. The click goes to the viewport, the widget of a table
        // view that receives mouse events over its cells.
        grid->scrollTo(index);
        const QRect cell = grid->visualRect(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    void clickVisit(TDx_massageFrm& f, const QString& vn) { clickRow(named<QTableView>(f, "cxGrid1"), rowOf(f, vn)); }

    QStringList listedVns(TDx_massageFrm& f) {
        QStringList vns;
        for (int r = 0; r < f.visits()->rowCount(); ++r)
            vns << f.visits()->row(r).text("vn");
        return vns;
    }
    int dxThai(TDx_massageFrm& f, const QString& vn) {
        const int r = rowOf(f, vn);
        // An unlisted visit gives -1, which no expected count equals, and the model is not asked
        // for a row that does not exist.
        return r < 0 ? -1 : f.visits()->row(r).value("Dx_thai_").toInt();
    }

    // Presses "เพิ่ม Diag" as the user does and answers the confirmation, if one comes.
    void add(TDx_massageFrm& f, QMessageBox::StandardButton answer = QMessageBox::Yes) {
        // The answer is armed before the click because the confirmation is modal: the click does
        // not return until somebody has answered it.
        answerNextQuestion(answer);
        QTest::mouseClick(named<QPushButton>(f, "cxButton13"), Qt::LeftButton);
    }
};
} // namespace

// Sorting is by herbal drug count, highest first. Visits with equal counts are expected in
// ascending visit number: 670301080000 and 670302120000 have one each, 670301110000 and
// 670302100000 have none.
TEST_F(DxMassage, ListsTheVisitsOfTheRangeWithMostHerbalDrugsFirst) {
    TDx_massageFrm f;
    f.show();
    EXPECT_EQ(f.visits()->rowCount(), 0) << "nothing is listed before both dates are set";
    setDates(f);
    // Herbal drugs 2, 1, 1, 0, 0; the visit of the patient without an address row and the visit of
    // 5 March are not listed.
    EXPECT_EQ(listedVns(f),
              QStringList({"670302090000", "670301080000", "670302120000", "670301110000", "670302100000"}));
    const Row& top = f.visits()->row(0);
    EXPECT_EQ(top.value("Drug_thai_").toInt(), 2);
    EXPECT_EQ(top.value("Dx_thai_").toInt(), 1);
    EXPECT_EQ(top.text("hn"), "000000002");
    EXPECT_EQ(top.text("name_"), "นางสมศรี มีสุข");
    // Built from addrpart 45, moopart 5 and the full_name of the thaiaddress row 100101, which is
    // the patient's chwpart, amppart and tmbpart joined. The two spaces after the house number are
    // part of the expected text.
    EXPECT_EQ(top.text("address_"), "45  ม. 5 ต.ในเมือง อ.เมือง จ.ทดสอบ");
    EXPECT_EQ(dxThai(f, "670301110000"), 1) << "a lower-case u code counts";
    EXPECT_EQ(dxThai(f, "670301080000"), 0);

    // Either date re-runs the list: the later range brings in 5 March and drops 1 March.
    named<DateBox>(f, "cxDateEdit2")->setDate(QDate(2024, 3, 5));
    // The five visits from before plus 670305080000.
    EXPECT_EQ(f.visits()->rowCount(), 6);
    named<DateBox>(f, "cxDateEdit1")->setDate(QDate(2024, 3, 2));
    // The two visits of 1 March are gone. The visit of 5 March has one herbal drug, so it sorts
    // after 670302120000 and before the visit with none.
    EXPECT_EQ(listedVns(f), QStringList({"670302090000", "670302120000", "670305080000", "670302100000"}));
}

// The cases cover the combinations of herbal drug and U code: drug only, both, neither, and code
// only. The last one repeats "drug only" for a visit without a diagnosis row.
TEST_F(DxMassage, ClickOnAVisitShowsItsDiagnosesDrugsAndStatus) {
    // vnLabel is kept apart from vn because they can differ: 670302120000 has no diagnosis row and
    // shows an empty number, although the row was clicked. The expected icd10 order is not
    // insertion order either, since J00 comes before Z000, which has the lower ovst_diag_id.
    struct Case {
        const char* vn;
        const char* status;
        QString vnLabel;
        QStringList icd10;
        QStringList drugs;
    } cases[] = {
        {"670301080000",
         "มียาสมุนไพร แต่ยังไม่มี DIAG U",
         "670301080000",
         {"J00", "Z000"},
         {"ฟ้าทะลายโจร 500 mg", "Paracetamol 500 mg"}},
        {"670302090000",
         "มียาสมุนไพร และมี DIAG U แล้ว",
         "670302090000",
         {"J00", "U643"},
         {"ฟ้าทะลายโจร 500 mg", "ขมิ้นชัน 250 mg"}},
        {"670302100000", "ไม่มียาสมุนไพร", "670302100000", {"J00"}, {"Paracetamol 500 mg"}},
        // Shown after a visit with a status of its own: it never keeps the text of the visit before.
        {"670301110000", "มี DIAG U แล้ว ไม่มียาสมุนไพร", "670301110000", {"u7505"}, {}},
        {"670302120000", "มียาสมุนไพร แต่ยังไม่มี DIAG U", "", {}, {"ขมิ้นชัน 250 mg"}},
    };
    // One form serves all the cases in turn, so a label or grid that kept the previous visit's
    // content would fail the next case.
    TDx_massageFrm f;
    f.show();
    setDates(f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vn);
        clickVisit(f, c.vn);
        EXPECT_EQ(label(f, "cxLabel7"), c.status);
        EXPECT_EQ(label(f, "cxLabel5"), c.vnLabel);
        EXPECT_EQ(label(f, "cxLabel6"), f.visits()->row(rowOf(f, c.vn)).text("name_"));
        QStringList icd10, drugs;
        for (int r = 0; r < f.diagnoses()->rowCount(); ++r)
            icd10 << f.diagnoses()->row(r).text("icd10");
        for (int r = 0; r < f.drugs()->rowCount(); ++r)
            drugs << f.drugs()->row(r).text("drugs_");
        EXPECT_EQ(icd10, c.icd10);
        EXPECT_EQ(drugs, c.drugs);
    }
    // Diagnosis names come from icd10_sss, or from the Thai medicine list when it has none.
    clickVisit(f, "670302090000");
    EXPECT_EQ(f.diagnoses()->row(0).text("name_icd10_"), "Acute nasopharyngitis");
    EXPECT_EQ(f.diagnoses()->row(1).text("name_icd10_"), "ไอ");
}

// The visit has two diagnosis rows with different times and doctors, so the copied values show
// which row was the source: 08:00:00 and 0001 come from J00, while Z000 has 08:05:00 and 0002.
TEST_F(DxMassage, AddingCopiesThePrincipalDiagnosisRowWithTypeFour) {
    TDx_massageFrm f;
    f.show();
    setDates(f);
    clickVisit(f, "670301080000");
    // Confirms that the visit starts without a U code, so the row found below can only come from
    // the add.
    ASSERT_EQ(label(f, "cxLabel7"), "มียาสมุนไพร แต่ยังไม่มี DIAG U");
    named<QPushButton>(f, "cxButton2")->click();
    EXPECT_EQ(label(f, "cxLabel4"), "U643 ไอ");
    add(f);

    const auto added =
        sql::select(conn::healthCentre, "SELECT * FROM ovstdiag WHERE vn = '670301080000' AND icd10 = 'U643'");
    // Must hold before first() is called, which needs a non-empty list.
    ASSERT_EQ(added.size(), 1);
    const Row& r = added.first();
    EXPECT_EQ(r.value("vstdate").toDate(), QDate(2024, 3, 1));
    EXPECT_EQ(r.text("vsttime"), "08:00:00") << "from the principal row, not the Z000 row";
    EXPECT_EQ(r.text("doctor"), "0001");
    EXPECT_EQ(r.text("hn"), "000000001");
    // The one copied column that changes: the principal row has type 1.
    EXPECT_EQ(r.text("diagtype"), "4");
    // The serial row was seeded at 100 and the new id is the next number, not one more than the
    // highest ovst_diag_id in the table, which would be 8.
    EXPECT_EQ(r.value("ovst_diag_id").toInt(), 101);
    // Braces and upper-case hexadecimal in groups of 8-4-4-4-12, with the anchors ruling out
    // anything before or after.
    EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
                    .match(r.text("hos_guid"))
                    .hasMatch())
        << r.text("hos_guid").toStdString();

    // The list is run again: the count rose, the selected visit is dropped, the choice stays.
    EXPECT_EQ(dxThai(f, "670301080000"), 1);
    // Three dots stand for "nothing selected". Dropping the visit means that a second press
    // without a new click is refused instead of adding to the old visit.
    EXPECT_EQ(label(f, "cxLabel5"), "...");
    EXPECT_EQ(label(f, "cxLabel6"), "...");
    EXPECT_EQ(f.diagnoses()->rowCount(), 0);
    EXPECT_EQ(f.drugs()->rowCount(), 0);
    EXPECT_EQ(label(f, "cxLabel4"), "U643 ไอ");

    // The same diagnosis again is a second row; the status now says both are there.
    clickVisit(f, "670301080000");
    EXPECT_EQ(label(f, "cxLabel7"), "มียาสมุนไพร และมี DIAG U แล้ว");
    add(f);
    EXPECT_EQ(count("ovstdiag", "vn = '670301080000' AND icd10 = 'U643'"), 2);
    EXPECT_EQ(dxThai(f, "670301080000"), 2);
}

// All eight codes go to one visit, so the final count also shows that they add up. U667 and U6670
// both occur, so the check compares whole codes, not beginnings.
TEST_F(DxMassage, EveryQuickButtonAddsItsDiagnosis) {
    const std::pair<const char*, const char*> buttons[] = {
        {"cxButton2", "U643"}, {"cxButton4", "U6530"}, {"cxButton5", "U5619"}, {"cxButton6", "U7505"},
        {"cxButton7", "U667"}, {"cxButton8", "U6670"}, {"cxButton9", "U6680"}, {"cxButton10", "U6984"},
    };
    TDx_massageFrm f;
    f.show();
    setDates(f);
    for (const auto& [button, code] : buttons) {
        SCOPED_TRACE(button);
        // Needed in every round, because the add of the round before dropped the selection.
        clickVisit(f, "670302100000");
        named<QPushButton>(f, button)->click();
        add(f);
        EXPECT_EQ(count("ovstdiag", QString("vn = '670302100000' AND diagtype = '4' AND icd10 = '%1'").arg(code)), 1);
    }
    // One for each button. The visit's own J00 is not a U code and does not count.
    EXPECT_EQ(dxThai(f, "670302100000"), 8);
}

// Each case gets a new form with its dates set, and prepare brings it to a state in which the add
// must be refused. The database is shared by the cases, so the row count must still be the seeded
// 7 after each.
TEST_F(DxMassage, RefusalsWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(TDx_massageFrm&)> prepare;
        QString message;
    } cases[] = {
        {"no visit", [this](TDx_massageFrm& f) { named<QPushButton>(f, "cxButton2")->click(); }, missing},
        {"no diagnosis", [this](TDx_massageFrm& f) { clickVisit(f, "670301080000"); }, missing},
        {"visit without a diagnosis row",
         [this](TDx_massageFrm& f) {
             clickVisit(f, "670302120000");
             named<QPushButton>(f, "cxButton2")->click();
         },
         missing},
        {"selection dropped by the list",
         [this](TDx_massageFrm& f) {
             clickVisit(f, "670301080000");
             named<QPushButton>(f, "cxButton2")->click();
             // A date change runs the list again, which drops the visit but keeps the diagnosis.
             // The refusal therefore comes from the lost visit alone.
             named<DateBox>(f, "cxDateEdit2")->setDate(QDate(2024, 3, 3));
         },
         missing},
        {"chosen text not in the Thai medicine list",
         [this](TDx_massageFrm& f) {
             // The deletion lasts for the rest of the test. Keep this case last, and use another
             // diagnosis afterwards, as the part below does with cxButton4 (U6530).
             seed("DELETE FROM icd10_health_med WHERE icd10 = 'U643';");
             clickVisit(f, "670301080000");
             named<QPushButton>(f, "cxButton2")->click();
         },
         "ไม่พบ Diag แผนไทย"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDx_massageFrm f;
        f.show();
        setDates(f);
        c.prepare(f);
        QString message;
        closeNextMessage(&message);
        // Pressed directly instead of through add(), which would arm an answer for a question that
        // does not come in these cases.
        QTest::mouseClick(named<QPushButton>(f, "cxButton13"), Qt::LeftButton);
        // If no message box appeared, message is still empty and this fails, so a silent refusal
        // does not pass.
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        EXPECT_EQ(count("ovstdiag"), 7);
    }

    // No to the confirmation writes nothing either.
    TDx_massageFrm f;
    f.show();
    setDates(f);
    clickVisit(f, "670302100000");
    named<QPushButton>(f, "cxButton4")->click();
    QString question;
    answerNextQuestion(QMessageBox::No, &question);
    QTest::mouseClick(named<QPushButton>(f, "cxButton13"), Qt::LeftButton);
    EXPECT_EQ(question, "ยืนยัน นำเข้าข้อมูล");
    EXPECT_EQ(count("ovstdiag"), 7);
    EXPECT_EQ(label(f, "cxLabel5"), "670302100000") << "the visit stays selected";
}

// The search matches parts of the code as well as parts of the name, and a clicked result fills
// cxLabel4 just as a quick button does.
TEST_F(DxMassage, SearchFollowsTheTypedTextAndAClickChoosesTheRow) {
    TDx_massageFrm f;
    f.show();
    auto* box = named<QLineEdit>(f, "Edit1");
    // Reads the model at the moment of the call, so it reflects the text typed so far.
    auto results = [&f]() {
        QStringList texts;
        for (int r = 0; r < f.healthMed()->rowCount(); ++r)
            texts << f.healthMed()->row(r).text("dx_name_th_");
        return texts;
    };
    // After the last letter the list already matches the whole text in the box.
    typeText(box, "ปวดท");
    EXPECT_EQ(results(), QStringList({"U667 ปวดท้อง"}));
    // typeText adds to what is in the box, so the Thai text has to go first.
    box->clear();
    typeText(box, "U66");
    EXPECT_EQ(results(), QStringList({"U667 ปวดท้อง", "U6670 จุกเสียดแน่นท้อง", "U6680 ท้องอืด"}));
    pressKey(box, Qt::Key_Backspace);
    // With "U6" left in the box the matches are U643, U6530, U667, U6670, U6680 and U6984.
    EXPECT_EQ(results().size(), 6) << "every code with U6 in it";
    // A text with a quote is only a text.
    box->setText("'");
    EXPECT_TRUE(results().isEmpty());

    box->setText("ท้องอืด");
    // Makes sure that row 0 exists and is the intended one before it is clicked.
    ASSERT_EQ(results().size(), 1);
    clickRow(named<QTableView>(f, "cxGrid4"), 0);
    EXPECT_EQ(label(f, "cxLabel4"), "U6680 ท้องอืด");
}

TEST_F(DxMassage, ARowTheDatabaseRefusesIsReportedAndTheVisitStaysAsItWas) {
    // Some databases keep one row per visit and code.
    seed("ALTER TABLE ovstdiag ADD UNIQUE KEY ux_vn_icd10 (vn, icd10);");
    TDx_massageFrm f;
    f.show();
    setDates(f);
    clickVisit(f, "670302090000");
    named<QPushButton>(f, "cxButton2")->click();
    QString error;
    answerNextQuestion(QMessageBox::Yes);
    // Two dialogs follow one press: the confirmation, answered by the line above, and then the
    // error box, which this handler takes. It notes the object name to tell the error box from
    // another dialog, and must accept it, or the click below would not return.
    onNextModal([&error](QWidget* w) {
        error = w->objectName() + ": " + (qobject_cast<QMessageBox*>(w) ? qobject_cast<QMessageBox*>(w)->text() : "");
        if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
    });
    QTest::mouseClick(named<QPushButton>(f, "cxButton13"), Qt::LeftButton);
    EXPECT_TRUE(error.startsWith("pexaErrorBox: ")) << error.toStdString();
    EXPECT_TRUE(error.contains("Duplicate")) << error.toStdString();
    // J00 and U643 from the seed, and nothing more.
    EXPECT_EQ(count("ovstdiag", "vn = '670302090000'"), 2);
    EXPECT_TRUE(f.isVisible());
}

namespace {
// The health-centre connection runs through a relay that can drop the line while a statement runs.
class DxMassageLostLine : public RelayedLine<DxMassage> {};
} // namespace

TEST_F(DxMassageLostLine, ADiagnosisWhoseLineDroppedIsStoredExactlyWhenToldAdded) {
    // The server takes a while over every added row, so the line can drop while it works.
    seed("CREATE TRIGGER slow_diagnosis AFTER INSERT ON ovstdiag FOR EACH ROW SET @slept = SLEEP(2);");
    using Cut = TcpProxy::Cut;
    // Each case has its own code, so a row left by one case is not counted in the next. The two
    // COMMIT cases look alike to the client but differ on the server: with AfterServer the row is
    // stored, with BeforeServer it is not.
    const struct {
        const char* what;
        const char* code;
        std::function<void(TcpProxy&)> fault;
    } cases[] = {
        {"dropped while the row is written", "U643", [](TcpProxy& p) { p.dropAfter(800); }},
        {"commit done, answer lost", "U6530", [](TcpProxy& p) { p.cutAtNextQuery("COMMIT", Cut::AfterServer); }},
        {"commit never sent", "U5619", [](TcpProxy& p) { p.cutAtNextQuery("COMMIT", Cut::BeforeServer); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Armed before the call, because the fault has to strike while addDiagnosis is running.
        c.fault(*proxy);
        // Stays false when an exception is thrown, so an error counts as "not added".
        bool told = false;
        try {
            told = thai_medicine::addDiagnosis("670302100000", c.code);
        } catch (const DbError& e) {
            EXPECT_FALSE(e.message().trimmed().isEmpty());
        }
        // A locking read waits until the lost session's work has ended one way or the other.
        const int stored =
            sql::scalar(conn::healthCentre, QStringLiteral("SELECT count(*) FROM ovstdiag WHERE vn = '670302100000' "
                                                           "AND icd10 = '%1' LOCK IN SHARE MODE")
                                                .arg(c.code))
                .toInt();
        // An error must mean that no row exists. When the commit is done but its answer is lost,
        // the row is stored, so simply passing the connection error on would fail here: the result
        // has to match what the server kept.
        EXPECT_EQ(stored, told ? 1 : 0) << (told ? "told added" : "told not added");
    }
}
