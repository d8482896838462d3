/*
 * Drives the child development screening form against a seeded test database and checks both what
 * the form shows and what it writes. The fixture seeds children, visits and code names; its
 * helpers find controls by name, choose a fiscal year and month, click a child in the list, and
 * read grids or the stored code set back. Control runs as a user's would: the month fills the
 * list, a click on a child loads the detail grids and the visit number, and the save button either
 * refuses with a message or asks for confirmation and then writes the visit. The code set lives in
 * its own database table, so what one button puts there is what the next save records.
 */
#include "data/sql.h"
#include "data/vn.h"
#include "screening/develop_9183042.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/rows_model.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {
// The messages are compared whole with the text the form shows, so a change of wording in the form
// has to be made here too.
const QString alreadyScreened = QStringLiteral("วันนี้ตรวจรักษาผู้ป่วยรายนี้ไปแล้ว");
const QString vnTaken = QStringLiteral("VN ซ้ำ กรุณา Click ที่ชื่อผู้ป่วยซ้ำอีกครั้ง");
// One text serves five refusals: no date, no staff, no department, no health-centre code and no
// child.
const QString missingChoice = QStringLiteral("เลือก วันที่คัดกรอง ผู้ป่วย แผนก และรหัสสถานบริการให้เรียบร้อย");

// Fixture whose rows are chosen so that each rule of the list has a child just inside it and
// another just outside. The expected values in the tests are worked out by hand from these birth
// dates and visit dates, so changing a row here means working them out again.
class Develop9183042 : public DbTest {
protected:
    // Key ages are counted in whole months from the birth date. Child 1, born 31 January 2023,
    // reaches 9 months on 31 October 2023; child 4, born 5 October 2018, reaches 60 months on 5
    // October 2023. Child 3 has NULL for death and is still expected in January, so NULL counts as
    // alive. Child 2 has registration type 3 and is listed, while child 8 with type 4 is not. The
    // serial rows start at 100, clear of the ids seeded by hand.
    void SetUp() override {
        DbTest::SetUp();
        // Children of the area (village 2) unless said otherwise; the last four are at a key age at
        // the end of October 2566 but outside the programme (outside village, dead, not resident, moved).
        seed("INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, sex, birthdate, death, village_id, "
             "house_regist_type_id, person_discharge_id, pttype, pttype_no, pttype_hospmain, pttype_hospsub) VALUES "
             "(1, '000000001', '1100000000011', 'ด.ญ.', 'เก้าเดือน', 'ตุลา', '2', '2023-01-31', 'n', 2, 1, 9, '89', 'A1', "
             "'10001', '99801'),"
             "(2, '000000002', '1100000000022', 'ด.ช.', 'เก้าเดือน', 'กันยา', '1', '2022-12-15', 'n', 2, 3, 9, '89', "
             "'A2', '10001', '99801'),"
             "(3, '000000003', '1100000000033', 'ด.ช.', 'เจ็ดเดือน', 'ยังไม่ถึง', '1', '2023-03-15', NULL, 2, 1, 9, '89', "
             "'A3', '10001', '99801'),"
             "(4, '000000004', '1100000000044', 'ด.ญ.', 'ห้าขวบ', 'พอดี', '2', '2018-10-05', 'n', 2, 1, 9, '89', 'A4', "
             "'10001', '99801'),"
             "(5, '000000005', '1100000000055', 'ด.ช.', 'ยี่สิบ', 'มกรา', '1', '2023-01-20', 'n', 2, 1, 9, '89', 'A5', "
             "'10001', '99801'),"
             "(6, '000000006', '1100000000066', 'ด.ช.', 'นอก', 'เขต', '1', '2023-01-31', 'n', 1, 1, 9, '89', 'A6', "
             "'10001', '99801'),"
             "(7, '000000007', '1100000000077', 'ด.ช.', 'เสีย', 'ชีวิต', '1', '2023-01-31', 'y', 2, 1, 9, '89', 'A7', "
             "'10001', '99801'),"
             "(8, '000000008', '1100000000088', 'ด.ช.', 'อาศัย', 'ชั่วคราว', '1', '2023-01-31', 'n', 2, 4, 9, '89', 'A8', "
             "'10001', '99801'),"
             "(9, '000000009', '1100000000099', 'ด.ช.', 'ย้าย', 'ออก', '1', '2023-01-31', 'n', 2, 1, 1, '89', 'A9', "
             "'10001', '99801'),"
             "(10, '000000010', '1100000000100', 'ด.ญ.', 'เก้าเดือน', 'ปีหน้า', '2', '2024-01-20', 'n', 2, 1, 9, '89', "
             "'B1', '10001', '99801'),"
             "(11, '000000011', '1100000000111', 'ด.ญ.', 'สิบแปด', 'มกรา', '2', '2023-07-10', 'n', 2, 1, 9, '89', 'B2', "
             "'10001', '99801');"
             "INSERT INTO pp_special_type (pp_special_type_id, pp_special_code, pp_special_type_name) VALUES "
             "(146, '1B200', 'GM สมวัย'), (147, '1B201', 'GM สงสัยล่าช้า'), (154, '1B210', 'FM สมวัย'),"
             "(155, '1B211', 'FM สงสัยล่าช้า'), (163, '1B220', 'RL สมวัย'), (164, '1B221', 'RL สงสัยล่าช้า'),"
             "(172, '1b230', 'EL สมวัย'), (173, '1B231', 'EL สงสัยล่าช้า'), (181, '1B240', 'PS สมวัย'),"
             "(182, '1B241', 'PS สงสัยล่าช้า'), (200, '1B260', 'รวม สมวัย'), (201, '1B261', 'รวม สงสัยล่าช้า');"
             "INSERT INTO doctor (code, name, active) VALUES ('0001', 'พยาบาล ทดสอบ', 'y'), ('0002', 'หมอ เกษียณ', 'n');"
             "INSERT INTO spclty (spclty, name) VALUES ('14', 'ส่งเสริมสุขภาพ');"
             "INSERT INTO hospcode (hospcode, name, hosptype) VALUES ('99801', 'บ้านทดสอบ', 'รพ.สต.');"
             "INSERT INTO sys_var (sys_name, sys_value) VALUES ('surveil_hserv', '99801');"
             // Child 1: a visit without codes, the screening of 5 November with a gross-motor delay, a
             // follow-up two weeks later and a visit after the follow-up month.
             "INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate) VALUES "
             "(1, '661101090000', 'J00', '000000001', '2023-11-01'), (2, '661105090000', 'Z001', '000000001', "
             "'2023-11-05'),"
             "(3, '661120090000', 'Z001', '000000001', '2023-11-20'), (4, '661210090000', 'Z001', '000000001', "
             "'2023-12-10');"
             "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, bw, height, waist) VALUES "
             "('{S1}', '661101090000', '000000001', '2023-11-01', 9.1, 71, NULL),"
             "('{S2}', '661105090000', '000000001', '2023-11-05', 9.5, 72, NULL);"
             "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, hn) VALUES "
             "(1, '661105090000', 146, '000000001'), (2, '661105090000', 147, '000000001'),"
             "(3, '661105090000', 200, '000000001'), (4, '661120090000', 146, '000000001'),"
             "(5, '661210090000', 146, '000000001');"
             "INSERT INTO serial (name, serial_no) VALUES ('pp_special_id', 100), ('ovst_diag_id', 100);");
    }

