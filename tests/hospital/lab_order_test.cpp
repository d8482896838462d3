// The lab request register and its registration screen, against the real database.
#include "data/settings.h"
#include "data/sql.h"
#include "hospital/lab_add_order.h"
#include "hospital/lab_order.h"
#include "reports/lab_request.h"
#include "reports/report_engine.h"
#include "support/gui.h"
#include "support/pdf_text.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/rows_model.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace pexa;
using namespace pexa::test;
using reports::labPersonName;
using reports::PlacedElement;
using reports::PlacedPage;
using reports::Report;

namespace {

// Person 1's address as the screens compose it: addrpart 12/3, then หมู่ with moopart 4, then
// full_name of the thaiaddress row for 99, 01, 01.
const QString kAddress = QStringLiteral("12/3 หมู่ 4 ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง");

// SetUp seeds people, addresses, rights, drugs and visits, but no registrations; a test adds those
// itself. The helpers open the request screen, reach the registration screen through its grids,
// and read back what was stored. Reports are caught in `reports_` and not shown.
class LabOrder : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // 1 and 2 have every row the list joins; 3 has neither an insurance right nor hospitals on
        // file; 10 to 25 are sixteen namesakes for the search's limit.
        QString people = QStringLiteral(
            "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, age_y, pttype, pttype_no, "
            "pttype_hospmain, pttype_hospsub) VALUES "
            "(1, '000000201', '3100000000201', 'นาง', 'สมศรี', 'ใจดี', 67, '89', 'A123', '99800', '99801'),"
            "(2, '000000202', '3100000000202', 'นาย', 'มานะ', 'ขยัน', 58, '89', 'B456', '99800', '99801'),"
            "(3, '000000203', '3100000000203', 'นาง', 'มาลี', 'ไร้สิทธิ', 72, NULL, NULL, NULL, NULL)");
        QString patients = QStringLiteral(
            "INSERT INTO patient (hos_guid, hn, cid, addrpart, moopart, chwpart, amppart, tmbpart) VALUES "
            "('{P1}', '000000201', '3100000000201', '12/3', '4', '99', '01', '01'),"
            "('{P2}', '000000202', '3100000000202', '8', '2', '99', '01', '01'),"
            "('{P3}', '000000203', '3100000000203', '77', '5', '99', '01', '01')");
        // Each pass extends both VALUES lists, hence the leading commas. For i = 10 the HN becomes
        // 000000110, the CID 3100000000110 and the last name คนที่10, so a search for ทดสอบ
        // matches all sixteen while HN and CID stay distinct.
        for (int i = 10; i <= 25; ++i) {
            people += QStringLiteral(",(%1, '0000001%1', '31000000001%1', 'นาย', 'ทดสอบ', 'คนที่%1', 40, '89', '', "
                                     "'99800', '99801')")
                          .arg(i);
            patients += QStringLiteral(",('{Q%1}', '0000001%1', '31000000001%1', '1', '1', '99', '01', '01')").arg(i);
        }
        // The two lists are finished here with semicolons and sent together with the lookup rows,
        // so tests that seed more rows can refer to any of these people.
        seed(people + u';' + patients + u';' +
             "INSERT INTO thaiaddress (addressid, name, full_name, chwpart, amppart, tmbpart, codetype) VALUES "
             "('990101', 'บ้านทดสอบ', 'ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง', '99', '01', '01', '3');"
             "INSERT INTO pttype (pttype, name) VALUES ('89', 'บัตรทอง');"
             "INSERT INTO hospcode (hospcode, name, hosptype) VALUES ('99800', 'โรงพยาบาลแม่ข่าย', 'รพ.'),"
             "('99801', 'บ้านทดสอบ', 'รพ.สต.');"
             "INSERT INTO drugitems (icode, name) VALUES ('1000001', 'Metformin 500 mg'), "
             "('1000002', 'Amlodipine 5 mg'), ('1000003', 'Simvastatin 20 mg'), ('1000004', 'Paracetamol 500 mg');"
             // 1 had metformin and amlodipine in July and paracetamol in January; 2 simvastatin in June.
             "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, height) VALUES "
             "('{S1}', '670105090000', '000000201', '2024-01-05', '09:00:00', 60, 157),"
             "('{S2}', '670710090000', '000000201', '2024-07-10', '09:00:00', 61.5, 158),"
             "('{S3}', '670601090000', '000000202', '2024-06-01', '09:00:00', 70, 165);"
             "INSERT INTO opitemrece (hos_guid, vn, hn, icode, qty, vstdate) VALUES "
             "('{I1}', '670105090000', '000000201', '1000004', 10, '2024-01-05'),"
             "('{I2}', '670710090000', '000000201', '1000001', 60, '2024-07-10'),"
             "('{I3}', '670710090000', '000000201', '1000002', 30, '2024-07-10'),"
             "('{I4}', '670601090000', '000000202', '1000003', 30, '2024-06-01');");
    }

    // The replacement is set before the screen is shown. Reports from a registration screen opened
    // out of this one arrive in `reports_` too, which is how the tests see the stickers.
    void open(TLab_orderFrm& f) {
        f.showReport = [this](const Report& r, QWidget*) { reports_.push_back(r); };
        f.show();
    }

    // Finds a child by its object name, so renaming a control in a screen breaks the tests that
    // use it. The check is an EXPECT because a fatal assertion cannot be used in a function that
    // returns a value.
    template <class T> static T* control(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Double-clicks a row of one of the request screen's grids and drives the registration screen
    // that opens; it is closed by its close image when the driver leaves it open.
    void doubleClick(TLab_orderFrm& f, const char* grid, int row, std::function<void(TLab_ADD_orderFrm&)> drive) {
        // Proves that the action really ran; without it, a double click that opened nothing would
        // pass with none of the driver's checks made.
        bool opened = false;
        // Has to be in place before the signal is emitted, since the registration screen is modal
        // and the emit returns only after it closes. That also makes the captured references valid
        // for as long as the action needs them.
        onNextModal([&](QWidget* w) {
            auto* screen = qobject_cast<TLab_ADD_orderFrm*>(w);
            ASSERT_NE(screen, nullptr) << w->objectName().toStdString();
            opened = true;
            drive(*screen);
            // Saving, or a driver's own click on the close image, has already hidden the screen. A
            // screen left open would keep the emit below from returning.
            if (screen->isVisible()) clickNamed(screen, QStringLiteral("Image1"));
        });
        auto* view = control<QTableView>(f, grid);
        // The signal is emitted directly with an index of the wanted row, so no mouse position has
        // to be worked out. Column 1 is as good as another here, as the tests choose by row.
        emit view->doubleClicked(view->model()->index(row, 1));
        EXPECT_TRUE(opened);
    }

    // Finds people by the left search box and opens the first one found.
    void registerPerson(TLab_orderFrm& f, const QString& search, std::function<void(TLab_ADD_orderFrm&)> drive) {
        // Setting the text is enough to run the search; there is no button to press.
        control<QLineEdit>(f, "peopleSearch")->setText(search);
        // Requires a search text that matches exactly one person, so that row 0 is sure to be the
        // one meant.
        ASSERT_EQ(f.people()->rowCount(), 1) << search.toStdString();
        doubleClick(f, "peopleGrid", 0, std::move(drive));
    }

    static void save(TLab_ADD_orderFrm& s) { control<QPushButton>(s, "saveButton")->click(); }

    // The registrations as stored: person, date, number of the day.
    struct Stored {
        int person;
        QDate date;
        int number;
        // Compares person, date and number together, so a whole table can be checked with one
        // comparison of vectors.
        bool operator==(const Stored&) const = default;
        // GoogleTest finds this by the argument's type and prints readable values, not raw bytes,
        // when two lists differ.
        friend void PrintTo(const Stored& s, std::ostream* os) {
            *os << "{" << s.person << ", " << s.date.toString(Qt::ISODate).toStdString() << ", " << s.number << "}";
        }
    };
    // Sorted by order_number, the order of entry, so expected lists are written in the order the
    // rows were inserted, whatever their dates or day numbers.
    std::vector<Stored> stored() {
        std::vector<Stored> out;
        for (const Row& r : sql::select(conn::healthCentre, "SELECT person_id, vstdate, number_in_date "
                                                            "FROM lab_ncd_corvelin ORDER BY order_number"))
            out.push_back(
                {r.value("person_id").toInt(), r.value("vstdate").toDate(), r.value("number_in_date").toInt()});
        return out;
    }

    // Names in the order of the grid. The position of a name can therefore serve as the row for
    // doubleClick.
    QStringList listedNames(TLab_orderFrm& f) {
        QStringList names;
        for (int i = 0; i < f.orders()->rowCount(); ++i)
            names << f.orders()->row(i).text(labPersonName);
        return names;
    }

    // GoogleTest builds a new fixture object for each test, so this starts empty every time.
    std::vector<Report> reports_;
    // Taken once per test, so that seeded rows and expectations use the same date.
    const QDate today = QDate::currentDate();
};

} // namespace

