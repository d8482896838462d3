/*
 * Drives the add-visit screen through its widgets against a seeded database: a complaint button is
 * clicked, then the visit tables are read back and compared with what the screen and the drug set
 * held. SetUp supplies the rows, open() brings the form to a state in which a complaint can be
 * saved, and press() clicks a button with the dialog answers already queued. Dialogs are modal and
 * hold up the call that raised them, so a handler has to be queued before the action that opens
 * its dialog.
 */
#include "data/helper_tables.h"
#include "data/sql.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "visit/add_visit_main.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include "ui/date_box.h"

using namespace pexa;
using namespace pexa::test;

namespace {
class AddVisit : public DbTest {
protected:
    // Provider 0009 is inactive and must stay out of the provider list. Patient 101 has one
    // earlier screening, dated 2024-01-01 with a NULL waist, and patient 102 has none, which makes
    // 102 the refusal case. That screening's VN, 670101080000, is the one row the write checks
    // have to leave out.
    void SetUp() override {
        DbTest::SetUp();
        seed("INSERT INTO doctor (code, name, active) VALUES ('0001', 'นพ.ทดสอบ ใจดี', 'y'), ('0009', 'อดีต หมอ', 'n');"
             "INSERT INTO spclty (spclty, name) VALUES ('01', 'อายุรกรรม'), ('02', 'ศัลยกรรม');"
             "INSERT INTO pttype (pttype, name) VALUES ('89', 'บัตรทอง');"
             "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, sex, death, pttype, pttype_no, "
             "pttype_hospmain, pttype_hospsub) VALUES "
             "(1, '000000101', '3100000000101', 'นาง', 'สมศรี', 'ใจดี', '2', 'n', '89', 'T1', '99800', '99801'),"
             "(2, '000000102', '3100000000102', 'นาย', 'ไม่เคย', 'คัดกรอง', '1', 'n', '89', NULL, '99800', '99801');"
             "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, height, bps, bpd, hr, pulse, temperature, rr, "
             "waist) VALUES ('{S1}', '670101080000', '000000101', '2024-01-01', '08:00:00', 50, 155, 120, 80, 70, 70, 36.6, "
             "18, NULL);"
             "INSERT INTO icd10_sss (code, name) VALUES ('J00', 'Acute nasopharyngitis'), ('J029', 'Acute pharyngitis');"
             "INSERT INTO drugitems (icode, name, strength, unitcost, unitprice, income, istatus) VALUES "
             "('1000001', 'Paracetamol', '500 mg', 0.4, 1.5, '03', 'Y'), ('1000002', 'CPM', '4 mg', 0.1, 0.5, '03', 'Y');"
             "INSERT INTO drugusage (drugusage, code) VALUES ('U1', '1x3 pc');");
        // The helper table has to exist before the set rows go in. Drug 1000002 appears twice,
        // with quantities 10 and 4, so one item per set row (three) can be told from one item per
        // drug (two). Each sum_price is qty times unitprice: 10 x 1.5 = 15, 10 x 0.5 = 5 and 4 x
        // 0.5 = 2.
        ensureHelperTable(helper_table::drugCommonCold, "hos");
        seed("INSERT INTO drug_commoncold_tovo (icode, qty, drugusage, unitprice, income, sum_price, cost, hos_guid) VALUES "
             "('1000001', 10, 'U1', 1.5, '03', 15, 0.4, 'a'), ('1000002', 10, 'U1', 0.5, '03', 5, 0.1, 'b'),"
             "('1000002', 4, 'U1', 0.5, '03', 2, 0.1, 'c');");
    }

    // Opens the screen as the menu would: its first show opens the drug-set editor, closed here.
    void open(TAdd_visit_mainFrm& f) {
        // Queued ahead of show(), because the editor opens during the first show and would
        // otherwise wait with nobody to close it.
        onNextModal([](QWidget* editor) {
            EXPECT_EQ(editor->objectName(), "TAdd_drug_inAdd_visitFrm");
            clickNamed(editor, "Image1");
        });
        f.show();
        // Choosing by text is enough while names are unique; the form keeps the code behind the
        // name. The date and time set below are the ones later expected in the visit, screening
        // and item rows.
        f.findChild<QComboBox*>("cxLookupComboBox1")->setCurrentText("นพ.ทดสอบ ใจดี");
        f.findChild<QComboBox*>("cxLookupComboBox2")->setCurrentText("อายุรกรรม");
        f.findChild<DateBox*>("cxDateEdit3")->setDate(QDate(2024, 3, 14));
        f.findChild<QTimeEdit*>("cxTimeEdit1")->setTime(QTime(10, 15, 0));
        f.findChild<QLineEdit*>("Edit1")->setText("000000101");
    }