    // ADD_FAILURE is used because the ASSERT macros can't stand in a function that returns a
    // value. It puts the control's name in the test output, and the caller still receives the null
    // pointer.
    template <typename T> static T* get(QWidget& f, const char* name) {
        T* w = f.findChild<T*>(QLatin1String(name));
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    // The cast is unchecked, so it holds only for views whose model is the RowsModel itself, with
    // no proxy model in between.
    static RowsModel* grid(QWidget& f, const char* name) {
        return static_cast<RowsModel*>(get<QTableView>(f, name)->model());
    }
    // Values come in the order of the model's rows and empty fields stay in as empty strings, so
    // comparing with a list checks the order and number of rows as well as the text.
    static QStringList column(QWidget& f, const char* gridName, const QString& field) {
        QStringList values;
        RowsModel* m = grid(f, gridName);
        for (int r = 0; r < m->rowCount(); ++r)
            values << m->row(r).text(field);
        return values;
    }
    // Gives -1 when the child is not listed, because indexOf does; callers check for that before
    // using the row.
    static int rowOf(QWidget& f, const QString& hn) {
        return int(column(f, "cxGrid3", QStringLiteral("patient_hn")).indexOf(hn));
    }
    // Month 0 is October, the first month of the fiscal year. Year 2567 with month 0 is therefore
    // October 2023, and with month 3 it is January 2024.
    static void chooseMonth(QWidget& f, int fiscalYear, int month) {
        get<QSpinBox>(f, "fiscalYearBox")->setValue(fiscalYear);
        get<QComboBox>(f, "cxComboBox1")->setCurrentIndex(month);
    }
    // Clicks the child's name in the list, as the user does.
    static void clickChild(QWidget& f, const QString& hn) {
        auto* view = get<QTableView>(f, "cxGrid3");
        const int row = rowOf(f, hn);
        // A fatal failure leaves only this helper, not the test that called it, so the HN is
        // printed to tell which click did not happen.
        ASSERT_GE(row, 0) << hn.toStdString();
        // visualRect works in viewport coordinates, so the row has to be scrolled into view first
        // or the click would land outside the visible area.
        view->scrollTo(view->model()->index(row, 2));
        // Item views take mouse events on their viewport; a click sent to the view itself would
        // not reach the row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 2)).center());
    }
    // Staff and department are picked by their visible names, and the save has to turn them into
    // the codes 0001 and 14 that the visit rows are checked for.
    static void setUpService(QWidget& f, const QDate& day) {
        get<DateBox>(f, "cxDateEdit3")->setDate(day);
        get<QComboBox>(f, "cxLookupComboBox1")->setCurrentText("พยาบาล ทดสอบ");
        get<QComboBox>(f, "cxLookupComboBox2")->setCurrentText("ส่งเสริมสุขภาพ");
    }
    // Reads the stored set rather than the grid, so a button that only changed the display would
    // be caught. Repeated ids are kept, which the double-click check relies on.
    QList<int> codeSet() {
        QList<int> ids;
        for (const Row& r :
             sql::select(conn::healthCentre, "SELECT pp_special_type_id FROM pp_special_type_colect_sphosxp"))
            ids << r.value("pp_special_type_id").toInt();
        return ids;
    }
};
} // namespace

