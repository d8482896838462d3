/*
 * Takes the appointment screen from choosing a patient to the printed slip, checking both the row
 * written to tovo_oapp and the report handed to showSlip. The fixture swaps showSlip for a
 * function that stores each report, so no preview opens and a case can read the slip's fields, lay
 * it out or render it to PDF. One click on PRINT writes the row and produces the slip; a refusal
 * or a database error must leave neither. Cases that print several times rely on the form keeping
 * date, time and reason while the patient boxes are emptied.
 */
#include "ui/date_box.h"
#include "data/settings.h"
#include "data/sql.h"
#include "reports/report_engine.h"
#include "support/gui.h"
#include "support/pdf_text.h"
#include "support/test_db.h"
#include "visit/appointment_oapp.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <vector>

using namespace pexa;
using namespace pexa::test;
using reports::PlacedPage;
using reports::Report;

namespace {

// Expected for an HN box that is empty or holds only spaces.
const QString kNoPatient = QStringLiteral("กรุณาเลือกผู้ป่วย");
const QString kAugust = QStringLiteral("สิงหาคม");
// Patient 201's address as the slip joins it: house number 12/3, moo 4 with its prefix, then the
// full_name of the thaiaddress row whose codes are 99, 01 and 01.
const QString kAddress = QStringLiteral("12/3 ม.4 ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง");

class Appointment : public DbTest {
protected:
    // The address table has one row for each level: province 99, district 99-01 and subdistrict
    // 99-01-01. Patient 203's codes are 99-01-09, so the province and district exist but the
    // subdistrict does not, and no address can be found.
    void SetUp() override {
        DbTest::SetUp();
        // 201 has everything; 202 is a person without a patient row; 203 a patient whose address
        // codes match no thaiaddress row.
        seed("INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, death) VALUES "
             "(1, '000000201', '3100000000201', 'นาง', 'สมศรี', 'ใจดี', 'n'),"
             "(2, '000000202', '3100000000202', 'นาย', 'สมชาย', 'ไร้ทะเบียน', 'n'),"
             "(3, '000000203', '3100000000203', 'นาง', 'มาลี', 'ไร้ตำบล', 'n');"
             "INSERT INTO patient (hos_guid, hn, cid, pname, fname, lname, addrpart, moopart, tmbpart, amppart, "
             "chwpart) "
             "VALUES ('{P1}', '000000201', '3100000000201', 'นาง', 'สมศรี', 'ใจดี', '12/3', '4', '01', '01', '99'),"
             "('{P3}', '000000203', '3100000000203', 'นาง', 'มาลี', 'ไร้ตำบล', '7', '1', '09', '01', '99');"
             "INSERT INTO thaiaddress (addressid, name, full_name, chwpart, amppart, tmbpart, codetype) VALUES "
             "('990000', 'ตัวอย่าง', 'จ.ตัวอย่าง', '99', '00', '00', '1'),"
             "('990100', 'เมืองตัวอย่าง', 'อ.เมืองตัวอย่าง จ.ตัวอย่าง', '99', '01', '00', '2'),"
             "('990101', 'บ้านทดสอบ', 'ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง', '99', '01', '01', '3');");
    }

    // Opens the screen as the menu would, with the slip captured instead of previewed.
    void open(TAppointment_oappFrm& f) {
        // Set before the form is shown, so that no print can reach the preview. The report is
        // copied into the fixture, which outlives the form declared in the test body.
        f.showSlip = [this](const Report& slip, QWidget*) { slips.push_back(slip); };
        f.show();
    }

