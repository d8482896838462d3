/*
 * Drives the breast self-examination screen against a test database. The screening date and
 * village decide which women are listed, and a double-click on one of them records a visit across
 * several tables and moves her to the visits list. The tests fill in the screen through
 * setUpScreen, choose a diagnosis by radio button where they need one, and read the outcome from
 * the two lists, the form's public fields and the tables. The date must be set, and the village
 * chosen, before a row can be double-clicked.
 */
#include "ui/date_box.h"
#include "ui/rows_model.h"
#include "data/sql.h"
#include "data/vn.h"
#include "screening/breast_self_exam.h"
#include "support/gui.h"
#include "support/test_db.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {
// Holds ten people chosen around the rules of the women list, plus helpers that fill in the screen
// and act on its grid.
class BreastSelfExam : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // On 1 March 2024 persons 1 and 2 are exactly 30 and 70, the two ends of the age range.
        // Person 3 is one day short of 30 and person 4 is already 71. Persons 5 to 10 are of a
        // fitting age and each fails by one thing: sex, death, village, nationality, a screening
        // on that date, or residence type 4. A change to one of these rows can make a rule go
        // untested.
        seed("INSERT INTO village (village_id, village_moo, village_name) VALUES (1, '0', 'นอกเขต'), (2, '2', 'บ้านหนองบัว'),"
             "(3, '3', 'บ้านโคกสูง');"
             "INSERT INTO house (house_id, address, village_id) VALUES (1, '1/1', 2), (2, '9', 1), (3, '5', 3);"
             "INSERT INTO person (person_id, patient_hn, pname, fname, lname, sex, birthdate, age_y, death, nationality, "
             "house_regist_type_id, person_discharge_id, village_id, house_id, pttype, pttype_hospmain, pttype_hospsub) VALUES "
             "(1, '000000001', 'นาง', 'สามสิบ', 'พอดี', '2', '1994-03-01', 30, 'n', '99', 1, 9, 2, 1, '89', '99800', '99801'),"
             "(2, '000000002', 'นาง', 'เจ็ดสิบ', 'พอดี', '2', '1954-03-01', 70, 'n', '99', 3, 9, 2, 1, '89', '99800', '99801'),"
             "(3, '000000003', 'นาง', 'ยังไม่', 'สามสิบ', '2', '1994-03-02', 29, 'n', '99', 1, 9, 2, 1, '89', '99800', '99801'),"
             "(4, '000000004', 'นาง', 'เกิน', 'เจ็ดสิบ', '2', '1953-02-28', 71, 'n', '99', 1, 9, 2, 1, '89', '99800', '99801'),"
             "(5, '000000005', 'นาย', 'ผู้ชาย', 'หนึ่ง', '1', '1970-01-01', 54, 'n', '99', 1, 9, 2, 1, '89', '99800', '99801'),"
             "(6, '000000006', 'นาง', 'เสียชีวิต', 'แล้ว', '2', '1970-01-01', 54, 'y', '99', 1, 9, 2, 1, '89', '99800', '99801'),"
             "(7, '000000007', 'นาง', 'นอก', 'เขต', '2', '1970-01-01', 54, 'n', '99', 1, 9, 1, 2, '89', '99800', '99801'),"
             "(8, '000000008', 'Mrs', 'Foreign', 'Resident', '2', '1970-01-01', 54, 'n', '48', 1, 9, 2, 1, '89', '99800', '99801'),"
             "(9, '000000009', 'นาง', 'ตรวจ', 'แล้ว', '2', '1970-01-01', 54, 'n', '99', 1, 9, 2, 1, '89', '99800', '99801'),"
             "(10, '000000010', 'นาง', 'มาอาศัย', 'ชั่วคราว', '2', '1970-01-01', 54, 'n', '99', 4, 9, 2, 1, '89', '99800', '99801');"
             "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, height, bps, bpd) VALUES "
             "('{P9}', '670301080000', '000000009', '2024-03-01', '08:00:00', 60, 158, 120, 80),"
             "('{P2}', '670101080000', '000000002', '2024-01-01', '08:00:00', 52.5, 150, 130, 85);"
             "INSERT INTO opduser (loginname, name, doctorcode) VALUES ('nurse', 'พยาบาล ทดสอบ', '0003');"
             "INSERT INTO spclty (spclty, name) VALUES ('14', 'ส่งเสริมสุขภาพ');"
             "INSERT INTO icd10_sss (code, name) VALUES ('Z000', 'General medical examination'),"
             "('Z123', 'Special screening examination for neoplasm of breast');"
             "INSERT INTO pp_special_type (pp_special_type_id, pp_special_code, pp_special_type_name) VALUES "
             "(500, '1B0030', 'ตรวจเต้านม ผลปกติ'), (501, '1B0031', 'ตรวจเต้านม ผิดปกติ');"
             "INSERT INTO hospcode (hospcode, name, hosptype) VALUES ('99801', 'บ้านทดสอบ', 'รพ.สต.');"
             "INSERT INTO sys_var (sys_name, sys_value) VALUES ('surveil_hserv', '99801');");
    }

    // Returns the numbers in list order, so comparing the result also checks the sorting.
    QStringList womenHns(TBreast_self_examFrm& f) {
        QStringList hns;
        for (int r = 0; r < f.women()->rowCount(); ++r) hns << f.women()->row(r).text("patient_hn");
        return hns;
    }

    // Sets date, village, examiner and department but leaves the diagnosis open. A test that
    // records a visit has to check one of the radio buttons itself.
    void setUpScreen(TBreast_self_examFrm& f, bool withDate = true) {
        f.show();
        if (withDate) f.findChild<DateBox*>("dateKey")->setDate(QDate(2024, 3, 1));
        f.findChild<QComboBox*>("cxLookupComboBox1")->setCurrentText("2");
        f.findChild<QComboBox*>("cxLookupComboBox5")->setCurrentText("พยาบาล ทดสอบ");
        f.findChild<QComboBox*>("cxLookupComboBox4")->setCurrentText("ส่งเสริมสุขภาพ");
    }

    // Emits the grid's signal directly, without mouse events, so the row does not have to be
    // scrolled into view. The row number is that of the list at this moment; recording a visit
    // refreshes the list and shifts it.
    void doubleClick(TBreast_self_examFrm& f, int row) {
        auto* grid = f.findChild<QTableView*>("cxGrid2");
        emit grid->doubleClicked(grid->model()->index(row, 1));
    }
};
} // namespace