    // Clicks a complaint button that asks for confirmation. The answer is queued first and the
    // optional message after it, the order in which the dialogs appear. By the time the click
    // returns both dialogs are closed and the caller's string is filled, so the results can be
    // checked at once.
    void press(TAdd_visit_mainFrm& f, const char* button, QMessageBox::StandardButton answer, QString* message = nullptr) {
        answerNextQuestion(answer);
        if (message) closeNextMessage(message);
        f.findChild<QPushButton*>(button)->click();
    }
};
} // namespace

// open() never fills the memo, Edit8, Edit2 or cxLabel11, so their contents come from the form
// itself. The name is prefix and first name joined, then a space and the surname; the right is the
// pttype name for code 89.
TEST_F(AddVisit, ShowsTheComplaintsAndThePatient) {
    TAdd_visit_mainFrm f;
    open(f);
    EXPECT_EQ(f.findChild<QPlainTextEdit*>("cxMemo1")->toPlainText(), "ไข้ ไอ น้ำมูก เป็นมา 2 วัน");
    EXPECT_EQ(f.findChild<QLineEdit*>("Edit8")->text(), "R5100");
    EXPECT_EQ(f.findChild<QLineEdit*>("Edit2")->text(), "นางสมศรี ใจดี");
    EXPECT_EQ(f.findChild<QLabel*>("cxLabel11")->text(), "บัตรทอง");
    EXPECT_EQ(f.findChild<QComboBox*>("cxLookupComboBox1")->count(), 1) << "only active providers";
    // The codes belonging to the names picked in open(), not the names themselves, are what the
    // saved rows carry.
    EXPECT_EQ(f.se_doctor_, "0001");
    EXPECT_EQ(f.SpcltyId_, "01");
}