    // Finds a widget by class and object name; both must match. A miss is recorded with the name,
    // which tells a renamed control from a wrong value.
    template <class T> static T* control(TAppointment_oappFrm& f, const char* name) {
        T* w = f.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Clicks "PRINT", closing and recording a message form when one appears.
    QString print(TAppointment_oappFrm& f, bool expectMessage = false) {
        QString message;
        // The message is modal and click() returns only after it is closed, so its handler must
        // already be waiting.
        if (expectMessage) closeNextMessage(&message);
        control<QPushButton>(f, "cxButton3")->click();
        return message;
    }

    // The first row of the newest slip, or an empty map when nothing was printed. Fields of an
    // empty map read as empty values, so a check for real content fails without touching a missing
    // element.
    QVariantMap lastSlipRow() const {
        if (slips.empty() || slips.back().rows.isEmpty()) return {};
        return slips.back().rows.front();
    }

    // Slips in the order printed, newest last. Each test gets its own fixture object, so the list
    // starts empty.
    std::vector<Report> slips;
};

} // namespace

// The table is counted before the form exists and again after it is shown, so the change from 0 to
// 1 belongs to the form.
TEST_F(Appointment, ShowingCreatesTheTableAndStartsFromToday) {
    // Limited to the test's own schema, because information_schema also lists tables of the same
    // name in other databases.
    const QString tableQuery = QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                              "WHERE table_schema = ? AND table_name = 'tovo_oapp'");
    ASSERT_EQ(sql::scalar(conn::healthCentre, tableQuery, {hcDb}).toInt(), 0);
    TAppointment_oappFrm f;
    EXPECT_EQ(f.objectName(), "TAppointment_oappFrm");
    // Text put in before showing proves that showing clears the memo; an untouched memo would be
    // empty anyway.
    control<QPlainTextEdit>(f, "cxMemo1")->setPlainText("left from the designer");
    open(f);
    EXPECT_EQ(sql::scalar(conn::healthCentre, tableQuery, {hcDb}).toInt(), 1);
    EXPECT_EQ(control<QDateEdit>(f, "cxDateEdit1")->date(), QDate::currentDate());
    EXPECT_EQ(control<QDateEdit>(f, "cxDateEdit2")->date(), QDate::currentDate());
    EXPECT_TRUE(control<QDateEdit>(f, "cxDateEdit2")->isHidden());
    EXPECT_EQ(control<QTimeEdit>(f, "cxTimeEdit1")->time(), QTime(9, 0, 0));
    EXPECT_TRUE(control<QPlainTextEdit>(f, "cxMemo1")->toPlainText().isEmpty());
    EXPECT_TRUE(control<QLineEdit>(f, "Edit2")->isReadOnly());
    EXPECT_EQ(control<QPushButton>(f, "cxButton3")->text(), "PRINT");
    EXPECT_EQ(control<QPushButton>(f, "cxButton3")->toolTip(), "เพิ่มวันนัด และสาเหตุการนัด");
    EXPECT_EQ(control<QLabel>(f, "titleLabel")->text(), "  PEXA  ออกใบนัด");
}

// Follows one patient from the search to the slip, then prints for a second patient by changing
// nothing but the HN.
TEST_F(Appointment, PrintWritesTheAppointmentAndShowsItsSlip) {
    TAppointment_oappFrm f;
    open(f);
    auto* hn = control<QLineEdit>(f, "Edit1");
    // Space in the HN box opens the patient search; the chosen HN and the name come back.
    onNextModal([](QWidget* search) {
        typeText(search->findChild<QLineEdit*>("cxTextEdit1"), "3100000000201");
        auto* grid = search->findChild<QTableView*>("cxGrid1");
        waitUntil([&] { return grid->model() && grid->model()->rowCount() == 1; });
        clickNamed(search, "cxButton2");
    });
    // The key press returns once the search has closed, so the chosen HN can be read straight
    // away.
    pressKey(hn, Qt::Key_Space);
    ASSERT_EQ(hn->text(), "000000201");
    EXPECT_EQ(control<QLineEdit>(f, "Edit2")->text(), "นางสมศรี ใจดี");

    control<QRadioButton>(f, "cxRadioButton1")->click();
    control<QDateEdit>(f, "cxDateEdit1")->setDate(QDate(2024, 8, 15));
    control<QTimeEdit>(f, "cxTimeEdit1")->setTime(QTime(13, 30, 0));
    // The radio button has filled the memo. Its text is kept now, to compare with the slip and
    // with the memo after printing.
    const QString reason = control<QPlainTextEdit>(f, "cxMemo1")->toPlainText();
    EXPECT_EQ(print(f), "");

    const auto rows = sql::select(conn::healthCentre, "SELECT * FROM tovo_oapp");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].text("hn"), "000000201");
    // vstdate is the day the appointment is made, while nextdate is the day chosen on the screen.
    EXPECT_EQ(rows[0].value("vstdate").toDate(), QDate::currentDate());
    EXPECT_EQ(rows[0].value("nextdate").toDate(), QDate(2024, 8, 15));
    EXPECT_EQ(rows[0].text("nexttime"), "13:30:00");
    EXPECT_EQ(rows[0].text("note"), "นัดเจาะเลือดประจำปี ให้งดน้ำ งดอาหาร หลังเที่ยงคืน");

    ASSERT_EQ(slips.size(), 1u);
    const QVariantMap slip = lastSlipRow();
    EXPECT_EQ(slip.value("name_").toString(), "นางสมศรี ใจดี");
    EXPECT_EQ(slip.value("hn").toString(), "000000201");
    EXPECT_EQ(slip.value("address_").toString(), kAddress);
    EXPECT_EQ(slip.value("nextdate").toDate(), QDate(2024, 8, 15));
    // The Buddhist year is the Gregorian year plus 543: 2024 + 543 = 2567.
    EXPECT_EQ(slip.value("nextdate_thai_").toString(), "2567");
    EXPECT_EQ(slip.value("note").toString(), reason);
    EXPECT_EQ(slip.value("person_id").toInt(), 1);
    const auto pages = reports::layoutReport(slips.back());
    ASSERT_EQ(pages.size(), 1u);
    // find() gives null for an item that is not on the page, so this is checked before the text is
    // read.
    ASSERT_NE(pages.front().find("centre"), nullptr);
    EXPECT_EQ(pages.front().find("centre")->text, site::value("health_centre", "name"));

    // The HN box waits for the next patient; the appointment itself stays for the next slip.
    EXPECT_EQ(hn->text(), "");
    EXPECT_EQ(control<QLineEdit>(f, "Edit2")->text(), "");
    EXPECT_EQ(control<QPlainTextEdit>(f, "cxMemo1")->toPlainText(), reason);
    EXPECT_TRUE(control<QRadioButton>(f, "cxRadioButton1")->isChecked());
    EXPECT_EQ(control<QDateEdit>(f, "cxDateEdit1")->date(), QDate(2024, 8, 15));
    EXPECT_EQ(control<QTimeEdit>(f, "cxTimeEdit1")->time(), QTime(13, 30, 0));

    // The next patient of the series gets the same appointment on a slip of their own.
    hn->setText("000000203");
    print(f);
    // Date and time were not entered again; they come from the boxes the first print left alone.
    EXPECT_EQ(count("tovo_oapp", "hn = '000000203' AND nextdate = '2024-08-15' AND nexttime = '13:30:00'"), 1);
    ASSERT_EQ(slips.size(), 2u);
    EXPECT_EQ(lastSlipRow().value("hn").toString(), "000000203");
    EXPECT_EQ(lastSlipRow().value("note").toString(), reason);
}