TEST_F(BreastSelfExam, ListsTheVillagesEligibleWomenByAgeAtTheScreeningDate) {
    TBreast_self_examFrm f;
    setUpScreen(f);
    EXPECT_EQ(f.findChild<QLineEdit*>("cxTextEdit2")->text(), "บ้านหนองบัว");
    // 30 and 70 are in, 29 and 71 are out, and so are a man, a dead woman, a woman of the outside
    // village, a foreigner, a non-resident and the woman already screened on the date.
    EXPECT_EQ(womenHns(f), QStringList({"000000001", "000000002"}));
    EXPECT_EQ(f.women()->row(0).value("age_y").toInt(), 30);
    EXPECT_EQ(f.women()->row(1).value("age_y").toInt(), 70);
    EXPECT_EQ(f.findChild<QLabel*>("cxLabel13")->text(), "2");
    EXPECT_EQ(f.findChild<QLineEdit*>("cxTextEdit4")->text(), "1B0030");
    // The id comes from looking up the code 1B0030 in pp_special_type, where it is seeded as 500.
    EXPECT_EQ(f.PPtype_id_, "500");
    // The box joins the type and the name of the hospital whose code is stored in sys_var.
    EXPECT_EQ(f.findChild<QLineEdit*>("cxTextEdit7")->text(), "รพ.สต. บ้านทดสอบ");
    EXPECT_EQ(f.DocID_, "0003");
    EXPECT_EQ(f.SpcltyId_, "14");

    // A later date ages everyone and frees the woman screened on 1 March.
    f.findChild<DateBox*>("dateKey")->setDate(QDate(2024, 3, 2));
    // Person 3 turns 30 on this day although her stored age_y still says 29, so the age is worked
    // out from the birth date. The order follows age: 30, 30, 54 and 70.
    EXPECT_EQ(womenHns(f), QStringList({"000000001", "000000003", "000000009", "000000002"}));
}