// Saves once, follows the visit through its tables, then tries the same patient and date again.
// The seeded screening does not block the first save, as it belongs to another day.
TEST_F(AddVisit, ComplaintCreatesTheVisitAndOneItemPerSetRowOnceADay) {
    TAdd_visit_mainFrm f;
    open(f);
    press(f, "cxButton6", QMessageBox::Yes);
    ASSERT_EQ(count("ovst"), 1);
    // The form still holds the new visit number after the save has emptied its patient boxes. A
    // copy is kept here as the key for the queries that follow.
    const QString vn = f.vn_thai_;
    EXPECT_EQ(vn.size(), 12);
    EXPECT_EQ(count("dt_list", "vn = '" + vn + "'"), 1);
    const auto stat = sql::first(conn::healthCentre, "SELECT * FROM vn_stat WHERE vn = ?", {vn});
    EXPECT_EQ(stat->text("pdx"), "J00");
    EXPECT_EQ(stat->text("spclty"), "01");
    const auto screen = sql::first(conn::healthCentre, "SELECT * FROM opdscreen WHERE vn = ?", {vn});
    EXPECT_EQ(screen->text("cc"), "ไข้ ไอ น้ำมูก เป็นมา 2 วัน");
    EXPECT_EQ(screen->value("waist").toDouble(), 0.0);
    EXPECT_EQ(screen->text("vsttime"), "10:15:00");

    // Sorting by quantity, then drug code, fixes the positions used below: index 0 is 1000002 with
    // quantity 4, index 1 is 1000001 with 10, and index 2 is 1000002 with 10.
    const auto items = sql::select(conn::healthCentre, "SELECT * FROM opitemrece WHERE vn = ? ORDER BY qty, icode", {vn});
    ASSERT_EQ(items.size(), 3);
    // A set drops duplicates, so three entries at the end prove that the three items have distinct
    // identities.
    QSet<QString> guids;
    // Patient, dates, time, provider and right come from the screen and the patient; income and
    // drugusage are carried over from the set row.
    for (const Row& r : items) {
        guids.insert(r.text("hos_guid"));
        EXPECT_EQ(r.text("hn"), "000000101");
        EXPECT_EQ(r.value("vstdate").toDate(), QDate(2024, 3, 14));
        EXPECT_EQ(r.value("rxdate").toDate(), QDate(2024, 3, 14));
        EXPECT_EQ(r.text("vsttime"), "10:15:00");
        EXPECT_EQ(r.text("doctor"), "0001");
        EXPECT_EQ(r.text("sub_type"), "1");
        EXPECT_EQ(r.text("pttype"), "89");
        EXPECT_EQ(r.text("paidst"), "02");
        EXPECT_EQ(r.text("income"), "03");
        EXPECT_EQ(r.text("drugusage"), "U1");
        EXPECT_FALSE(r.isNull("last_modified"));
    }
    EXPECT_EQ(guids.size(), 3);
    EXPECT_FALSE(guids.contains("a")) << "the set's identities are renewed before the copy";
    // The row with quantity 4 at 0.5 each gives 2. For the next row a cost multiplied by its
    // quantity of 10 would be 4, not 0.4.
    EXPECT_DOUBLE_EQ(items[0].value("sum_price").toDouble(), 2);
    EXPECT_DOUBLE_EQ(items[1].value("cost").toDouble(), 0.4) << "the set row's cost, not multiplied";
    EXPECT_EQ(f.findChild<QLineEdit*>("Edit1")->text(), "") << "the HN box waits for the next patient";
    EXPECT_EQ(f.findChild<QLineEdit*>("Edit2")->text(), "");
    // No dialog says so (the press returned with nothing left open): a line on the screen does.
    auto* status = f.findChild<QLabel*>("lblStatus");
    EXPECT_EQ(QApplication::activeModalWidget(), &f);
    EXPECT_TRUE(status->text().contains(vn)) << status->text().toStdString();
    EXPECT_TRUE(status->text().contains("นางสมศรี ใจดี"));

    // Same patient, same date: refused, nothing written.
    f.findChild<QLineEdit*>("Edit1")->setText("000000101");
    EXPECT_EQ(status->text(), "") << "the line stays until the next patient";
    QString message;
    // A different complaint button is used on purpose: the once-a-day rule goes by patient and
    // date, not by complaint. The question is still answered Yes before the refusal appears.
    press(f, "cxButton2", QMessageBox::Yes, &message);
    EXPECT_EQ(message, "ผู้ป่วยรายนี้ ได้รับบริการในวันนี้ไปแล้ว กรุณาให้บริการในวันอื่น");
    EXPECT_EQ(count("ovst"), 1);
    EXPECT_EQ(count("opitemrece"), 3);
}

// Three ways of not saving are tried on one form, and the tables are checked once at the end, so a
// stray row from any of them would show.
TEST_F(AddVisit, RefusalsWriteNothing) {
    TAdd_visit_mainFrm f;
    open(f);
    QString message;

    // A time left at 00:00:00 counts as empty.
    f.findChild<QTimeEdit*>("cxTimeEdit1")->setTime(QTime(0, 0, 0));
    // Only a message is expected, with no answer queued, because the empty-field check comes
    // before the confirmation question.
    closeNextMessage(&message);
    f.findChild<QPushButton*>("cxButton6")->click();
    EXPECT_EQ(message, "กรุณาอย่าให้ช่องที่มี *** มีค่าว่าง กรุณากรอกให้ครบถ้วน");
    // A valid time is put back so that the next attempts reach their own refusals instead of
    // stopping at this one again.
    f.findChild<QTimeEdit*>("cxTimeEdit1")->setTime(QTime(9, 0, 0));

    // Answering No.
    press(f, "cxButton6", QMessageBox::No);

    // A patient who never had a screening row.
    f.findChild<QLineEdit*>("Edit1")->setText("000000102");
    // Emptied so that the text checked below can only come from this refusal and not from the
    // first one.
    message.clear();
    closeNextMessage(&message);
    f.findChild<QPushButton*>("cxButton6")->click();
    EXPECT_TRUE(message.contains("คัดกรอง")) << message.toStdString();

    // The seeded screening's VN is excluded in opdscreen; the same condition does no harm in the
    // other tables, which start without rows.
    for (const char* t : {"ovst", "opdscreen", "vn_insert", "dt_list", "ovst_seq", "ovstdiag", "vn_stat", "opitemrece"})
        EXPECT_EQ(count(t, "vn <> '670101080000'"), 0) << t;
}