// Checks the slip as it appears on paper, by rendering it and reading back the words with their
// positions.
TEST_F(Appointment, SlipOfTheFifteenthOfAugustPrintsDayMonthBuddhistYearAndTime) {
    TAppointment_oappFrm f;
    open(f);
    control<QLineEdit>(f, "Edit1")->setText("000000201");
    control<QDateEdit>(f, "cxDateEdit1")->setDate(QDate(2024, 8, 15));
    control<QTimeEdit>(f, "cxTimeEdit1")->setTime(QTime(13, 30, 0));
    print(f);
    ASSERT_EQ(slips.size(), 1u);

    QTemporaryDir dir;
    const QString pdf = dir.filePath("slip.pdf");
    QString error;
    ASSERT_TRUE(reports::renderReportToPdf(slips.back(), pdf, &error)) << error.toStdString();
    // Rendering has already been checked by this point; only the reading of the text depends on
    // the external tool.
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    // Each piece is looked for under its own trace, so a failure names the text that is missing.
    for (const QString& expected : {QStringLiteral("15"), kAugust, QStringLiteral("2567"), QStringLiteral("13:30")}) {
        SCOPED_TRACE(expected.toStdString());
        EXPECT_TRUE(findText(*text, expected).has_value());
    }
    // Day and month on one line, the Buddhist year after them, "น." after the time.
    const auto day = findText(*text, "15");
    const auto month = findText(*text, kAugust);
    const auto year = findText(*text, "2567");
    const auto time = findText(*text, "13:30");
    const auto unit = findText(*text, "น.");
    // The positions below may be read only if all five texts were found.
    ASSERT_TRUE(day && month && year && time && unit);
    // One word's right edge must lie left of the next word's left edge, which checks the order and
    // rules out overlap.
    EXPECT_LT(day->xMax, month->xMin);
    EXPECT_LT(month->xMax, year->xMin);
    // Tops within half a unit of each other count as the same line.
    EXPECT_NEAR(day->yMin, year->yMin, 0.5);
    EXPECT_LT(time->xMax, unit->xMin);
    EXPECT_NEAR(time->yMin, unit->yMin, 0.5);
}