TEST_F(LabOrder, OpensOnTodayAndFindsPeopleByCidOrName) {
    // Two registrations of today, numbers 1 and 2, and one of person 1 on 1 August 2024, which the
    // list must leave out until its range is widened.
    seed(QStringLiteral("INSERT INTO lab_ncd_corvelin (number_in_date, person_id, vstdate) VALUES "
                        "(1, 2, '%1'), (2, 1, '%1'), (1, 1, '2024-08-01')")
             .arg(today.toString(Qt::ISODate)));
    TLab_orderFrm f;
    open(f);
    EXPECT_EQ(f.objectName(), "TLab_orderFrm");
    EXPECT_EQ(control<QLabel>(f, "titleLabel")->text(), "  PEXA  ฟอร์มทะเบียนการสั่ง LAB");
    EXPECT_EQ(control<QPushButton>(f, "printButton")->text(), "Print ส่ง LAB");
    EXPECT_EQ(control<QPushButton>(f, "printButton")->toolTip(), "Print");
    EXPECT_EQ(control<QLineEdit>(f, "peopleSearch")->toolTip(), "ค้นหาเพื่อลงทะเบียนเจาะ LAB");
    EXPECT_EQ(control<QLineEdit>(f, "orderSearch")->toolTip(), "ค้นหาจากคนที่สั่ง LAB แล้ว");
    for (const char* box : {"orderFrom", "orderTo", "printDate"})
        EXPECT_EQ(control<DateBox>(f, box)->date(), today) << box;
    // The drug check has no default range; left empty, it reports no drug groups.
    for (const char* box : {"drugCheckFrom", "drugCheckTo"})
        EXPECT_TRUE(control<DateBox>(f, box)->isEmpty()) << box;

    // Today's registrations, highest number first; the one of August is outside the range.
    EXPECT_EQ(listedNames(f), QStringList({"นางสมศรี ใจดี", "นายมานะ ขยัน"}));
    const Row& first = f.orders()->row(0);
    EXPECT_EQ(first.text("addr"), kAddress);
    // Three joined tables each supply a name: `name` is the insurance right, `name_1` the main
    // hospital and `name_2` the secondary one.
    EXPECT_EQ(first.text("name"), "บัตรทอง");
    EXPECT_EQ(first.text("name_1"), "โรงพยาบาลแม่ข่าย");
    EXPECT_EQ(first.text("name_2"), "บ้านทดสอบ");
    // The end of the range stays on today, so all three rows fall inside. Dates run upwards while
    // numbers within a day run downwards, which puts the August row first.
    control<DateBox>(f, "orderFrom")->setDate(QDate(2024, 8, 1));
    EXPECT_EQ(f.orders()->rowCount(), 3);
    EXPECT_EQ(f.orders()->row(0).value("vstdate").toDate(), QDate(2024, 8, 1));
    control<QLineEdit>(f, "orderSearch")->setText("มานะ");
    EXPECT_EQ(listedNames(f), QStringList({"นายมานะ ขยัน"}));
    // The CID replaces the name in the box and finds both of person 1's rows, August and today.
    control<QLineEdit>(f, "orderSearch")->setText("3100000000201");
    EXPECT_EQ(f.orders()->rowCount(), 2);

    // 0000000020 is part of the CIDs of persons 1 to 3, such as 3100000000201, but not of the
    // namesakes' like 3100000000110, hence three. ทดสอบ matches sixteen people and is cut at
    // peopleLimit. The text with an emoji must give an empty list, not a database error.
    struct Search {
        const char* text;
        int found;
    } searches[] = {
        {"สมศรี", 1},      {"3100000000202", 1}, {"0000000020", 3}, {"ทดสอบ", TLab_orderFrm::peopleLimit},
        {"ไม่มีใครชื่อนี้", 0}, {"สมศรี 😀", 0},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(s.text);
        control<QLineEdit>(f, "peopleSearch")->setText(QString::fromUtf8(s.text));
        EXPECT_EQ(f.people()->rowCount(), s.found);
    }
    control<QLineEdit>(f, "peopleSearch")->setText("สมศรี");
    EXPECT_EQ(f.people()->row(0).text("cid"), "3100000000201");
    EXPECT_EQ(f.people()->row(0).text(labPersonName), "นางสมศรี ใจดี");
    EXPECT_EQ(f.people()->row(0).text("full_name"), "ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง");
    // Column 0 is a running number that starts at 1 and does not come from the person's row.
    EXPECT_EQ(f.people()->headerData(0, Qt::Horizontal).toString(), "No.");
    EXPECT_EQ(f.people()->data(f.people()->index(0, 0)).toInt(), 1);
}