// Only the common-cold set was seeded, so the muscle-strain button has nothing to copy. The visit
// must be written all the same, with the code chosen in the search as its diagnosis.
TEST_F(AddVisit, EmptySetGivesAVisitWithoutItemsAndTheSearchedCodeReachesTheVisit) {
    TAdd_visit_mainFrm f;
    open(f);
    // Space in the muscle-strain code box opens the ICD-10 search; the chosen code replaces the box.
    auto* code = f.findChild<QLineEdit*>("Edit5");
    onNextModal([](QWidget* w) {
        auto* box = w->findChild<QLineEdit*>("cxTextEdit12");
        typeText(box, " J029 ");
        auto* grid = w->findChild<QTableView*>("cxGrid1");
        // The grid may have no model until the first result arrives, so the pointer is tested
        // before the row count.
        waitUntil([&] { return grid->model() && grid->model()->rowCount() == 1; });
        const QModelIndex first = grid->model()->index(0, 0);
        // Emitting doubleClicked by hand does not move the current row as a real click would, so
        // the row is made current first.
        grid->setCurrentIndex(first);
        emit grid->doubleClicked(first);
    });
    pressKey(code, Qt::Key_Space);
    ASSERT_EQ(code->text(), "J029");

    press(f, "cxButton2", QMessageBox::Yes);
    const QString vn = f.vn_thai_;
    ASSERT_EQ(count("ovst", "vn = '" + vn + "'"), 1);
    EXPECT_EQ(count("opitemrece"), 0) << "the muscle-strain set is empty";
    const auto diag = sql::first(conn::healthCentre, "SELECT icd10 FROM ovstdiag WHERE vn = ?", {vn});
    EXPECT_EQ(diag->text("icd10"), "J029");
    const auto stat = sql::first(conn::healthCentre, "SELECT pdx, main_pdx FROM vn_stat WHERE vn = ?", {vn});
    EXPECT_EQ(stat->text("pdx"), "J029");
    // The main code is the first three characters of the diagnosis: J029 gives J02.
    EXPECT_EQ(stat->text("main_pdx"), "J02");
}

TEST_F(AddVisit, SpaceInTheHnBoxPicksThePatientAndShowsNameAndRight) {
    TAdd_visit_mainFrm f;
    open(f);
    auto* hn = f.findChild<QLineEdit*>("Edit1");
    hn->clear();
    onNextModal([](QWidget* search) {
        EXPECT_EQ(search->objectName(), "TSearchPtFrm");
        typeText(search->findChild<QLineEdit*>("cxTextEdit1"), "สมศรี");
        auto* grid = search->findChild<QTableView*>("cxGrid1");
        waitUntil([&] { return grid->model()->rowCount() == 1; });
        emit grid->doubleClicked(grid->model()->index(0, 0));
    });
    pressKey(hn, Qt::Key_Space);
    EXPECT_EQ(hn->text(), "000000101");
    EXPECT_EQ(f.findChild<QLineEdit*>("Edit2")->text(), "นางสมศรี ใจดี");
    EXPECT_EQ(f.findChild<QLabel*>("cxLabel11")->text(), "บัตรทอง");

    // The second search starts with 000000101 in the box and is closed without a choice, so the
    // old patient must not survive it.
    onNextModal([](QWidget* search) { clickNamed(search, "Image1"); });
    pressKey(hn, Qt::Key_Space);
    EXPECT_EQ(hn->text(), "") << "closing the search leaves the box empty";
    EXPECT_EQ(f.findChild<QLineEdit*>("Edit2")->text(), "");
}

