// The patient information screen: the patient and visit shown, the VN it holds in dt_list while open,
// and appointments booked into oapp.
#include "data/sql.h"
#include "data/vn.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/lookup_box.h"
#include "visit/pt_info.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <memory>

using namespace pexa;
using namespace pexa::test;

namespace {

// One text covers a missing date, reason or clinic; it does not tell which of them is absent.
const QString kMissing = QStringLiteral("กรุณาลงวันนัด สาเหตุการนัด และคลินิคให้เรียบร้อยก่อนบันทึก!");
const QString kDiabetes = QStringLiteral("01-โรคเบาหวาน  E10-E15");
const QString kListedVn = QStringLiteral("670314090000");   // a visit already in dt_list
const QString kUnlistedVn = QStringLiteral("670314100000"); // a visit that is not

class PtInfo : public DbTest {
protected:
    // The seeded appointment has number 7 and the serial row stands at 7 as well, so the next two
    // bookings must become 8 and 9. Patient 2 has no vital signs and the second doctor is
    // inactive; tests below lean on these gaps.
    void SetUp() override {
        DbTest::SetUp();
        // The depression clinic is missing on purpose: its reason then leaves no clinic chosen.
        seed(
            "INSERT INTO doctor (code, name, active) VALUES ('0001', 'นพ.ทดสอบ ใจดี', 'y'), ('0009', 'อดีต หมอ', 'n');"
            "INSERT INTO clinic (clinic, name) VALUES ('001', '01-โรคเบาหวาน  E10-E15'), "
            "('002', '02-โรคความดัน  I10-I15');"
            "INSERT INTO patient (hos_guid, hn, cid, pname, fname, lname, addrpart, moopart, tmbpart, amppart, "
            "chwpart) "
            "VALUES ('{P1}', '000000101', '3100000000101', 'นาง', 'สมศรี', 'ใจดี', '12/3', '4', '01', '01', '99'),"
            "('{P2}', '000000102', '3100000000102', 'นาย', 'สมชาย', 'รักดี', '5', '2', '01', '01', '99');"
            "INSERT INTO thaiaddress (addressid, name, full_name, chwpart, amppart, tmbpart, codetype) VALUES "
            "('990101', 'บ้านทดสอบ', 'ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง', '99', '01', '01', '3');"
            "INSERT INTO clinicmember (hn, clinic, with_hypertension) VALUES ('000000101', '001', 'y'), "
            "('000000102', '002', 'n');"
            "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, height, bps, bpd, hr, pulse, temperature, "
            "rr, waist, cc) VALUES ('{S1}', '670314090000', '000000101', '2024-03-14', '09:00:00', 61.5, 158, 135, 85, "
            "72, 74, 36.8, 18, 88, 'มารับยาเบาหวาน');"
            "INSERT INTO opdscreen_fbs (vn, dtx1) VALUES ('670314090000', 142);"
            "INSERT INTO dt_list (vn) VALUES ('670314090000');"
            "INSERT INTO oapp (oapp_id, hn, vn, vstdate, nextdate, nexttime, clinic, doctor, note, date_count) VALUES "
            "(7, '000000101', '670314090000', '2024-03-14', '2024-04-14', '08:30:00', '001', '0001', 'เดิม', 31);"
            "INSERT INTO serial (name, serial_no) VALUES ('oapp_id', 7);");
    }