TEST_F(LabOrder, EachRegistrationOfADayTakesTheHighestNumberPlusOne) {
    TLab_orderFrm f;
    open(f);
    // The screen must already show the expected number before saving; the stored one is checked at
    // the end through stored().
    const auto registerAndSave = [&](const QString& search, int expectedNumber) {
        SCOPED_TRACE(search.toStdString());
        registerPerson(f, search, [&](TLab_ADD_orderFrm& s) {
            EXPECT_TRUE(s.appending());
            EXPECT_EQ(control<DateBox>(s, "vstdateBox")->date(), today);
            EXPECT_EQ(s.numberInDate(), expectedNumber);
            save(s);
        });
    };
    registerAndSave("สมศรี", 1);
    registerAndSave("มานะ", 2);
    // Numbers missing below the highest are not reused.
    seed(QStringLiteral("DELETE FROM lab_ncd_corvelin WHERE number_in_date = 1;"
                        "INSERT INTO lab_ncd_corvelin (number_in_date, person_id, vstdate) VALUES (7, 10, '%1'),"
                        "(30, 11, '2024-08-01')")
             .arg(today.toString(Qt::ISODate)));
    // Today now holds 2 and 7, so the next number is 7 + 1 = 8. A count of rows would give 3, and
    // the 30 of 1 August must not matter, as numbering starts afresh each day.
    registerAndSave("มาลี", 8);
    // Person 1's row was deleted, so the order of entry is 2, 10, 11, 3.
    EXPECT_EQ(stored(),
              (std::vector<Stored>{{2, today, 2}, {10, today, 7}, {11, QDate(2024, 8, 1), 30}, {3, today, 8}}));
    // Each save reloaded the list.
    EXPECT_EQ(listedNames(f), QStringList({"นายทดสอบ คนที่10", "นายมานะ ขยัน"}))
        << "the person without an insurance right is not listed";
}