// Records two visits on one open screen, one for each diagnosis. The first takes person 1 off the
// list, so row 0 is person 2 in the second round.
TEST_F(BreastSelfExam, DoubleClickRecordsTheScreeningVisitOfEachKind) {
    // main_pdx is the first three characters of the diagnosis code, Z000 giving Z00. The complaint
    // text also depends on the radio button.
    struct Kind {
        const char* radio;
        const char* code;
        const char* mainPdx;
        const char* complaint;
    } kinds[] = {{"cxRadioButton1", "Z000", "Z00", "ตรวจคัดกรองมะเร็งเค้านมด้วยตนเอง"},
                 {"cxRadioButton2", "Z123", "Z12", "ตรวจคัดกรองมะเร็งเค้านมโดยเจ้าหน้าที่"}};
    TBreast_self_examFrm f;
    setUpScreen(f);
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.code);
        f.findChild<QRadioButton*>(k.radio)->setChecked(true);
        // Read before the double-click, because the refreshed list has another woman in row 0
        // afterwards.
        const QString hn = f.women()->row(0).text("patient_hn");
        doubleClick(f, 0);
        // The form keeps the number of the visit it has just made; the rows in the tables below
        // are found by it.
        const QString vn = f.vn_thai_;
        const auto stat = sql::first(conn::healthCentre, "SELECT * FROM vn_stat WHERE vn = ?", {vn});
        ASSERT_TRUE(stat);
        EXPECT_EQ(stat->text("hn"), hn);
        EXPECT_EQ(stat->text("pdx"), k.code);
        EXPECT_EQ(stat->text("main_pdx"), k.mainPdx);
        EXPECT_EQ(stat->text("spclty"), "14");
        const auto screen = sql::first(conn::healthCentre, "SELECT * FROM opdscreen WHERE vn = ?", {vn});
        EXPECT_EQ(screen->text("cc"), k.complaint);
        EXPECT_EQ(screen->value("vstdate").toDate(), QDate(2024, 3, 1));
        // The number is also entered in dt_list. The refusal test fills that table to make a
        // number count as used.
        EXPECT_EQ(count("dt_list", "vn = '" + vn + "'"), 1);
        const auto pp = sql::first(conn::healthCentre, "SELECT * FROM pp_special WHERE vn = ?", {vn});
        ASSERT_TRUE(pp);
        EXPECT_EQ(pp->value("pp_special_type_id").toInt(), 500);
        EXPECT_EQ(pp->text("doctor"), "0003");
        EXPECT_EQ(pp->text("dest_hospcode"), "99801");
        EXPECT_EQ(pp->text("hn"), hn);
        EXPECT_EQ(pp->value("pp_special_service_place_type_id").toInt(), 1);
        EXPECT_FALSE(womenHns(f).contains(hn)) << "she leaves the women list";
        bool listed = false;
        for (int r = 0; r < f.visits()->rowCount(); ++r) listed = listed || f.visits()->row(r).text("hn") == hn;
        EXPECT_TRUE(listed) << "she appears in the visits list";
        // Said on the screen, without a dialog to close.
        const QString status = f.findChild<QLabel*>("lblStatus")->text();
        EXPECT_TRUE(status.contains(vn) && status.contains(hn)) << status.toStdString();
        QTest::qWait(1100); // the next VN is made in another second
    }
    // The first woman had no earlier screening row: her signs are stored empty, not invented;
    // the second kept her latest ones.
    const auto first = sql::first(conn::healthCentre, "SELECT bw, waist FROM opdscreen WHERE hn = '000000001'");
    EXPECT_TRUE(first->isNull("bw"));
    EXPECT_TRUE(first->isNull("waist"));
    // She now has two screening rows, the seeded one of January and the new one, so the date picks
    // the new one. Its 52.5 was copied from January; waist was empty there and stays empty.
    const auto second = sql::first(conn::healthCentre,
                                   "SELECT bw, waist FROM opdscreen WHERE hn = '000000002' AND vstdate = '2024-03-01'");
    EXPECT_DOUBLE_EQ(second->value("bw").toDouble(), 52.5);
    EXPECT_TRUE(second->isNull("waist"));
}