// Two reference days are needed for October. Child 2, born 15 December 2022, is 9 months old on 30
// September but already 10 on 31 October; child 1, born 31 January 2023, is still 8 on the first
// day and 9 on the second.
TEST_F(Develop9183042, OctoberListsChildrenAtAKeyAgeAtEitherEndOfSeptemberOrOctober) {
    TDevelop9183042Frm f;
    f.show();
    // The seed has 99801 both as surveil_hserv and as a row of hospcode, whose type and name
    // together make the text expected in the next box.
    EXPECT_EQ(get<QLineEdit>(f, "cxTextEdit3")->text(), "99801");
    EXPECT_EQ(get<QLineEdit>(f, "cxTextEdit4")->text(), "รพ.สต. บ้านทดสอบ");
    EXPECT_EQ(get<QComboBox>(f, "cxLookupComboBox1")->count(), 1) << "active staff only";
    // No one is preselected, so a save without choosing staff has to be refused.
    EXPECT_EQ(get<QComboBox>(f, "cxLookupComboBox1")->currentIndex(), -1);
    EXPECT_EQ(get<QLabel>(f, "cxLabel2")->text(), "**");

    chooseMonth(f, 2567, 0);
    EXPECT_EQ(get<QLabel>(f, "titleLabel")->text(), "  ข้อมูลพัฒนาการเด็ก 9, 18, 30, 42, 60  เดือน ประจำปี 2567");
    // 2567 is a Buddhist year: less 543 it is 2024, and its October falls in the calendar year
    // before, hence 2023.
    EXPECT_EQ(f.Last_day_Oct_, "2023-10-31");
    EXPECT_EQ(f.First_day_Oct_, "2023-09-30");
    // Each child once; the one aged 9 months on 30 September comes in by the second date.
    EXPECT_EQ(column(f, "cxGrid3", "patient_hn"), QStringList({"000000001", "000000002", "000000004", "000000005"}));
    EXPECT_EQ(column(f, "cxGrid3", "ageKPI"), QStringList({"9", "9", "60", "9"}));
    // A window runs from the day the key age is reached to the day the child is one month older.
    // Child 1 is due on 31 October; November has no 31st, so the window closes on the 30th.
    EXPECT_EQ(column(f, "cxGrid3", "aa"), QStringList({"2023-10-31  -  2023-11-30", "2023-09-15  -  2023-10-15",
                                                       "2023-10-05  -  2023-11-05", "2023-10-20  -  2023-11-20"}));
    // The first visit with codes in the window, not the earlier one without; only child 1 has one.
    EXPECT_EQ(column(f, "cxGrid3", "nn"), QStringList({"2023-11-05", "", "", ""}));
    // The Y comes from type 147, a suspected delay, on the visit of 5 November. The normal codes
    // 146 and 200 on the same visit do not cancel it.
    EXPECT_EQ(column(f, "cxGrid3", "abnormal"), QStringList({"Y", "", "", ""}));
    // Column 0 holds a running number counted from 1, so the fourth row shows 4.
    EXPECT_EQ(grid(f, "cxGrid3")->data(grid(f, "cxGrid3")->index(3, 0)).toInt(), 4) << "row numbers";

    clickChild(f, "000000001");
    EXPECT_EQ(f.person_id_, "1");
    EXPECT_EQ(f.patient_hn_, "000000001");
    // Only the length is checked, since the number depends on the clock. The seeded VNs have the
    // same shape: 661105090000 is 5 November 2566 at 09:00:00.
    EXPECT_EQ(f.vn_thai_.size(), 12);
    // Of the three codes on that visit only the delay is listed; 146 and 200 are left out.
    EXPECT_EQ(column(f, "cxGrid5", "pp_special_code"), QStringList({"1B201"}));
    EXPECT_EQ(column(f, "cxGrid5", "pp_special_type_name"), QStringList({"GM สงสัยล่าช้า"}));
    // Follow-up starts the day after the screening and ends on the same day of the next month: 5
    // November gives 6 November to 5 December. The visit of 20 November falls inside, the one of
    // 10 December outside.
    EXPECT_EQ(get<QLabel>(f, "cxLabel2")->text(), "2023-11-06 - 2023-12-05");
    EXPECT_EQ(column(f, "cxGrid4", "again"), QStringList({"2023-11-20"})) << "within one month after the screening";

    // This child has no screening, so the click must also clear what child 1 left in both grids
    // and the label.
    clickChild(f, "000000002");
    EXPECT_EQ(grid(f, "cxGrid5")->rowCount(), 0);
    EXPECT_EQ(grid(f, "cxGrid4")->rowCount(), 0);
    EXPECT_EQ(get<QLabel>(f, "cxLabel2")->text(), "");
}

