/*
 * Drives the visit list and the card print screen through their real widgets on a seeded database,
 * then checks what is listed, what gets printed and where it lands on the sheet. Print tests go
 * through printCards, which sets the visit, swaps the preview for a capture and presses the
 * position buttons. The Reports it returns are then read as values, as a computed layout or as
 * text pulled back out of a PDF. A modal window needs its closing handler in place before the
 * click that opens it.
 */
#include "data/settings.h"
#include "data/sql.h"
#include "reports/opd_card.h"
#include "reports/report_engine.h"
#include "support/gui.h"
#include "support/pdf_text.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/rows_model.h"
#include "visit/opd_card.h"
#include "visit/opd_card_print.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <vector>

using namespace pexa;
using namespace pexa::test;
using reports::Report;

namespace {

// The digits follow the seeded vstdate and vsttime: 2024-08-15 10:00:00, in the Buddhist year
// 2567, gives 67 08 15 10 00 00. Sorting these VNs as text therefore sorts the visits by time.
const QString kVisit = QStringLiteral("670815100000");     // everything: screening, sugar, two lab results
const QString kBareVisit = QStringLiteral("670815110000"); // vital signs recorded as 0, no lab, no address
// Same day and same patient as kVisit, so only pt_subtype can keep it off the list, and its
// Creatinine result would turn up on kVisit's card if lab orders were matched by HN instead of VN.
const QString kOtherKind = QStringLiteral("670815090000"); // pt_subtype 1, with a lab result of its own
const QString kNextDay = QStringLiteral("670816080000");
// Built from patient {P1}: addrpart 12/3, moopart 4 written as ม.4, then the full_name of the
// thaiaddress row with the codes 99, 01 and 01.
const QString kAddress = QStringLiteral("12/3 ม.4 ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง");
const QString kComplaint = QStringLiteral("ปวดศีรษะ เวียนศีรษะ 2 วัน");
constexpr double kHalf = 297.0 / 2;

class OpdCardScreens : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Visits go in as V4, V2, V1, V3 and lab item 102 before 101, so insertion order alone
        // cannot satisfy the order checks. Patient 2 has tmbpart 09, for which there is no
        // thaiaddress row, and visit 670815110000 has no row in vn_stat, ovst_seq or
        // opdscreen_fbs.
        seed("INSERT INTO thaiaddress (addressid, name, full_name, chwpart, amppart, tmbpart, codetype) VALUES "
             "('990101', 'บ้านทดสอบ', 'ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง', '99', '01', '01', '3');"
             "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, age_y, pttype, death) VALUES "
             "(1, '000000201', '3100000000201', 'นาง', 'สมศรี', 'ใจดี', 54, '89', 'n'),"
             "(2, '000000202', '3100000000202', 'นาย', 'สมชาย', 'ไร้ตำบล', 61, '89', 'n');"
             "INSERT INTO patient (hos_guid, hn, cid, pname, fname, lname, addrpart, moopart, tmbpart, amppart, "
             "chwpart) VALUES "
             "('{P1}', '000000201', '3100000000201', 'นาง', 'สมศรี', 'ใจดี', '12/3', '4', '01', '01', '99'),"
             "('{P2}', '000000202', '3100000000202', 'นาย', 'สมชาย', 'ไร้ตำบล', '7', '1', '09', '01', '99');"
             "INSERT INTO pttype (pttype, name) VALUES ('89', 'บัตรทอง');"
             "INSERT INTO doctor (code, name) VALUES ('0001', 'นพ.ทดสอบ ใจดี');"
             "INSERT INTO icd101 (code, name) VALUES ('J00', 'Acute nasopharyngitis');"
             "INSERT INTO ovst (hos_guid, vn, hn, vstdate, vsttime, doctor, pttype, pt_subtype) VALUES "
             "('{V4}', '670816080000', '000000201', '2024-08-16', '08:00:00', '0001', '89', 0),"
             "('{V2}', '670815110000', '000000202', '2024-08-15', '11:00:00', '0001', '89', 0),"
             "('{V1}', '670815100000', '000000201', '2024-08-15', '10:00:00', '0001', '89', 0),"
             "('{V3}', '670815090000', '000000201', '2024-08-15', '09:00:00', '0001', '89', 1);"
             "INSERT INTO vn_stat (vn, hn, pdx, main_pdx, vstdate) VALUES "
             "('670815100000', '000000201', 'J00', 'J00', '2024-08-15');"
             "INSERT INTO ovst_seq (vn, seq_id) VALUES ('670815100000', 7);"
             "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, cc, bw, height, bps, bpd, hr, pulse, "
             "temperature, rr, waist) VALUES "
             "('{S1}', '670815100000', '000000201', '2024-08-15', '10:00:00', 'ปวดศีรษะ เวียนศีรษะ 2 วัน', "
             "65.5, 158, 135, 85, 80, 78, 36.8, 20, 88),"
             "('{S2}', '670815110000', '000000202', '2024-08-15', '11:00:00', '', 0, 0, 0, 0, 0, 0, 0, 0, 0);"
             "INSERT INTO opdscreen_fbs (vn, dtx1, dtx2) VALUES ('670815100000', 126, 0);"
             "INSERT INTO lab_items (lab_items_code, lab_items_name, lab_items_normal_value) VALUES "
             "(101, 'Glucose (FBS)', '70-100 mg/dL'), (102, 'HbA1c', '4.0-6.0 %'), (103, 'Creatinine', '0.6-1.2');"
             "INSERT INTO lab_head (lab_order_number, vn, hn, order_date) VALUES "
             "(5001, '670815100000', '000000201', '2024-08-15'), (5002, '670815090000', '000000201', '2024-08-15');"
             "INSERT INTO lab_order (lab_order_number, lab_items_code, lab_order_result) VALUES "
             "(5001, 102, '6.8'), (5001, 101, '131'), (5002, 103, '0.9');");
    }

    // Finds a child widget by its objectName. The check is EXPECT_NE because GoogleTest's ASSERT
    // macros only work in functions returning void; a missing widget is reported by name and comes
    // back as nullptr.
    template <class T> static T* control(QWidget& f, const char* name) {
        T* w = f.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    static QStringList column(RowsModel* model, const QString& field) {
        QStringList values;
        for (int i = 0; i < model->rowCount(); ++i)
            values << model->row(i).text(field);
        return values;
    }

    // Opens the print screen for a visit with the card captured instead of previewed.
    std::vector<Report> printCards(const QString& vn, const std::vector<const char*>& buttons,
                                   QString* message = nullptr) {
        std::vector<Report> cards;
        TOPD_card_printFrm p;
        p.VN_by_opd_card_U_ = vn;
        // Stands in for the preview window: a click hands over the Report, and the vector keeps a
        // copy that outlives the screen.
        p.showCard = [&](const Report& card, QWidget*) { cards.push_back(card); };
        p.show();
        for (const char* button : buttons) {
            // Armed before the click, since a modal message would hold the click up with nothing
            // there to close it, and armed afresh for each button.
            if (message) closeNextMessage(message);
            control<QToolButton>(p, button)->click();
        }
        return cards;
    }
};

} // namespace