// Each case breaks one thing on an otherwise complete screen. The double-click must then show its
// message and leave the visit tables as they were.
TEST_F(BreastSelfExam, RefusalsWriteNothing) {
    const QString refused = "VN ซ้ำ ให้ Double Click อีกครั้ง! หรือยังไม่ได้เลือก Diag หรือ ผู้ตรวจ หรือแผนก";
    struct Case {
        const char* what;
        std::function<void(TBreast_self_examFrm&)> spoil;
        QString message;
    } cases[] = {
        {"no diagnosis", [](TBreast_self_examFrm&) {}, refused},
        {"no examiner", [](TBreast_self_examFrm& f) { f.findChild<QComboBox*>("cxLookupComboBox5")->setCurrentIndex(-1); },
         refused},
        {"no department", [](TBreast_self_examFrm& f) { f.findChild<QComboBox*>("cxLookupComboBox4")->setCurrentIndex(-1); },
         refused},
        {"no date", [](TBreast_self_examFrm& f) { f.findChild<DateBox*>("dateKey")->clearDate(); }, refused},
        {"VN in use",
         [this](TBreast_self_examFrm&) {
             // Every VN of the next few seconds is already listed.
             const QDateTime now = QDateTime::currentDateTime();
             // A visit number is made from the time to the second. Ten numbers in a row cover the
             // time the test needs to reach its double-click; with just the current one, the next
             // second would give a free number.
             for (int s = 0; s < 10; ++s)
                 seed("INSERT INTO dt_list (vn) VALUES ('" + makeVisitNumber(now.addSecs(s)).vn_thai_ + "');");
         },
         refused},
        {"unknown PP code", [](TBreast_self_examFrm& f) { f.findChild<QLineEdit*>("cxTextEdit4")->setText("9X9999"); },
         QString("ไม่พบรหัส Special PP")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Numbers reserved by one case must not stay for the next, or it could be refused for a
        // number in use and not for its own reason.
        seed("DELETE FROM dt_list;");
        TBreast_self_examFrm f;
        setUpScreen(f);
        // The diagnosis is chosen before spoiling, so in the other cases it is not what causes the
        // refusal.
        if (QString(c.what) != "no diagnosis") f.findChild<QRadioButton*>("cxRadioButton1")->setChecked(true);
        c.spoil(f);
        // Spoiling the screen can empty the women list, as clearing the date may do. Choosing the
        // village again brings back a row to double-click; without one the refusal could not be
        // reached.
        if (f.women()->rowCount() == 0) f.findChild<QComboBox*>("cxLookupComboBox1")->setCurrentText("2");
        ASSERT_GT(f.women()->rowCount(), 0);
        QString message;
        closeNextMessage(&message);
        doubleClick(f, 0);
        // Compares the beginning, so a message may go on after the expected text.
        EXPECT_TRUE(message.startsWith(c.message)) << message.toStdString();
        // These tables start empty, so a single row would mean a visit was half recorded.
        // opdscreen is counted apart because it starts with the two seeded rows.
        for (const char* t : {"ovst", "vn_insert", "ovst_seq", "ovstdiag", "vn_stat", "pp_special"}) EXPECT_EQ(count(t), 0) << t;
        EXPECT_EQ(count("opdscreen"), 2);
    }
}

TEST_F(BreastSelfExam, ChangingTheDateRefreshesBothLists) {
    // A visit of person 1 on 5 March with special type 501, not the 500 this screen records. Its
    // opdscreen row is what makes her count as screened on that date.
    seed("INSERT INTO ovst (hos_guid, vn, hn, vstdate, vsttime, pt_subtype) VALUES ('{V1}', '670305090000', '000000001', "
         "'2024-03-05', '09:00:00', 0);"
         "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id) VALUES (1, '670305090000', 501);"
         "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate) VALUES ('{S5}', '670305090000', '000000001', '2024-03-05');");
    TBreast_self_examFrm f;
    setUpScreen(f);
    EXPECT_EQ(f.visits()->rowCount(), 0);
    EXPECT_TRUE(womenHns(f).contains("000000001"));
    // Nothing but the date changes here. Both lists must follow it: the visit comes in and the
    // woman goes out.
    f.findChild<DateBox*>("dateKey")->setDate(QDate(2024, 3, 5));
    ASSERT_EQ(f.visits()->rowCount(), 1);
    EXPECT_EQ(f.visits()->row(0).text("pp_special_code"), "1B0031") << "every PP special type on the date is listed";
    EXPECT_FALSE(womenHns(f).contains("000000001"));
}

TEST_F(BreastSelfExam, UsualNamesAndDatesShowWhole) {
    // Replaces the short seeded names by ones of realistic length, since the short ones would fit
    // in a box of nearly any width.
    seed("UPDATE hospcode SET hosptype = 'โรงพยาบาลส่งเสริมสุขภาพตำบล', name = 'รพ.สต.บ้านทดสอบ';"
         "UPDATE pp_special_type SET pp_special_type_name = 'ตรวจคัดกรองมะเร็งเต้านม ผลปกติ' WHERE pp_special_type_id = 500;"
         "UPDATE icd10_sss SET name = 'Special screening examination for neoplasms' WHERE code = 'Z123';");
    TBreast_self_examFrm f;
    setUpScreen(f);
    f.findChild<QRadioButton*>("cxRadioButton2")->setChecked(true);
    for (const char* name : {"cxTextEdit3", "cxTextEdit5", "cxTextEdit7"}) {
        SCOPED_TRACE(name);
        auto* box = f.findChild<QLineEdit*>(name);
        // An empty text has no width and would pass the next check without testing anything.
        ASSERT_FALSE(box->text().isEmpty());
        // The text has to fit with 12 pixels to spare, so it is not cut off at the edge of the
        // box.
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->contentsRect().width() - 12);
    }
    // The visits list: the date the Thai way, the name and the diagnosis whole.
    doubleClick(f, 0);
    auto* grid = f.findChild<QTableView*>("cxGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    // The year is shown in the Buddhist era: 2024 + 543 = 2567.
    EXPECT_EQ(grid->model()->index(0, 1).data().toString(), "01/03/2567");
    // Columns 1, 5 and 7 are measured with the grid's own font, and 8 pixels of the column width
    // are kept free.
    for (int column : {1, 5, 7}) {
        SCOPED_TRACE(column);
        const QString text = grid->model()->index(0, column).data().toString();
        EXPECT_LE(grid->fontMetrics().horizontalAdvance(text), grid->columnWidth(column) - 8);
    }
}