// A gap in the patient's records costs the slip its name or address, but the appointment is still
// written and printed. Each case leaves out more than the one a working address would need: no
// patient row, no matching address codes, or no person at all.
TEST_F(Appointment, MissingPatientOrAddressRowsStillWriteTheAppointment) {
    struct Case {
        const char* hn;
        QString name; // what the slip's name field holds
    };
    const Case cases[] = {
        {"000000202", "นายสมชาย ไร้ทะเบียน"}, // a person without a patient row
        {"000000203", "นางมาลี ไร้ตำบล"},     // a patient whose address codes match nothing
        {"000000299", ""},                  // an HN nobody has
    };
    TAppointment_oappFrm f;
    open(f);
    // Chosen once for the three patients; printing keeps the reason, so each slip carries it.
    control<QRadioButton>(f, "cxRadioButton5")->click();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hn);
        control<QLineEdit>(f, "Edit1")->setText(c.hn);
        EXPECT_EQ(print(f), "");
        EXPECT_EQ(count("tovo_oapp", QStringLiteral("hn = '%1'").arg(c.hn)), 1);
        ASSERT_FALSE(slips.empty());
        // The reference stays valid for this round, since a new slip is added only by the next
        // print.
        const Report& slip = slips.back();
        EXPECT_EQ(lastSlipRow().value("name_").toString(), c.name);
        EXPECT_EQ(lastSlipRow().value("hn").toString(), c.hn);
        // No address without the patient's address row; the appointment and the captions print.
        const auto pages = reports::layoutReport(slip);
        ASSERT_EQ(pages.size(), 1u);
        const PlacedPage& page = pages.front();
        ASSERT_NE(page.find("address_"), nullptr);
        // The address item is still on the page, with no text and no lines to draw.
        EXPECT_TRUE(page.find("address_")->text.isEmpty());
        EXPECT_TRUE(page.find("address_")->lines.empty());
        for (const char* caption : {"title", "nameLabel", "addressLabel", "dateLabel", "timeLabel", "reminder"}) {
            ASSERT_NE(page.find(caption), nullptr) << caption;
            EXPECT_FALSE(page.find(caption)->lines.empty()) << caption;
        }
        // The date box was never changed, so the slip carries today's date; a day in 2024 would
        // print 2567.
        EXPECT_EQ(page.find("nextdate_thai_")->text, QString::number(QDate::currentDate().year() + 543));
        EXPECT_EQ(page.find("note")->text, "นัดรับยาโรคเบาหวานต่อ");
    }
    EXPECT_EQ(slips.size(), 3u);
}

// Two blank HN values and one overlong reason are tried on the same form, then the table and the
// slips are checked once for all of them.
TEST_F(Appointment, RefusalsWriteNothingAndPrintNothing) {
    TAppointment_oappFrm f;
    open(f);
    // An empty HN box, and one holding only spaces.
    for (const char* hn : {"", "   "}) {
        SCOPED_TRACE(hn);
        control<QLineEdit>(f, "Edit1")->setText(hn);
        EXPECT_EQ(print(f, true), kNoPatient);
    }
    // A reason longer than the note column holds is refused, not cut.
    control<QLineEdit>(f, "Edit1")->setText("000000201");
    // One character over the limit is the smallest length that must be refused. The message has to
    // name both numbers, the 201 characters entered and the 200 allowed.
    control<QPlainTextEdit>(f, "cxMemo1")->setPlainText(QString(TAppointment_oappFrm::noteLimit + 1, QChar(0x0E01)));
    const QString message = print(f, true);
    EXPECT_TRUE(message.contains("201") && message.contains("200")) << message.toStdString();
    EXPECT_EQ(control<QLineEdit>(f, "Edit1")->text(), "000000201") << "the patient stays for a corrected reason";
    EXPECT_EQ(count("tovo_oapp"), 0);
    EXPECT_TRUE(slips.empty());
}

TEST_F(Appointment, ReasonOfExactlyTheColumnsLengthIsKeptWhole) {
    // Thai with tone marks and vowels above: every mark counts as a character, here and in the column.
    QString note;
    // Each repetition is three characters: the consonant, the tone mark and the vowel. With a
    // limit of 200, 66 of them give 198, and the second loop adds two single letters to land
    // exactly on the limit.
    while (note.size() + 3 <= TAppointment_oappFrm::noteLimit)
        note += QStringLiteral("น้ำ");
    while (note.size() < TAppointment_oappFrm::noteLimit)
        note += QStringLiteral("ก");
    ASSERT_EQ(note.size(), TAppointment_oappFrm::noteLimit);
    TAppointment_oappFrm f;
    open(f);
    control<QLineEdit>(f, "Edit1")->setText("000000201");
    control<QPlainTextEdit>(f, "cxMemo1")->setPlainText(note);
    EXPECT_EQ(print(f), "");
    // Comparing the whole text shows that the column neither cut it nor changed its marks.
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT note FROM tovo_oapp").toString(), note);
}