TEST_F(OpdCardScreens, ListShowsTheVisitsOfTheRangeAndReloadsOnEitherDate) {
    TOPD_cardFrm f;
    f.show();
    EXPECT_EQ(f.objectName(), "TOPD_cardFrm");
    EXPECT_EQ(control<QLabel>(f, "titleLabel")->text(), " OPD card : Pexa");
    auto* from = control<DateBox>(f, "cxDateEdit1");
    auto* to = control<DateBox>(f, "cxDateEdit2");
    EXPECT_EQ(from->date(), QDate::currentDate());
    EXPECT_EQ(to->date(), QDate::currentDate());
    RowsModel* visits = f.visits();
    EXPECT_EQ(visits->rowCount(), 0);

    QStringList captions;
    for (int c = 0; c < visits->columnCount(); ++c)
        captions << visits->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(captions, QStringList({"ลำดับ", "วันที่", "CID", "seqID", "HN", "เวลา", "ชื่อผู้ป่วย", "แพทย์ผู้ตรวจ", "รหัสโรค",
                                     "ผลการวินิจฉัย"}));

    // Each date reloads the list on its own; other kinds of visit never appear; VN order.
    from->setDate(QDate(2024, 8, 15));
    // With the end still on today, the range runs from 15 August 2024 onwards and takes in three
    // visits. kOtherKind, at 09:00, would come first by VN if it were let through.
    EXPECT_EQ(column(visits, "vn"), QStringList({kVisit, kBareVisit, kNextDay}));
    to->setDate(QDate(2024, 8, 15));
    // Both ends of the range count: 15 to 15 August keeps the two visits of that day and drops the
    // one of the 16th.
    EXPECT_EQ(column(visits, "vn"), QStringList({kVisit, kBareVisit}));
    const Row& first = visits->row(0);
    EXPECT_EQ(first.value("vstdate").toDate(), QDate(2024, 8, 15));
    EXPECT_EQ(first.text("cid"), "3100000000201");
    EXPECT_EQ(first.value("seq_id").toInt(), 7);
    EXPECT_EQ(first.text("hn"), "000000201");
    EXPECT_EQ(first.text("vsttime"), "10:00:00");
    EXPECT_EQ(first.text("ptname"), "นางสมศรี ใจดี");
    EXPECT_EQ(first.text("doctor_name"), "นพ.ทดสอบ ใจดี");
    EXPECT_EQ(first.text("pdx"), "J00");
    EXPECT_EQ(first.text("pdx_name"), "Acute nasopharyngitis");
    EXPECT_EQ(first.text("pttype_name"), "บัตรทอง");
    EXPECT_EQ(visits->data(visits->index(1, 0)).toInt(), 2); // the row number
    EXPECT_TRUE(visits->row(1).isNull("seq_id"));            // a visit without its sequence row still lists

    // A reversed range, and an emptied date box, give an empty list.
    from->setDate(QDate(2024, 8, 16));
    EXPECT_EQ(visits->rowCount(), 0);
    to->setDate(QDate(2024, 8, 16));
    EXPECT_EQ(column(visits, "vn"), QStringList({kNextDay}));
    // An empty end date does not mean an open range: the visit of the 16th, listed a moment ago,
    // disappears.
    to->clearDate();
    EXPECT_EQ(visits->rowCount(), 0);
}