    // Opens the screen as the one-stop list does.
    std::unique_ptr<TPtInfoFrm> open(const QString& hn, const QString& vn) {
        // The fields stand in for what the calling list passes and are set before show(). Only
        // month1 and month3 get a date, so the follow-up choices for the other two stay empty.
        auto f = std::make_unique<TPtInfoFrm>();
        f->HN_by_PtInfoU_ = hn;
        f->vn_by_PtInfoU_ = vn;
        f->month1_by_PtInfoU_ = QDate(2024, 4, 14);
        f->month3_by_PtInfoU_ = QDate(2024, 6, 14);
        f->show();
        return f;
    }
    template <class T> static T* named(TPtInfoFrm& f, const char* name) {
        T* w = f.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString text(TPtInfoFrm& f, const char* label) { return named<QLabel>(f, label)->text(); }
    // Counts rows instead of asking whether there is one, since two programs may list the same VN.
    int listed(const QString& vn) { return count("dt_list", "vn = '" + vn + "'"); }

    // Books; a message form that is expected is closed and its text returned.
    static QString book(TPtInfoFrm& f, bool expectMessage, const char* button = "cxButton2") {
        QString message;
        // Armed before the click, because a modal message blocks it until closed. When no message
        // is expected nothing is armed, and the returned text is empty.
        if (expectMessage) closeNextMessage(&message);
        named<QPushButton>(f, button)->click();
        return message;
    }
};

} // namespace

TEST_F(PtInfo, ShowsThePatientTheVisitAndItsAppointments) {
    auto f = open("000000101", kListedVn);
    EXPECT_EQ(f->objectName(), "TPtInfoFrm");
    EXPECT_EQ(text(*f, "nameValue"), "นางสมศรี ใจดี");
    EXPECT_EQ(text(*f, "hnValue"), "000000101");
    EXPECT_EQ(text(*f, "cidValue"), "3100000000101");
    EXPECT_EQ(text(*f, "addressValue"), "12/3 หมู่ 4 ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง");
    // Membership of clinic 001 with with_hypertension set to y shows as this short form instead of
    // the clinic's name; patient 2, in clinic 002 with n, gets the plain name further down.
    EXPECT_EQ(text(*f, "clinicValue"), "DM c HT");
    const std::pair<const char*, QString> values[] = {
        {"bwValue", "61.5"},  {"heightValue", "158"},      {"bpValue", "135 / 85"}, {"temperatureValue", "36.8"},
        {"hrValue", "72"},    {"pulseValue", "74"},        {"rrValue", "18"},       {"waistValue", "88"},
        {"dtx1Value", "142"}, {"ccValue", "มารับยาเบาหวาน"}};
    for (const auto& [label, value] : values)
        EXPECT_EQ(text(*f, label), value) << label;
    EXPECT_EQ(named<LookupBox>(*f, "cxLookupComboBox2")->count(), 1) << "only active providers";
    EXPECT_EQ(named<LookupBox>(*f, "cxLookupComboBox1")->count(), 2);
    EXPECT_EQ(named<QTimeEdit>(*f, "cxTimeEdit1")->time(), QTime(8, 30, 0));

    // The one seeded appointment belongs to both this patient and this VN, so it appears in both
    // grids, with names where oapp stores the codes 001 and 0001.
    for (const char* name : {"cxGrid1", "cxGrid2"}) {
        SCOPED_TRACE(name);
        const auto* m = named<QTableView>(*f, name)->model();
        ASSERT_EQ(m->rowCount(), 1);
        EXPECT_EQ(m->data(m->index(0, 3)).toString(), kDiabetes);
        EXPECT_EQ(m->data(m->index(0, 4)).toString(), "นพ.ทดสอบ ใจดี");
        EXPECT_EQ(m->data(m->index(0, 5)).toString(), "เดิม");
    }

    // Another patient's clinic shows by name; an HN nobody has leaves the header empty.
    auto other = open("000000102", kUnlistedVn);
    EXPECT_EQ(text(*other, "clinicValue"), "02-โรคความดัน  I10-I15");
    // No opdscreen row exists for this VN, so the value is blank, not 0.
    EXPECT_EQ(text(*other, "bwValue"), "");
    auto nobody = open("000000999", kUnlistedVn);
    EXPECT_EQ(text(*nobody, "nameValue"), "");
    EXPECT_EQ(text(*nobody, "hnValue"), "");
}

TEST_F(PtInfo, AVisitAlreadyListedIsUsedAndNeverRemoved) {
    auto f = open("000000101", kListedVn);
    EXPECT_EQ(text(*f, "cxLabel30"), kListedVn);
    EXPECT_EQ(f->workingVn(), kListedVn);
    // vn_thai_ is for a number the screen made itself; it is empty here because the chosen VN was
    // already in dt_list.
    EXPECT_TRUE(f->vn_thai_.isEmpty());
    EXPECT_EQ(count("dt_list"), 1);
    clickNamed(f.get(), "Image1");
    // Closing and destroying are both gone through, as either could trigger the removal of a row
    // the screen did not add.
    f.reset();
    EXPECT_EQ(listed(kListedVn), 1);
    EXPECT_EQ(count("dt_list"), 1);
}

TEST_F(PtInfo, AFreshVnIsListedWhileOpenAndRemovedHoweverTheScreenEnds) {
    for (const bool byCloseImage : {true, false}) {
        SCOPED_TRACE(byCloseImage ? "close image" : "destroyed");
        // Taken before the screen opens, so the screen's own number comes from the same second or
        // a later one. Both VNs have 12 digits in date and time order, which lets a text
        // comparison stand for a comparison in time.
        const QString earliest = makeVisitNumber(QDateTime::currentDateTime()).vn_thai_;
        auto f = open("000000102", kUnlistedVn);
        const QString vn = f->workingVn();
        EXPECT_EQ(vn, f->vn_thai_);
        EXPECT_EQ(vn.size(), 12);
        EXPECT_GE(vn, earliest);
        EXPECT_EQ(listed(vn), 1);
        EXPECT_EQ(listed(kUnlistedVn), 0) << "the chosen visit's VN is not added";
        // Should another program list the same number meanwhile, its row stays.
        seed("INSERT INTO dt_list (vn) VALUES ('" + vn + "')");
        if (byCloseImage) {
            clickNamed(f.get(), "Image1");
            EXPECT_FALSE(f->isVisible());
            // Two rows carried this VN, the screen's and the other program's; exactly one may go.
            EXPECT_EQ(listed(vn), 1);
        }
        // After the close image the screen's row is already gone, so destruction must not delete a
        // second one; in the other pass destruction is what does the deleting.
        f.reset();
        EXPECT_EQ(listed(vn), 1);
        EXPECT_EQ(listed(kListedVn), 1);
        // Puts dt_list back to its seeded state, so that the next pass starts from the same table.
        seed("DELETE FROM dt_list WHERE vn = '" + vn + "'");
    }
}

TEST_F(PtInfo, ScreensOpenedInTheSameSecondHoldDifferentVns) {
    // Other workstations hold this second's VN and the next one's.
    const QDateTime now = QDateTime::currentDateTime();
    // With, say, 10:00:10 and 10:00:11 taken, the first screen has to settle on another number,
    // and the second one must avoid that as well.
    seed("INSERT INTO dt_list (vn) VALUES ('" + makeVisitNumber(now).vn_thai_ + "'), ('" +
         makeVisitNumber(now.addSecs(1)).vn_thai_ + "')");
    auto first = open("000000101", kUnlistedVn);
    auto second = open("000000102", kUnlistedVn);
    // A screen that finds no free VN closes itself, so being visible shows that a number was
    // obtained.
    ASSERT_TRUE(first->isVisible());
    ASSERT_TRUE(second->isVisible());
    const QString a = first->workingVn();
    const QString b = second->workingVn();
    EXPECT_NE(a, b);
    for (const QString& vn : {a, b}) {
        EXPECT_NE(vn, makeVisitNumber(now).vn_thai_);
        EXPECT_NE(vn, makeVisitNumber(now.addSecs(1)).vn_thai_);
        EXPECT_EQ(listed(vn), 1);
    }
    first.reset();
    second.reset();
    // The row of kListedVn plus the two seeded here; both screens have removed their own.
    EXPECT_EQ(count("dt_list"), 3) << "the other workstations' rows stay";
}

TEST_F(PtInfo, WhenEveryVnTriedIsTakenTheScreenSaysSoAndCloses) {
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // Takes 31 numbers, from one second back to 29 seconds ahead, so that the screen finds none
    // free even if the clock moves on a little before it opens.
    for (int s = -1; s < 30; ++s)
        taken << "('" + makeVisitNumber(now.addSecs(s)).vn_thai_ + "')";
    seed("INSERT INTO dt_list (vn) VALUES " + taken.join(','));
    // Built by hand instead of through open(), since the result of exec() is what shows that the
    // screen closed itself.
    TPtInfoFrm f;
    f.HN_by_PtInfoU_ = "000000101";
    f.vn_by_PtInfoU_ = kUnlistedVn;
    QString message;
    closeNextMessage(&message);
    EXPECT_EQ(f.exec(), QDialog::Rejected);
    EXPECT_EQ(message, "VN ถูกใช้งานอยู่ กรุณาเปิดหน้าจอนี้ใหม่อีกครั้ง");
    // The 31 taken numbers and the seeded row: the failed attempt leaves nothing behind.
    EXPECT_EQ(count("dt_list"), taken.size() + 1);
}

TEST_F(PtInfo, DaysToTheAppointmentComeFromTheDatabase) {
    auto f = open("000000101", kListedVn);
    auto* date = named<DateBox>(*f, "cxDateEdit1");
    auto* days = named<QLineEdit>(*f, "cxTextEdit1");
    const QDate today = QDate::currentDate();
    const std::pair<QDate, QString> cases[] = {{today, "0"}, {today.addDays(1), "1"}, {today.addDays(28), "28"}};
    for (const auto& [d, expected] : cases) {
        date->setDate(d);
        EXPECT_EQ(days->text(), expected) << d.toString(Qt::ISODate).toStdString();
    }
    date->clearDate();
    EXPECT_EQ(days->text(), "");
}

TEST_F(PtInfo, FollowUpChoicesCopyTheListsDates) {
    auto f = open("000000101", kListedVn);
    auto* date = named<DateBox>(*f, "cxDateEdit1");
    const std::pair<const char*, QDate> cases[] = {
        {"cxRadioButton1", {2024, 4, 14}},
        {"cxRadioButton2", {}}, // left empty in the list
        {"cxRadioButton3", {2024, 6, 14}},
        {"cxRadioButton4", {}},
    };
    for (const auto& [button, expected] : cases) {
        SCOPED_TRACE(button);
        // A date that none of the choices stands for, so that one left over from the previous
        // choice cannot pass for a new one, and emptying the box is a real change.
        date->setDate(QDate(2030, 1, 1));
        named<QRadioButton>(*f, button)->click();
        // An invalid QDate in the table stands for a choice without a date, which has to empty the
        // box.
        if (expected.isValid())
            EXPECT_EQ(date->date(), expected);
        else
            EXPECT_TRUE(date->isEmpty());
    }
}

TEST_F(PtInfo, ReasonsSetTheMemoAndTheirClinic) {
    auto f = open("000000101", kListedVn);
    const struct {
        const char* button;
        QString caption, clinic, code;
    } cases[] = {
        {"cxRadioButton5", "นัดรับยาโรคเบาหวานต่อ", kDiabetes, "001"},
        {"cxRadioButton6", "นัดรับยาโรคความดันโลหิตสูงต่อ", "02-โรคความดัน  I10-I15", "002"},
        {"cxRadioButton7", "นัดรับยาโรคเบาหวาน และความดันโลหิตสูงต่อ", kDiabetes, "001"},
        {"cxRadioButton8", "นัดรับยาคลินิคจิตเวช", "", ""}, // this health centre has no such clinic
    };
    auto* memo = named<QPlainTextEdit>(*f, "cxMemo1");
    memo->setPlainText("typed by hand");
    // The order matters: button 8 follows one that chose clinic 001, so an empty clinic and code
    // there show that the old choice was cleared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        named<QRadioButton>(*f, c.button)->click();
        EXPECT_EQ(memo->toPlainText(), c.caption);
        // The chosen reason also replaces the visit's complaint on screen, which was seeded as
        // มารับยาเบาหวาน.
        EXPECT_EQ(text(*f, "ccValue"), c.caption);
        EXPECT_EQ(named<LookupBox>(*f, "cxLookupComboBox1")->currentText(), c.clinic);
        EXPECT_EQ(f->clinic_id_oapp_, c.code);
    }
}