TEST_F(Develop9183042, TheFiscalYearMovesEveryReferenceDate) {
    TDevelop9183042Frm f;
    f.show();
    chooseMonth(f, 2567, 3); // January 2024: only child 3's window (from 15 December) runs into it
    EXPECT_EQ(f.Last_day_, "2024-01-31");
    // Child 3, born 15 March 2023, is 9 months old on 15 December. By 31 January the child is 10
    // months old, but the window reached into January, and that is enough to be listed.
    EXPECT_EQ(column(f, "cxGrid3", "patient_hn"), QStringList({"000000003"}));
    EXPECT_EQ(column(f, "cxGrid3", "aa"), QStringList({"2023-12-15  -  2024-01-15"}));

    // A new year lists the chosen month again, a year on.
    get<QSpinBox>(f, "fiscalYearBox")->setValue(2568);
    // Only the year box was touched, so this also shows that a change of year reloads the list
    // without the month being chosen again.
    EXPECT_EQ(f.Last_day_, "2025-01-31");
    EXPECT_TRUE(get<QLabel>(f, "titleLabel")->text().endsWith("2568"));
    // Child 11, born 10 July 2023, is 18 months old on 10 January 2025.
    EXPECT_EQ(column(f, "cxGrid3", "patient_hn"), QStringList({"000000011"}));
    EXPECT_EQ(column(f, "cxGrid3", "ageKPI"), QStringList({"18"}));

    get<QComboBox>(f, "cxComboBox1")->setCurrentIndex(0);
    EXPECT_EQ(f.Last_day_Oct_, "2024-10-31");
    EXPECT_EQ(f.First_day_Oct_, "2024-09-30");
    // Child 3 comes back at the next key age, being 18 months old on 15 September 2024, and child
    // 10, born 20 January 2024, reaches 9 months on 20 October 2024.
    EXPECT_EQ(column(f, "cxGrid3", "patient_hn"), QStringList({"000000003", "000000010"}));
    EXPECT_EQ(column(f, "cxGrid3", "aa"), QStringList({"2024-09-15  -  2024-10-15", "2024-10-20  -  2024-11-20"}));
}