TEST_F(OpdCardScreens, DoubleClickingAVisitOpensItsPrintScreen) {
    TOPD_cardFrm f;
    f.show();
    control<DateBox>(f, "cxDateEdit1")->setDate(QDate(2024, 8, 15));
    control<DateBox>(f, "cxDateEdit2")->setDate(QDate(2024, 8, 15));
    auto* grid = control<QTableView>(f, "cxGrid1");
    ASSERT_EQ(grid->model()->rowCount(), 2);

    QString screen, vn, title;
    bool vnHidden = false;
    QStringList buttons;
    // Registered before the double-click, which does not return until the modal print screen
    // closes. The handler copies out what the later checks need, as the screen may be gone by
    // then.
    onNextModal([&](QWidget* w) {
        screen = w->objectName();
        auto* box = w->findChild<QLineEdit*>("vnBox");
        vn = box ? box->text() : QString();
        // Visibility can only be judged while the screen is open, because children of a closed
        // window are not visible either. A missing box leaves this false, so the later check
        // fails.
        vnHidden = box && !box->isVisible();
        if (auto* label = w->findChild<QLabel*>("titleLabel")) title = label->text();
        for (const char* name : {"cxButton8", "cxButton1"})
            if (auto* b = w->findChild<QToolButton*>(name)) buttons << b->text();
        clickNamed(w, "Image1");
    });
    // A real double-click: the view takes it for the row the first press landed on.
    const QPoint at = grid->visualRect(grid->model()->index(1, 6)).center();
    // The point lies in row 1, column 6, the patient name. Row 1 is kBareVisit, so a screen that
    // opened the first row whatever was clicked would be caught.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(screen, "TOPD_card_printFrm");
    EXPECT_EQ(vn, kBareVisit);
    EXPECT_TRUE(vnHidden);
    EXPECT_EQ(title, " เลือกตำแหน่งพิมพ์ :: A4");
    EXPECT_EQ(buttons, QStringList({"พิมพ์ด้านบน A4", "พิมพ์ด้านล่าง A4"}));
    EXPECT_TRUE(f.isVisible());
}