TEST_F(PtInfo, BookingNeedsDateReasonClinicAndAPatient) {
    const struct {
        const char* hn;
        bool date, reason, clinic;
        QString message;
    } cases[] = {
        {"000000102", true, true, false, kMissing},
        {"000000102", false, true, true, kMissing},
        {"000000102", true, false, true, kMissing},
        {"000000999", true, true, true, "ไม่พบผู้ป่วย HN นี้ในระบบ จึงบันทึกวันนัดไม่ได้"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hn);
        auto f = open(c.hn, kUnlistedVn);
        if (c.reason) named<QRadioButton>(*f, "cxRadioButton6")->click();
        // Choosing the reason above also picks clinic 002, so the case without a clinic has to
        // clear it afterwards.
        if (!c.clinic) named<LookupBox>(*f, "cxLookupComboBox1")->clearChoice();
        if (c.date) named<DateBox>(*f, "cxDateEdit1")->setDate(QDate(2024, 5, 1));
        EXPECT_EQ(book(*f, true), c.message);
        // Only the seeded appointment is there: a refused booking writes nothing.
        EXPECT_EQ(count("oapp"), 1);
    }
}

TEST_F(PtInfo, BookingWritesTheAppointmentOnTheWorkingVnAndClearsTheForm) {
    auto f = open("000000102", kUnlistedVn);
    const QString vn = f->workingVn();
    named<LookupBox>(*f, "cxLookupComboBox2")->setCurrentKey("0001");
    // Sets the memo and clinic 001 at one stroke; the next click copies 14 April 2024 from
    // month1_by_PtInfoU_.
    named<QRadioButton>(*f, "cxRadioButton5")->click();
    named<QRadioButton>(*f, "cxRadioButton1")->click();
    named<QTimeEdit>(*f, "cxTimeEdit1")->setTime(QTime(9, 15, 0));
    // Has to follow the date, because setting a date fills this box with the computed days. The
    // value typed last is the one stored as date_count.
    named<QLineEdit>(*f, "cxTextEdit1")->setText("30"); // the days overwritten by hand
    book(*f, false);

    const auto rows = sql::select(conn::healthCentre, "SELECT * FROM oapp WHERE oapp_id <> 7");
    ASSERT_EQ(rows.size(), 1);
    const Row& r = rows[0];
    EXPECT_EQ(r.value("oapp_id").toInt(), 8);
    EXPECT_EQ(r.text("hn"), "000000102");
    // The appointment hangs on the number the screen made for itself, not on kUnlistedVn that it
    // was opened with.
    EXPECT_EQ(r.text("vn"), vn);
    EXPECT_EQ(r.value("vstdate").toDate(), QDate::currentDate());
    EXPECT_EQ(r.value("nextdate").toDate(), QDate(2024, 4, 14));
    EXPECT_EQ(r.text("nexttime"), "09:15:00");
    EXPECT_EQ(r.text("clinic"), "001");
    EXPECT_EQ(r.text("doctor"), "0001");
    EXPECT_EQ(r.text("note"), "นัดรับยาโรคเบาหวานต่อ");
    EXPECT_EQ(r.value("date_count").toInt(), 30);

    // The list is now the working VN's; the form waits for the next appointment.
    const auto* m = named<QTableView>(*f, "cxGrid1")->model();
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->data(m->index(0, 3)).toString(), kDiabetes);
    EXPECT_EQ(m->data(m->index(0, 4)).toString(), "นพ.ทดสอบ ใจดี");
    EXPECT_TRUE(named<DateBox>(*f, "cxDateEdit1")->isEmpty());
    EXPECT_EQ(named<QLineEdit>(*f, "cxTextEdit1")->text(), "");
    EXPECT_EQ(named<QPlainTextEdit>(*f, "cxMemo1")->toPlainText(), "");
    EXPECT_EQ(named<LookupBox>(*f, "cxLookupComboBox1")->currentIndex(), -1);
    EXPECT_TRUE(f->clinic_id_oapp_.isEmpty());
    EXPECT_FALSE(named<QRadioButton>(*f, "cxRadioButton1")->isChecked());

    // "REMED & DIAG" books the same way; no provider chosen leaves the doctor empty.
    named<LookupBox>(*f, "cxLookupComboBox2")->clearChoice();
    named<QRadioButton>(*f, "cxRadioButton6")->click();
    // The days are not overwritten this time, so the date_count checked below is the computed one:
    // tomorrow gives 1.
    named<DateBox>(*f, "cxDateEdit1")->setDate(QDate::currentDate().addDays(1));
    book(*f, false, "cxButton3");
    const auto second = sql::first(conn::healthCentre, "SELECT * FROM oapp WHERE oapp_id = 9");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->text("vn"), vn);
    EXPECT_EQ(second->text("clinic"), "002");
    // No provider is stored as SQL NULL, not as an empty code.
    EXPECT_TRUE(second->isNull("doctor"));
    EXPECT_EQ(second->value("date_count").toInt(), 1);
    // m was fetched before this booking and already shows it, so the grid's model is refilled in
    // place and not replaced.
    EXPECT_EQ(m->rowCount(), 2);
}