// Both providers read the same in the list, so a lookup by name could return either code. The
// entry's own data has to decide which one is saved.
TEST_F(AddVisit, TwoProvidersOfTheSameNameEachGiveTheirOwnCode) {
    seed("INSERT INTO doctor (code, name, active) VALUES ('0002', 'นพ.ทดสอบ ใจดี', 'y');");
    TAdd_visit_mainFrm f;
    open(f);
    auto* providers = f.findChild<QComboBox*>("cxLookupComboBox1");
    ASSERT_EQ(providers->count(), 2);
    // The second of the two rows, chosen as a user would: the visit must carry its code.
    providers->setCurrentIndex(providers->findData("0002"));
    press(f, "cxButton6", QMessageBox::Yes);
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT doctor FROM ovst").toString(), "0002");
    // The items of a visit share one provider, so reading a single row is enough.
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT doctor FROM opitemrece LIMIT 1").toString(), "0002");
}

// An emoji takes four bytes in UTF-8, which the visit tables' character set does not accept. The
// server refuses the text after the user has confirmed, and no row may remain in any of the visit
// tables.
TEST_F(AddVisit, AnEmojiInTheComplaintIsExplainedInThaiAndNothingIsWritten) {
    TAdd_visit_mainFrm f;
    open(f);
    f.findChild<QPlainTextEdit*>("cxMemo1")->setPlainText(QStringLiteral("ไข้ 😀"));
    QString error;
    answerNextQuestion(QMessageBox::Yes);
    // Any dialog is accepted, whatever its kind, so the click below can return and an unexpected
    // one fails the assertions. The object name is put in front of the text to show which box it
    // was.
    onNextModal([&error](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) error = w->objectName() + ": " + box->text();
        if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
    });
    QTest::mouseClick(f.findChild<QPushButton*>("cxButton6"), Qt::LeftButton);
    const QStringList lines = error.split('\n');
    // Two lines are needed before lines[1] is read: the Thai explanation first, then the server's
    // own message.
    ASSERT_GE(lines.size(), 2) << error.toStdString();
    EXPECT_TRUE(lines[0].startsWith("pexaErrorBox: ข้อความมีตัวอักษรที่ฐานข้อมูลของ รพ.สต. เก็บไม่ได้")) << error.toStdString();
    EXPECT_TRUE(lines[1].startsWith("Incorrect string value")) << error.toStdString();
    for (const char* t : {"dt_list", "vn_insert", "ovst_seq", "ovst", "ovstdiag", "vn_stat", "opitemrece"})
        EXPECT_EQ(count(t), 0) << t;
    EXPECT_EQ(count("opdscreen"), 1) << "only the fixture's earlier screening";
    EXPECT_TRUE(f.isVisible());
}

TEST_F(AddVisit, LongProviderNamesShowWholeInTheList) {
    const QString names[] = {
        "นางสาวพิมพ์ใจ ทดลองดีเยี่ยมยอดเยี่ยม นักวิชาการสาธารณสุขชำนาญการพิเศษ",
        "นายสมศักดิ์ ตัวอย่างยิ่งใหญ่ไพศาลสมบูรณ์ พยาบาลวิชาชีพชำนาญการพิเศษ",
    };
    seed(QStringLiteral("INSERT INTO doctor (code, name, active) VALUES ('0101', '%1', 'y'), ('0102', '%2', 'y');")
             .arg(names[0], names[1]));
    TAdd_visit_mainFrm f;
    open(f);
    auto* box = f.findChild<QComboBox*>("cxLookupComboBox1");
    box->showPopup();
    QAbstractItemView* list = box->view();
    // The row geometry is measured only once the popup is really on screen.
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const int row = box->findText(name);
        ASSERT_GE(row, 0);
        // Measured in the list's own font. The name must be wider than the closed box, or the
        // width check on the row would prove nothing.
        const int needed = list->fontMetrics().horizontalAdvance(name);
        EXPECT_GT(needed, box->width()) << "the name is longer than the box";
        EXPECT_GE(list->visualRect(list->model()->index(row, 0)).width(), needed);
        // The list must also fit in its popup window, so that a wide row is not cut off at the
        // window's edge.
        EXPECT_LE(list->viewport()->width(), list->window()->width());
    }
    box->hidePopup();
}