// Saves four children one after another on the same form, then tries one of them again. The cases
// cover a set with one delay, an all-normal set, an empty set, and a child whose earlier delay
// must still show after a normal result.
TEST_F(Develop9183042, SavingRecordsAScreeningVisitWithTheCodeSet) {
    struct Case {
        const char* hn;
        const char* button;
        QDate day;
        QList<int> ids;
        const char* abnormal;
        double bw, height; // child 1 keeps the signs of her last screening; the others had none
    } cases[] = {
        {"000000002", "cxButton22", {2023, 10, 1}, {146, 154, 163, 173, 181, 201}, "Y", 0, 0},
        {"000000005", "cxButton1", {2023, 10, 25}, {146, 154, 163, 172, 181, 200}, "", 0, 0},
        {"000000004", "cxButton2", {2023, 10, 10}, {}, "", 0, 0},
        {"000000001", "cxButton1", {2023, 11, 25}, {146, 154, 163, 172, 181, 200}, "Y", 9.5, 72},
    };
    TDevelop9183042Frm f;
    f.show();
    chooseMonth(f, 2567, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hn);
        const QString hn = QString::fromLatin1(c.hn);
        const QString lastVn = f.vn_thai_;
        // Every save needs a VN of its own second.
        ASSERT_TRUE(waitUntil([&] { return makeVisitNumber(QDateTime::currentDateTime()).vn_thai_ != lastVn; }));
        // The code set and service details are put in first and the child is clicked last, after
        // the wait above, because the click is what gives the form a fresh VN.
        get<QPushButton>(f, c.button)->click();
        setUpService(f, c.day);
        clickChild(f, hn);
        QString question;
        // The answer has to be arranged before the click, since the save waits on the question and
        // click() does not return until it is closed.
        answerNextQuestion(QMessageBox::Yes, &question);
        get<QPushButton>(f, "cxButton7")->click();
        EXPECT_EQ(question, "ยืนยัน บันทึกข้อมูล");

        const QString vn = f.vn_thai_;
        const auto ovst = sql::first(conn::healthCentre, "SELECT * FROM ovst WHERE vn = ?", {vn});
        // Fatal, because the lines below dereference the row.
        ASSERT_TRUE(ovst);
        EXPECT_EQ(ovst->text("hn"), hn);
        EXPECT_EQ(ovst->value("vstdate").toDate(), c.day);
        EXPECT_EQ(ovst->text("doctor"), "0001");
        EXPECT_EQ(ovst->text("spclty"), "14");
        const auto stat = sql::first(conn::healthCentre, "SELECT * FROM vn_stat WHERE vn = ?", {vn});
        EXPECT_EQ(stat->text("pdx"), "Z001");
        // The main diagnosis is the first three characters of the full code: Z001 gives Z00.
        EXPECT_EQ(stat->text("main_pdx"), "Z00");
        EXPECT_EQ(stat->text("pttype_in_chwpart"), "N");
        EXPECT_EQ(stat->text("spclty"), "14");
        EXPECT_TRUE(sql::first(conn::healthCentre, "SELECT doctor FROM ovstdiag WHERE vn = ?", {vn})->isNull("doctor"));
        // The row in vn_insert marks the VN as used; the refusal test below puts one there itself
        // to make a save fail.
        EXPECT_EQ(count("vn_insert", "vn = '" + vn + "'"), 1);
        EXPECT_EQ(count("dt_list"), 0) << "this screen keeps no visit list row";
        const auto screen = sql::first(conn::healthCentre, "SELECT * FROM opdscreen WHERE vn = ?", {vn});
        EXPECT_EQ(screen->text("cc"), "ตรวจพัฒนาการ");
        EXPECT_DOUBLE_EQ(screen->value("bw").toDouble(), c.bw);
        EXPECT_DOUBLE_EQ(screen->value("height").toDouble(), c.height);
        // The null check is needed as well as the values, because a NULL column also converts to 0
        // and would pass the comparisons.
        for (const char* sign : {"bw", "height", "bps", "bpd", "hr", "pulse", "temperature", "rr", "waist"})
            EXPECT_FALSE(screen->isNull(sign)) << sign << " is written as 0, not left empty";
        // Holds for child 1 too, whose earlier waist is NULL while weight and height are carried
        // over from 5 November.
        EXPECT_EQ(screen->value("waist").toDouble(), 0.0);

        const QList<Row> pp =
            sql::select(conn::healthCentre, "SELECT * FROM pp_special WHERE vn = ? ORDER BY pp_special_id", {vn});
        QList<int> ids;
        for (const Row& r : pp) {
            ids << r.value("pp_special_type_id").toInt();
            EXPECT_EQ(r.text("doctor"), "0001");
            EXPECT_EQ(r.text("dest_hospcode"), "99801");
            EXPECT_EQ(r.text("hn"), hn);
            EXPECT_EQ(r.value("pp_special_service_place_type_id").toInt(), 1);
            EXPECT_FALSE(r.isNull("entry_datetime"));
        }
        // For the case with the emptied set this is an empty list: the visit is saved, but no code
        // rows go with it.
        EXPECT_EQ(ids, c.ids);

        // The list is read again: the child now shows the screening and its result.
        const int row = rowOf(f, hn);
        // The row is looked up afresh because the save has reloaded the list.
        ASSERT_GE(row, 0);
        // Child 1 keeps Y although the new visit is all normal, because the delay of 5 November is
        // still on record in the window.
        EXPECT_EQ(grid(f, "cxGrid3")->row(row).text("abnormal"), c.abnormal);
        const QString nn = grid(f, "cxGrid3")->row(row).text("nn");
        if (hn == "000000001")
            EXPECT_EQ(nn, "2023-11-05") << "the earlier screening stays the first";
        else
            EXPECT_EQ(nn, c.ids.isEmpty() ? QString() : c.day.toString(Qt::ISODate));
        // The label is back to its opening text, so the save leaves no child's follow-up days on
        // show.
        EXPECT_EQ(get<QLabel>(f, "cxLabel2")->text(), "**");
    }

    // A second save for the same child on the same day is refused, even with a fresh click.
    const int visits = count("ovst");
    clickChild(f, "000000002");
    setUpService(f, QDate(2023, 10, 1));
    QString message;
    closeNextMessage(&message);
    get<QPushButton>(f, "cxButton7")->click();
    EXPECT_EQ(message, alreadyScreened);
    EXPECT_EQ(count("ovst"), visits);
}