TEST_F(LabOrder, APersonsRegistrationOfThePrintDateIsEditedWithoutRenumbering) {
    // Both rows carry number 3 on the same date. If saving an edit took a new number, person 1
    // would come out with 4.
    seed("INSERT INTO lab_ncd_corvelin (order_number, number_in_date, person_id, vstdate, DM, HT, lopid, gout, elyte, "
         "other, fbs) VALUES (40, 3, 1, '2024-08-01', 'true', 'false', 'false', 'true', 'false', 'ไตเสื่อม', 130),"
         "(41, 3, 2, '2024-08-01', 'false', 'false', 'false', 'false', 'false', NULL, NULL)");
    TLab_orderFrm f;
    open(f);
    // The print date decides what a double click on a person opens: with a registration on that
    // date it is edited, otherwise a new one begins.
    control<DateBox>(f, "printDate")->setDate(QDate(2024, 8, 1));
    registerPerson(f, "สมศรี", [&](TLab_ADD_orderFrm& s) {
        EXPECT_FALSE(s.appending());
        EXPECT_EQ(control<DateBox>(s, "vstdateBox")->date(), QDate(2024, 8, 1));
        EXPECT_EQ(s.numberInDate(), 3) << "showing keeps the number, even one another row also has";
        EXPECT_TRUE(control<QCheckBox>(s, "dmCheck")->isChecked());
        EXPECT_FALSE(control<QCheckBox>(s, "htCheck")->isChecked());
        EXPECT_TRUE(control<QCheckBox>(s, "goutCheck")->isChecked());
        EXPECT_EQ(control<QLineEdit>(s, "otherBox")->text(), "ไตเสื่อม");
        EXPECT_EQ(control<QLineEdit>(s, "fbsBox")->text(), "130");
        // One flag is switched on and one off, so the checks below see changes in both directions,
        // while DM, the other text and the blood sugar must survive untouched.
        control<QCheckBox>(s, "htCheck")->setChecked(true);
        control<QCheckBox>(s, "goutCheck")->setChecked(false);
        save(s);
    });
    // Still two rows: the save updated row 40 and did not insert a third, and its neighbour kept
    // its values.
    EXPECT_EQ(stored(), (std::vector<Stored>{{1, QDate(2024, 8, 1), 3}, {2, QDate(2024, 8, 1), 3}}));
    const auto row = sql::first(conn::healthCentre, "SELECT * FROM lab_ncd_corvelin WHERE order_number = 40");
    EXPECT_EQ(row->text("DM"), "true");
    EXPECT_EQ(row->text("HT"), "true");
    EXPECT_EQ(row->text("gout"), "false");
    EXPECT_EQ(row->text("other"), "ไตเสื่อม");
    EXPECT_EQ(row->value("fbs").toDouble(), 130);

    // The same registration opened from the list is edited too; a date the user picks renumbers it
    // among the rows of that date.
    control<DateBox>(f, "orderFrom")->setDate(QDate(2024, 8, 1));
    // Both rows have the same date and number, so their order in the list is not relied on; the
    // row is looked up by name.
    const int mine = listedNames(f).indexOf("นางสมศรี ใจดี");
    // indexOf gives -1 for a missing name, which must not reach doubleClick as a row.
    ASSERT_GE(mine, 0);
    doubleClick(f, "ordersGrid", mine, [&](TLab_ADD_orderFrm& s) {
        EXPECT_FALSE(s.appending());
        control<DateBox>(s, "vstdateBox")->setDate(today);
        // No registration exists for today, so numbering starts at 1. The number changes as soon
        // as the date is picked, before saving.
        EXPECT_EQ(s.numberInDate(), 1);
        save(s);
    });
    EXPECT_EQ(stored(), (std::vector<Stored>{{1, today, 1}, {2, QDate(2024, 8, 1), 3}}));
}