TEST_F(Appointment, TextTheDatabaseCannotHoldFailsWithoutWriting) {
    TAppointment_oappFrm f;
    open(f);
    control<QLineEdit>(f, "Edit1")->setText("000000201");
    control<QPlainTextEdit>(f, "cxMemo1")->setPlainText(QStringLiteral("นัดรับยา \U0001F600"));
    // The slot is called directly so that the exception reaches EXPECT_THROW without passing
    // through Qt's signal delivery. The slip list stays empty because the failed write stops the
    // print before a slip is made.
    EXPECT_THROW(f.cxButton3Click(), DbError);
    EXPECT_EQ(count("tovo_oapp"), 0);
    EXPECT_TRUE(slips.empty());
}

TEST_F(Appointment, EachReasonReplacesTheMemoWithItsCaption) {
    const std::pair<const char*, QString> reasons[] = {
        {"cxRadioButton5", "นัดรับยาโรคเบาหวานต่อ"},
        {"cxRadioButton6", "นัดรับยาโรคความดันโลหิตสูงต่อ"},
        {"cxRadioButton7", "นัดรับยาโรคเบาหวาน และความดันโลหิตสูงต่อ"},
        {"cxRadioButton8", "นัดรับยาคลินิคจิตเวช"},
        {"cxRadioButton1", "นัดเจาะเลือดประจำปี ให้งดน้ำ งดอาหาร หลังเที่ยงคืน"},
    };
    TAppointment_oappFrm f;
    open(f);
    auto* memo = control<QPlainTextEdit>(f, "cxMemo1");
    // Starts with typed text to show that a reason replaces the memo and is not added to it; each
    // later round does the same to the caption before it.
    memo->setPlainText("typed by hand");
    for (const auto& [name, caption] : reasons) {
        SCOPED_TRACE(name);
        control<QRadioButton>(f, name)->click();
        EXPECT_EQ(memo->toPlainText(), caption);
    }
}

TEST_F(Appointment, EachSlotCopiesItsDateAndAnEmptySlotDoesNothing) {
    // The button and box numbers do not run in step: buttons 2 to 4 go with boxes 3 to 5, and
    // buttons 9 to 11 with boxes 6 to 8.
    const std::pair<const char*, const char*> slotBoxes[] = {
        {"cxRadioButton2", "cxDateEdit3"}, {"cxRadioButton3", "cxDateEdit4"},  {"cxRadioButton4", "cxDateEdit5"},
        {"cxRadioButton9", "cxDateEdit6"}, {"cxRadioButton10", "cxDateEdit7"}, {"cxRadioButton11", "cxDateEdit8"},
    };
    TAppointment_oappFrm f;
    open(f);
    auto* appointment = control<QDateEdit>(f, "cxDateEdit1");
    // Each slot gets a day of its own, 1 to 6 January 2025, so a button that copied from the wrong
    // box would show a different date.
    int day = 1;
    for (const auto& [button, box] : slotBoxes) {
        SCOPED_TRACE(button);
        auto* date = control<DateBox>(f, box);
        EXPECT_EQ(date->parentWidget()->objectName(), "Panel4");
        EXPECT_TRUE(date->isEmpty());
        date->setDate(QDate(2025, 1, day));
        control<QRadioButton>(f, button)->click();
        EXPECT_EQ(appointment->date(), QDate(2025, 1, day));
        ++day;
    }
    // An unfilled slot leaves the appointment date alone.
    control<DateBox>(f, "cxDateEdit3")->clearDate();
    control<QRadioButton>(f, "cxRadioButton2")->click();
    // 6 January is what the last slot copied; the click on the emptied slot must not replace it.
    EXPECT_EQ(appointment->date(), QDate(2025, 1, 6));
}

TEST_F(Appointment, EnterMovesOnFromTheHnAndNameBoxes) {
    TAppointment_oappFrm f;
    open(f);
    // A widget gets keyboard focus only in an active window, and activation may take a moment,
    // hence the wait below.
    f.activateWindow();
    auto* hn = control<QLineEdit>(f, "Edit1");
    hn->setFocus();
    ASSERT_TRUE(waitUntil([&] { return hn->hasFocus(); }));
    pressKey(hn, Qt::Key_Return);
    // The name box is read-only but still a stop on the way, so it takes a second Return to reach
    // the memo.
    EXPECT_TRUE(control<QLineEdit>(f, "Edit2")->hasFocus());
    pressKey(control<QLineEdit>(f, "Edit2"), Qt::Key_Return);
    EXPECT_TRUE(control<QPlainTextEdit>(f, "cxMemo1")->hasFocus());
}