TEST_F(OpdCardScreens, EachPositionButtonPrintsTheVisitsCardInItsHalfOfTheSheet) {
    site::setValue("health_centre", "name", "โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ");
    site::setValue("health_centre", "district", "เมืองตัวอย่าง");
    site::setValue("health_centre", "province", "ตัวอย่าง");
    const auto cards = printCards(kVisit, {"cxButton8", "cxButton1"});
    ASSERT_EQ(cards.size(), 2u);

    const Report& upper = cards[0];
    EXPECT_EQ(upper.values.value("name_").toString(), "นางสมศรี ใจดี");
    EXPECT_EQ(upper.values.value("address_").toString(), kAddress);
    EXPECT_EQ(upper.values.value("centre_").toString(), "โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ อำเภอเมืองตัวอย่าง จังหวัดตัวอย่าง");
    EXPECT_TRUE(upper.values.value("dtx2").isNull()) << "a sugar recorded as 0 was not taken";
    // Only this visit's lab results, in order.
    ASSERT_EQ(upper.rows.size(), 2);
    // The results were entered as HbA1c first and glucose second, so the rows have been sorted on
    // the way.
    EXPECT_EQ(upper.rows[0].value("lab_items_name").toString(), "Glucose (FBS)");
    EXPECT_EQ(upper.rows[1].value("lab_items_name").toString(), "HbA1c");
    EXPECT_EQ(upper.rows[1].value("lab_items_normal_value").toString(), "4.0-6.0 %");

    QTemporaryDir dir;
    // Tops of the words on the upper card, in the order of the expected array. The lower card is
    // compared with them by index, so the upper one must be processed first.
    std::vector<double> upperTops;
    const std::pair<const Report*, bool> halves[] = {{&cards[0], true}, {&cards[1], false}};
    for (const auto& [card, isUpper] : halves) {
        SCOPED_TRACE(isUpper ? "upper" : "lower");
        const QString pdf = dir.filePath(isUpper ? "upper.pdf" : "lower.pdf");
        QString error;
        ASSERT_TRUE(reports::renderReportToPdf(*card, pdf, &error)) << error.toStdString();
        // Rendering is checked even without pdftotext; only the text checks are skipped.
        // GTEST_SKIP leaves the whole test, not just this pass of the loop.
        if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
        const auto text = readPdfText(pdf);
        ASSERT_TRUE(text.has_value());
        ASSERT_EQ(text->pages.size(), 1);
        const QString expected[] = {
            "ใบตรวจรักษาผู้ป่วยนอก (OPD CARD)",
            "โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ อำเภอเมืองตัวอย่าง จังหวัดตัวอย่าง",
            "นางสมศรี ใจดี",
            "54",
            "3100000000201",
            kAddress,
            "65.5",
            "158",
            "36.8",
            "80",
            "78",
            "20",
            "88",
            "135",
            "85",
            "126",
            kComplaint,
            "Glucose (FBS)",
            "131",
            "70-100 mg/dL",
            "HbA1c",
            "6.8",
            "4.0-6.0 %",
        };
        for (const QString& e : expected) {
            SCOPED_TRACE(e.toStdString());
            const auto word = findText(*text, e);
            // A missing word ends the test here, so upperTops cannot get out of step with
            // expected.
            ASSERT_TRUE(word.has_value());
            if (isUpper) {
                // Positions are in millimetres from the top. Text of the upper card has to lie
                // between 5.85 and 142.15, that of the lower card between 154.35 and 290.65.
                EXPECT_GE(word->yMin, 6.35 - 0.5);
                EXPECT_LE(word->yMax, kHalf - 6.35);
                upperTops.push_back(word->yMin);
            } else {
                EXPECT_GE(word->yMin, kHalf + 6.35 - 0.5);
                EXPECT_LE(word->yMax, 297 - 6.35);
                // The same card, moved down by half a sheet.
                EXPECT_NEAR(word->yMin - upperTops.at(&e - expected), kHalf, 0.05);
            }
        }
        // The lab rows come under the card, one under the other.
        const auto complaint = findText(*text, kComplaint);
        const auto fbs = findText(*text, "Glucose (FBS)");
        const auto hba1c = findText(*text, "HbA1c");
        ASSERT_TRUE(complaint && fbs && hba1c);
        EXPECT_LT(complaint->yMax, fbs->yMin);
        EXPECT_LT(fbs->yMax, hba1c->yMin);
    }
}

TEST_F(OpdCardScreens, VisitWithoutLabResultsPrintsAnEmptyTableAndBlankValues) {
    const auto cards = printCards(kBareVisit, {"cxButton1"});
    ASSERT_EQ(cards.size(), 1u);
    const Report& card = cards[0];
    EXPECT_TRUE(card.rows.isEmpty());
    EXPECT_EQ(card.values.value("name_").toString(), "นายสมชาย ไร้ตำบล");
    EXPECT_EQ(card.values.value("age_y").toInt(), 61);
    EXPECT_TRUE(card.values.value("address_").isNull()); // no address row for the patient's codes
    // The nine vital signs are stored as 0 and dtx1 has no row at all; both cases have to come out
    // as null, so that the card shows a blank and not a zero.
    for (const char* vital : {"bw", "height", "bps", "bpd", "temperature", "hr", "pulse", "rr", "waist", "dtx1"})
        EXPECT_TRUE(card.values.value(vital).isNull()) << vital;

    const auto pages = reports::layoutReport(card);
    ASSERT_EQ(pages.size(), 1u);
    // The item name is placed once per lab row, hence not at all here, while the table's caption
    // and header stay.
    EXPECT_TRUE(pages[0].findAll("lab_items_name").empty());
    ASSERT_NE(pages[0].find("labNameCaption"), nullptr);
    EXPECT_GE(pages[0].find("labHeader")->rect.top(), kHalf);
    // An empty value keeps its place on the page but has no lines of text; its label still has
    // them.
    EXPECT_TRUE(pages[0].find("bw")->lines.empty());
    EXPECT_FALSE(pages[0].find("bwLabel")->lines.empty());
}

TEST_F(OpdCardScreens, VisitThatIsGoneIsToldAndNothingPrints) {
    for (const QString& vn : {QStringLiteral("670101000000"), QString()}) {
        SCOPED_TRACE(vn.toStdString());
        // Fresh for each VN, so the text from the first pass cannot satisfy the check in the
        // second.
        QString message;
        const auto cards = printCards(vn, {"cxButton8"}, &message);
        EXPECT_TRUE(cards.empty());
        EXPECT_EQ(message, "ไม่พบข้อมูล Visit ที่เลือก กรุณาเลือก Visit ใหม่");
    }
}