TEST_F(LabOrder, ARegistrationOfAnotherDayOpensANewOneOfTheSamePersonDatedToday) {
    // Row 50 is the older registration that gets double-clicked. Row 51 occupies number 1 of
    // today, so a correct new registration has to take 2.
    seed(QStringLiteral("INSERT INTO lab_ncd_corvelin (order_number, number_in_date, person_id, vstdate, DM) VALUES "
                        "(50, 4, 2, '2024-08-01', 'true'), (51, 1, 1, '%1', 'false')")
             .arg(today.toString(Qt::ISODate)));
    // The print date is left on today, and person 2 has no registration for it.
    TLab_orderFrm f;
    open(f);
    control<DateBox>(f, "orderFrom")->setDate(QDate(2024, 8, 1));
    ASSERT_EQ(listedNames(f).first(), "นายมานะ ขยัน") << "the earlier date first";
    doubleClick(f, "ordersGrid", 0, [&](TLab_ADD_orderFrm& s) {
        EXPECT_TRUE(s.appending());
        EXPECT_EQ(control<QLineEdit>(s, "nameBox")->text(), "นายมานะ ขยัน");
        EXPECT_EQ(control<DateBox>(s, "vstdateBox")->date(), today);
        // The old row has DM set; only the person is carried over to the new registration, not the
        // flags.
        EXPECT_FALSE(control<QCheckBox>(s, "dmCheck")->isChecked());
        EXPECT_EQ(s.numberInDate(), 2);
        save(s);
    });
    // The August row keeps its date and number 4, and the new one is added after the two that were
    // there.
    EXPECT_EQ(stored(), (std::vector<Stored>{{2, QDate(2024, 8, 1), 4}, {1, today, 1}, {2, today, 2}}));
}