// Each case opens a new form, makes it ready to save, spoils one thing and presses save. The last
// case spoils nothing and reaches the question, which shows that the common set-up passes the
// checks and that the other refusals come from what was spoiled.
TEST_F(Develop9183042, RefusalsComeInTheirOrderAndWriteNothing) {
    struct Case {
        const char* what;
        // Runs after the child has been clicked, so it can use the VN the form holds by then, as
        // the case of the VN in use does.
        std::function<void(TDevelop9183042Frm&)> spoil;
        QString message; // empty: the user answers No
        bool click = true;
    } cases[] = {
        {"already screened on the day, before anything else is checked",
         [](TDevelop9183042Frm& f) {
             // Two things are wrong here, a day already screened and no staff, so the message
             // tells which check comes first.
             get<DateBox>(f, "cxDateEdit3")->setDate(QDate(2023, 11, 5));
             get<QComboBox>(f, "cxLookupComboBox1")->setCurrentIndex(-1);
         },
         alreadyScreened},
        {"VN in use",
         [this](TDevelop9183042Frm& f) { seed("INSERT INTO vn_insert (vn) VALUES ('" + f.vn_thai_ + "');"); }, vnTaken},
        {"no service date", [](TDevelop9183042Frm& f) { get<DateBox>(f, "cxDateEdit3")->clearDate(); }, missingChoice},
        {"no staff", [](TDevelop9183042Frm& f) { get<QComboBox>(f, "cxLookupComboBox1")->setCurrentIndex(-1); },
         missingChoice},
        {"no department", [](TDevelop9183042Frm& f) { get<QComboBox>(f, "cxLookupComboBox2")->setCurrentIndex(-1); },
         missingChoice},
        {"no health-centre code", [](TDevelop9183042Frm& f) { get<QLineEdit>(f, "cxTextEdit3")->clear(); },
         missingChoice},
        {"no child clicked", [](TDevelop9183042Frm&) {}, missingChoice, false},
        {"answered No", [](TDevelop9183042Frm&) {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // VNs change only once a second, so the row added by the VN case could otherwise block a
        // later case that runs within the same second.
        seed("DELETE FROM vn_insert;");
        TDevelop9183042Frm f;
        f.show();
        // Fills the code set, so that a save which wrongly went ahead would have pp_special rows
        // to write and be noticed.
        get<QPushButton>(f, "cxButton1")->click();
        chooseMonth(f, 2567, 0);
        // Child 1 has no visit on 10 November, so the check for a day already screened stays quiet
        // unless a case moves the date.
        setUpService(f, QDate(2023, 11, 10));
        if (c.click) clickChild(f, "000000001");
        c.spoil(f);
        const QStringList tables = {"vn_insert", "ovst_seq", "opdscreen", "ovst", "ovstdiag", "vn_stat", "pp_special"};
        // Counted after the spoiling, because the VN case adds a row to vn_insert itself.
        QList<int> before;
        for (const QString& t : tables)
            before << count(t);
        QString text;
        if (c.message.isEmpty())
            answerNextQuestion(QMessageBox::No, &text);
        else
            closeNextMessage(&text);
        get<QPushButton>(f, "cxButton7")->click();
        EXPECT_EQ(text, c.message.isEmpty() ? "ยืนยัน บันทึกข้อมูล" : c.message);
        for (int i = 0; i < tables.size(); ++i)
            EXPECT_EQ(count(tables[i]), before[i]) << tables[i].toStdString();
    }
}

// Checks after each step that the stored set and the grid agree, through the buttons, the Delete
// key and the code search.
TEST_F(Develop9183042, CodeSetButtonsDeleteKeyAndSearchKeepTheSetInTheDatabase) {
    TDevelop9183042Frm f;
    f.show();
    EXPECT_EQ(sql::scalar(conn::healthCentre,
                          "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = ? AND table_name = ?",
                          {hcDb, "pp_special_type_colect_sphosxp"})
                  .toInt(),
              1)
        << "the set's table is created when missing";
    EXPECT_TRUE(codeSet().isEmpty());

    // cxButton1 gives the normal code of five areas and the normal total, 200. Each of the next
    // five buttons swaps one area's code for its delay and the total for 201; cxButton23, for
    // example, has 147 in place of 146. cxButton2 empties the set.
    const struct {
        const char* button;
        QList<int> ids;
    } buttons[] = {
        {"cxButton1", {146, 154, 163, 172, 181, 200}},
        {"cxButton23", {147, 154, 163, 172, 181, 201}},
        {"cxButton24", {146, 155, 163, 172, 181, 201}},
        {"cxButton20", {146, 154, 164, 172, 181, 201}},
        {"cxButton22", {146, 154, 163, 173, 181, 201}},
        {"cxButton25", {146, 154, 163, 172, 182, 201}},
        {"cxButton2", {}},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        // A button replaces the whole set instead of adding to it; otherwise the ids would pile up
        // from one turn to the next.
        get<QPushButton>(f, b.button)->click();
        EXPECT_EQ(codeSet(), b.ids);
        EXPECT_EQ(grid(f, "cxGrid1")->rowCount(), b.ids.size());
    }

    // Delete removes the chosen row and only that one.
    get<QPushButton>(f, "cxButton1")->click();
    auto* set = get<QTableView>(f, "cxGrid1");
    set->setFocus();
    // The set is 146, 154, 163, 172, 181, 200, so row 2 is 163, the id missing from the list
    // below.
    set->setCurrentIndex(set->model()->index(2, 0));
    pressKey(set, Qt::Key_Delete);
    EXPECT_EQ(codeSet(), QList<int>({146, 154, 172, 181, 200}));
    EXPECT_EQ(column(f, "cxGrid1", "pp_special_type_id"), QStringList({"146", "154", "172", "181", "200"}));

    // A searched code is added by double-click, even one already in the set; Delete then takes one of the two.
    typeText(get<QLineEdit>(f, "cxTextEdit1"), "GM");
    EXPECT_EQ(column(f, "cxGrid2", "pp_special_type_name"), QStringList({"GM สมวัย", "GM สงสัยล่าช้า"}));
    auto* results = get<QTableView>(f, "cxGrid2");
    // The signal is emitted directly, so the result does not depend on the timing or place of a
    // real double-click.
    emit results->doubleClicked(results->model()->index(0, 0));
    EXPECT_EQ(codeSet().count(146), 2);
    // Five rows remained and one was added, so row 5 is the new 146. Deleting it must leave the
    // other 146 in place, which means Delete can't go by the type id alone.
    set->setCurrentIndex(set->model()->index(5, 0));
    pressKey(set, Qt::Key_Delete);
    EXPECT_EQ(codeSet().count(146), 1);
    EXPECT_EQ(codeSet().size(), 5);
}