TEST_F(LabOrder, ClosingWithTheCloseImageWritesNothing) {
    seed("INSERT INTO lab_ncd_corvelin (number_in_date, person_id, vstdate, DM) VALUES (5, 1, '2024-08-01', 'false')");
    TLab_orderFrm f;
    open(f);
    // With today as print date person 1 has no registration and the screen appends; with 1 August
    // it edits the seeded row. Closing must discard the changes in both modes.
    for (const QDate& printDate : {today, QDate(2024, 8, 1)}) { // a new registration, then an existing one
        control<DateBox>(f, "printDate")->setDate(printDate);
        registerPerson(f, "สมศรี", [&](TLab_ADD_orderFrm& s) {
            control<QCheckBox>(s, "dmCheck")->setChecked(true);
            // Picking a date renumbers on the screen, so this also shows that renumbering alone
            // writes nothing.
            control<DateBox>(s, "vstdateBox")->setDate(QDate(2024, 9, 9));
            clickNamed(&s, QStringLiteral("Image1"));
        });
    }
    EXPECT_EQ(stored(), (std::vector<Stored>{{1, QDate(2024, 8, 1), 5}}));
    // The seeded row still has its old flag although the box was ticked in the second pass.
    EXPECT_EQ(count("lab_ncd_corvelin", "DM = 'false'"), 1);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(LabOrder, DrugChecksShowTheGroupsOfTheDrugsInTheRange) {
    // Person 1 had metformin and amlodipine on 10 July, so a range over July gives DM and HT,
    // while one from 11 July gives nothing. Person 2 had simvastatin on 1 June; the range from 1
    // June to 1 June still finds it, so both ends count.
    struct Case {
        int person;
        QDate from, to;
        QString dm, ht, lipid;
    } cases[] = {
        {1, QDate(2024, 7, 1), QDate(2024, 7, 31), "DM", "HT", ""},
        {1, QDate(2024, 7, 11), QDate(2024, 12, 31), "", "", ""}, // the visit is before the range
        {1, QDate(), QDate(), "", "", ""},                        // no range chosen
        {2, QDate(2024, 6, 1), QDate(2024, 6, 1), "", "", "ไขมัน"},
        {2, QDate(2024, 1, 1), QDate(2024, 12, 31), "", "", "ไขมัน"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.person);
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        TLab_ADD_orderFrm s;
        // The registration screen is used on its own here, so the test sets what the request
        // screen would hand over. It is set before show(), as the labels are read straight
        // afterwards.
        s.person_ID_ = QString::number(c.person);
        s.drug_check_from_ = c.from;
        s.drug_check_to_ = c.to;
        s.show();
        EXPECT_EQ(control<QLabel>(s, "dmDrugLabel")->text(), c.dm);
        EXPECT_EQ(control<QLabel>(s, "htDrugLabel")->text(), c.ht);
        EXPECT_EQ(control<QLabel>(s, "lipidDrugLabel")->text(), c.lipid);
    }
    // Through the request screen's range boxes.
    TLab_orderFrm f;
    open(f);
    // Checks the hand-over itself: the range chosen on the request screen must reach the
    // registration screen.
    control<DateBox>(f, "drugCheckFrom")->setDate(QDate(2024, 7, 1));
    control<DateBox>(f, "drugCheckTo")->setDate(QDate(2024, 7, 31));
    registerPerson(f, "สมศรี", [&](TLab_ADD_orderFrm& s) {
        EXPECT_EQ(control<QLabel>(s, "dmDrugLabel")->text(), "DM");
        EXPECT_EQ(control<QLabel>(s, "htDrugLabel")->text(), "HT");
        EXPECT_EQ(control<QLineEdit>(s, "nameBox")->text(), "นางสมศรี ใจดี");
        EXPECT_EQ(control<QLineEdit>(s, "addressBox")->text(), kAddress);
        // The name of the right comes from pttype, the number A123 from the person's pttype_no.
        EXPECT_EQ(control<QLabel>(s, "pttypeLabel")->text(), "บัตรทอง เลขที่สิทธิ A123");
        EXPECT_EQ(control<QLabel>(s, "hospLabel")->text(), "สถานพยาบาลหลัก โรงพยาบาลแม่ข่าย สถานพยาบาลรอง บ้านทดสอบ");
    });
}

TEST_F(LabOrder, SaveStoresTheFlagsAsTextAndPrintsTwoStickers) {
    TLab_orderFrm f;
    open(f);
    registerPerson(f, "สมศรี", [&](TLab_ADD_orderFrm& s) {
        EXPECT_EQ(control<QLabel>(s, "titleLabel")->text(), "  รายละเอียดผู้ที่มารับการเจาะ LAB ***");
        EXPECT_EQ(control<QPushButton>(s, "saveButton")->toolTip(), "Print");
        // Still the placeholder on a new registration.
        EXPECT_EQ(control<QLabel>(s, "egfrValue")->text(), "...");
        control<QCheckBox>(s, "dmCheck")->setChecked(true);
        control<QCheckBox>(s, "htCheck")->setChecked(true);
        control<QCheckBox>(s, "elyteCheck")->setChecked(true);
        typeText(control<QLineEdit>(s, "otherBox"), "ไตเสื่อม");
        typeText(control<QLineEdit>(s, "fbsBox"), "126.5");
        save(s);
        // A successful save closes the screen, and doubleClick then has nothing left to close.
        EXPECT_FALSE(s.isVisible());
    });
    const auto row = sql::first(conn::healthCentre, "SELECT * FROM lab_ncd_corvelin");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value("person_id").toInt(), 1);
    EXPECT_EQ(row->value("vstdate").toDate(), today);
    EXPECT_EQ(row->value("number_in_date").toInt(), 1);
    // Boxes left unticked are stored as the text false, not as NULL, so each of the five columns
    // has a definite value.
    const std::pair<const char*, const char*> flags[] = {
        {"DM", "true"}, {"HT", "true"}, {"lopid", "false"}, {"gout", "false"}, {"elyte", "true"}};
    for (const auto& [column, text] : flags)
        EXPECT_EQ(row->text(column), text) << column;
    EXPECT_EQ(row->text("other"), "ไตเสื่อม");
    EXPECT_EQ(row->value("fbs").toDouble(), 126.5);

    ASSERT_EQ(reports_.size(), 1u);
    const Report& stickers = reports_.front();
    // The report has one data row; the second sticker comes from the layout, which places the same
    // row's fields twice on one page.
    ASSERT_EQ(stickers.rows.size(), 1);
    EXPECT_EQ(stickers.rows[0].value(labPersonName).toString(), "นางสมศรี ใจดี");
    EXPECT_EQ(stickers.rows[0].value("addr").toString(), kAddress);
    EXPECT_EQ(stickers.rows[0].value("number_in_date").toInt(), 1);
    // Each clinic name brings its own comma and space, so the text ends in a separator. Elyte was
    // ticked but does not appear in this field.
    EXPECT_EQ(stickers.rows[0].value("clinic_ncd").toString(), "DM, HT, ");
    const auto pages = reports::layoutReport(stickers);
    ASSERT_EQ(pages.size(), 1u);
    const auto numbers = pages[0].findAll("number_in_date");
    ASSERT_EQ(numbers.size(), 2u);
    for (const auto* n : numbers)
        EXPECT_EQ(n->text, "1");

    QTemporaryDir dir;
    const QString pdf = dir.filePath("stickers.pdf");
    ASSERT_TRUE(reports::renderReportToPdf(stickers, pdf));
    // Everything before this point is checked even where pdftotext is missing; only the look at
    // the finished PDF is skipped.
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    // Words are split at spaces, so the first half of the name is counted. Both sides go through
    // foldForComparison, so the extracted Thai text need not match character for character.
    int names = 0;
    for (const PdfWord& w : text->words)
        names += foldForComparison(w.text) == foldForComparison("นางสมศรี");
    EXPECT_EQ(names, 2);
}

TEST_F(LabOrder, TheDayRegisterListsTheDaysRegistrationsInOrderOfEntry) {
    // The heading joins these three values and puts อำเภอ and จังหวัด before district and
    // province, so they are stored without those words.
    site::setValue("health_centre", "name", "โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ");
    site::setValue("health_centre", "district", "เมืองตัวอย่าง");
    site::setValue("health_centre", "province", "ตัวอย่าง");
    // Entered as 2, 3 and 1 (numbers of the day out of step with the order of entry); 3 lacks an
    // insurance right but is on the register; 2's registration of another day is not.
    seed("INSERT INTO lab_ncd_corvelin (order_number, number_in_date, person_id, vstdate, DM, HT, lopid, gout, elyte, "
         "other, fbs) VALUES (60, 2, 2, '2024-08-01', 'false', 'true', 'false', 'false', 'false', NULL, 98),"
         "(61, 5, 2, '2024-08-02', 'true', 'true', 'true', 'true', 'true', NULL, NULL),"
         "(62, 3, 3, '2024-08-01', 'false', 'false', 'true', 'true', 'false', '', NULL),"
         "(63, 1, 1, '2024-08-01', 'true', 'true', 'false', 'false', 'true', 'ไตเสื่อม', 126)");
    TLab_orderFrm f;
    open(f);
    // Leaves out row 61, which is dated 2 August, so three of the four seeded rows remain.
    control<DateBox>(f, "printDate")->setDate(QDate(2024, 8, 1));
    control<QPushButton>(f, "printButton")->click();
    ASSERT_EQ(reports_.size(), 1u);
    const Report& r = reports_.front();
    // Clinic texts follow from the flags: HT alone gives "HT, ", lopid with gout gives "ไขมัน,
    // Gout " with no comma after Gout. Elyte goes to the other column, appended to the free text
    // as "ไตเสื่อม ,Elyte". A NULL and an empty free text both come out as empty.
    struct Expect {
        int number;
        QString name, cid, clinic, other;
        int age;
    } expected[] = {
        {2, "นายมานะ ขยัน", "3100000000202", "HT, ", "", 58},
        {3, "นางมาลี ไร้สิทธิ", "3100000000203", "ไขมัน, Gout ", "", 72},
        {1, "นางสมศรี ใจดี", "3100000000201", "DM, HT, ", "ไตเสื่อม ,Elyte", 67},
    };
    // Fatal, because the loop below indexes three rows.
    ASSERT_EQ(r.rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QVariantMap& row = r.rows[i];
        EXPECT_EQ(row.value("number_in_date").toInt(), expected[i].number);
        EXPECT_EQ(row.value(labPersonName).toString(), expected[i].name);
        EXPECT_EQ(row.value("cid").toString(), expected[i].cid);
        EXPECT_EQ(row.value("clinic_ncd").toString(), expected[i].clinic);
        EXPECT_EQ(row.value("other_clinic").toString(), expected[i].other);
        EXPECT_EQ(row.value("age_y").toInt(), expected[i].age);
        EXPECT_EQ(row.value("vstdate").toDate(), QDate(2024, 8, 1));
    }
    // The latest weight and height; nothing for a person never screened.
    EXPECT_EQ(r.rows[2].value("bw_").toDouble(), 61.5);
    // From the visit of 10 July; the one of 5 January had 157. Person 3 has no opdscreen row, so
    // the value in the middle row is null.
    EXPECT_EQ(r.rows[2].value("height_").toDouble(), 158);
    EXPECT_TRUE(r.rows[1].value("bw_").isNull());
    EXPECT_EQ(r.rows[2].value("addr").toString(), kAddress);

    const auto pages = reports::layoutReport(r);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].find("centre")->text, "โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ อำเภอเมืองตัวอย่าง จังหวัดตัวอย่าง");

    // On paper: one ruled row each, top to bottom in the order of entry, where the layout put them.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("register.pdf");
    ASSERT_TRUE(reports::renderReportToPdf(r, pdf));
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    double previous = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto cid = findText(*text, expected[i].cid);
        ASSERT_TRUE(cid.has_value());
        // Rows start at 43.66 and are 16.93 high: 43.66, 60.59 and 77.52, the last ending at
        // 94.45. A change to the register's heading or row height has to be followed here.
        const double rowTop = 43.66 + i * 16.93;
        EXPECT_GT(cid->yMin, rowTop);
        EXPECT_LT(cid->yMax, rowTop + 16.93);
        // Starting from 0, each CID must lie below the one before it, which ties the order on
        // paper to the order of entry.
        EXPECT_GT(cid->yMin, previous);
        previous = cid->yMin;
        for (const PlacedElement& e : pages[0].elements) {
            // Looks at two fields of the current row. Elements with no text lines are passed over,
            // since front() needs at least one.
            if (e.row != i || e.lines.empty() || (e.element.name != "cid" && e.element.name != "clinic_ncd")) continue;
            // findText is given a single word, so a text such as "DM, HT, " is reduced to "DM,",
            // which stands at the left edge of the field.
            const auto word = findText(*text, e.lines.front().text.split(' ').first());
            ASSERT_TRUE(word.has_value());
            // Compares the position found in the PDF with the one the layout planned, allowing
            // half a unit.
            EXPECT_NEAR(word->xMin, e.lines.front().rect.left(), 0.5);
        }
    }
}

// Person 3 has a NULL pttype. The list on the request screen leaves such people out, while saving,
// the stickers and the day register must still include them.
TEST_F(LabOrder, PersonWithoutAnInsuranceRightIsRegisteredButNotListed) {
    TLab_orderFrm f;
    open(f);
    registerPerson(f, "มาลี", [&](TLab_ADD_orderFrm& s) {
        EXPECT_EQ(control<QLineEdit>(s, "nameBox")->text(), "นางมาลี ไร้สิทธิ");
        EXPECT_EQ(control<QLabel>(s, "pttypeLabel")->text(), "");
        save(s);
    });
    EXPECT_EQ(stored(), (std::vector<Stored>{{3, today, 1}}));
    EXPECT_EQ(f.orders()->rowCount(), 0);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_.back().rows.size(), 1) << "the stickers print";
    // The print date still is today, so the register covers the registration just saved.
    control<QPushButton>(f, "printButton")->click();
    EXPECT_EQ(reports_.back().rows.size(), 1) << "the day register holds it";
}

TEST_F(LabOrder, RefusedInputWritesNothing) {
    // `spoil` makes one field invalid on an otherwise new registration, and `message` is the full
    // text the user must then see.
    struct Case {
        const char* what;
        std::function<void(TLab_ADD_orderFrm&)> spoil;
        QString message;
    } cases[] = {
        {"no date", [](TLab_ADD_orderFrm& s) { control<DateBox>(s, "vstdateBox")->clearDate(); },
         "กรุณาเลือกวันที่เจาะ LAB"},
        {"blood sugar not a number", [](TLab_ADD_orderFrm& s) { control<QLineEdit>(s, "fbsBox")->setText("12a"); },
         "กรุณากรอกระดับน้ำตาลในเลือด (FBS) เป็นตัวเลข"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLab_ADD_orderFrm s;
        // Without a person chosen on the request screen, the test names person 1 directly.
        s.person_ID_ = "1";
        s.showReport = [this](const Report& r, QWidget*) { reports_.push_back(r); };
        s.show();
        c.spoil(s);
        QString message;
        // Set up before saving, because the message box is modal and would otherwise hold the
        // click. The text is filled in by the time save() returns.
        closeNextMessage(&message);
        save(s);
        EXPECT_EQ(message, c.message);
        // After a refusal the screen stays open with what was entered, so it can be corrected.
        EXPECT_TRUE(s.isVisible());
    }
    // Text the database cannot hold fails as a whole.
    TLab_ADD_orderFrm s;
    s.person_ID_ = "1";
    s.show();
    // An emoji takes four bytes in UTF-8. Thai letters take three, so ordinary entries are not
    // affected.
    control<QLineEdit>(s, "otherBox")->setText(QStringLiteral("ไต \U0001F600"));
    // Called directly and not by a click, so the exception reaches EXPECT_THROW without having to
    // pass through Qt's signal delivery.
    EXPECT_THROW(s.saveButtonClick(), DbError);
    // Covers the two refused saves and the failed one together: none may leave a row, not even a
    // partly filled one.
    EXPECT_EQ(count("lab_ncd_corvelin"), 0);
    EXPECT_TRUE(reports_.empty());
}

// The number on the screen is a preview for a new registration; the one that counts is determined
// when it is saved.
TEST_F(LabOrder, ANumberTakenMeanwhileByAnotherWorkstationIsNotReused) {
    TLab_ADD_orderFrm s;
    s.person_ID_ = "1";
    s.showReport = [this](const Report& r, QWidget*) { reports_.push_back(r); };
    s.show();
    // Fixes the starting point: the screen has already worked out 1 before the other row appears.
    ASSERT_EQ(s.numberInDate(), 1);
    // Plays the part of the other workstation by taking number 1 of today while the screen is
    // open.
    seed(QStringLiteral("INSERT INTO lab_ncd_corvelin (number_in_date, person_id, vstdate) VALUES (1, 2, '%1')")
             .arg(today.toString(Qt::ISODate)));
    save(s);
    // The other row was entered first and keeps 1; this registration moves on to 2 without the
    // user doing anything.
    EXPECT_EQ(stored(), (std::vector<Stored>{{2, today, 1}, {1, today, 2}}));
    ASSERT_EQ(reports_.size(), 1u);
    // The sticker must carry the stored number 2 and not the 1 shown earlier, or the label would
    // not agree with the register. value(0) gives an empty row if there is none, so the check
    // fails and does not crash.
    EXPECT_EQ(reports_.back().rows.value(0).value("number_in_date").toInt(), 2);
}
