/*
 * Works the claim register and the signer register as a user would, by clicking their buttons and
 * typing in their fields, then compares three views of a row: the fields, the RecordEditor behind
 * the form and the table in the database. The Registers fixture seeds both tables and gives
 * helpers for widgets and button states. A form lists its rows on show(), so tests show it before
 * using the editor. Handlers for modal windows are set before the click that opens them, because
 * that click does not return until the window closes. The last test calls the finance_register
 * functions directly over a relay that cuts the connection.
 */
#include "data/sql.h"
#include "finance/chor11_main.h"
#include "finance/chor_11_signature_add.h"
#include "finance/record_editor.h"
#include "finance/register_sql.h"
#include "support/gui.h"
#include "support/tcp_proxy.h"
#include "support/test_db.h"
#include "ui/lookup_box.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// The order must match the letters in enabled(), which pairs the two by index.
const char* buttons[] = {"newButton", "saveButton", "editButton", "deleteButton", "cancelButton"};

class Registers : public DbTest {
protected:
    // Row 3 has no title and row 4 has no year, which the search test relies on. Row 1 comes first
    // in the list, so it is the current row after show().
    void SetUp() override {
        DbTest::SetUp();
        seed("INSERT INTO pname (name) VALUES ('นาย'), ('นาง'), ('นางสาว');"
             "INSERT INTO chor_11_person_tovo (chor_11_person_id, month_bill, year_bill, money_bill, pname, fname, "
             "lname, position, cid, address, money_by) VALUES "
             "(1, 'ตุลาคม', '2567', 800, 'นาย', 'สมชาย', 'ใจดี', 'อสม.', '1101700207366', 'ม.1', 'กองทุน'),"
             "(2, 'มกราคม', '2568', 1200.5, 'นาง', 'สมศรี', 'มีสุข', 'แม่บ้าน', NULL, NULL, NULL),"
             "(3, 'มีนาคม', '2568', 500, NULL, 'ไร้', 'คำนำหน้า', NULL, NULL, NULL, NULL),"
             "(4, 'เมษายน', NULL, 300, 'นาย', 'สมชาย', 'ไม่มีปี', NULL, NULL, NULL, NULL);"
             "INSERT INTO chor_11_person_signature_tovo (chor_11_person_signature_id, pname, fname, lname, position, "
             "signature_position) VALUES (1, 'นาย', 'ประธาน', 'สมมุติ', 'ผอ.', 'ผู้จ่ายเงิน');");
    }

    template <typename T = QWidget> static T* named(QWidget& f, const char* name) {
        T* w = f.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The enabled record buttons, as five letters: N(ew) S(ave) E(dit) D(elete) C(ancel) or '-'.
    static QString enabled(QWidget& f) {
        // A browsed row gives "N-ED-", with Save and Cancel off. A row in entry gives "NS-DC",
        // with just Edit off.
        QString s;
        const char letters[] = "NSEDC";
        for (int i = 0; i < 5; ++i)
            s += named<QPushButton>(f, buttons[i])->isEnabled() ? QChar(letters[i]) : QChar('-');
        return s;
    }
    static void click(QWidget& f, const char* name) { QTest::mouseClick(named<QPushButton>(f, name), Qt::LeftButton); }
    static void setText(QWidget& f, const char* name, const QString& text) {
        auto* box = named<QLineEdit>(f, name);
        box->clear();
        typeText(box, text);
    }
    static QStringList names(const RecordEditor* e) {
        QStringList out;
        for (int i = 0; i < e->rowCount(); ++i)
            out << e->value(i, "fname").toString() + ' ' + e->value(i, "lname").toString();
        return out;
    }
    // Asks the database itself, so a check made with it covers what was stored and not what the
    // form displays.
    QString dbText(const QString& statement) {
        return sql::scalar(conn::healthCentre, statement).toString();
    }
};

TEST_F(Registers, ClaimRowsAreEnteredEditedCancelledAndDeletedWithTheButtonsFollowingTheRow) {
    TChor11_mainFrm f;
    // Construction alone reads no rows; the list is filled by show(), so until then no button may
    // act.
    EXPECT_EQ(enabled(f), "-----"); // nothing open yet
    f.show();
    RecordEditor* e = f.editor();
    ASSERT_EQ(e->rowCount(), 4);
    // A row with a null title is listed on show.
    EXPECT_EQ(names(e).at(2), "ไร้ คำนำหน้า");
    EXPECT_EQ(named<QLineEdit>(f, "fnameEdit")->text(), "สมชาย");
    EXPECT_TRUE(named<QLineEdit>(f, "fnameEdit")->isReadOnly());
    EXPECT_EQ(enabled(f), "N-ED-");

    // New: an empty row in entry; the typed values are written on save, the key comes from the table.
    click(f, "newButton");
    EXPECT_EQ(enabled(f), "NS-DC");
    EXPECT_EQ(e->rowCount(), 5);
    EXPECT_EQ(named<QLineEdit>(f, "fnameEdit")->text(), "");
    // With the grid disabled the user cannot move to another row while this one is unsaved.
    EXPECT_FALSE(named<QTableView>(f, "cxGrid1")->isEnabled());
    named<LookupBox>(f, "pnameBox")->setCurrentIndex(named<LookupBox>(f, "pnameBox")->findText("นางสาว"));
    setText(f, "fnameEdit", "มาลี");
    setText(f, "lnameEdit", "ดีงาม");
    setText(f, "cidEdit", "3100600123457");
    named<QPlainTextEdit>(f, "addressEdit")->setPlainText("12 ม.3");
    named<QDoubleSpinBox>(f, "moneyBillEdit")->setValue(1500.25);
    // Index 1 comes back as พฤศจิกายน in the stored row below, so the box does not start at the
    // calendar year's first month.
    named<QComboBox>(f, "monthBillBox")->setCurrentIndex(1);
    named<QComboBox>(f, "yearBillBox")->setEditText("2569"); // typed, not picked
    click(f, "saveButton");
    EXPECT_EQ(enabled(f), "N-ED-");
    EXPECT_EQ(count("chor_11_person_tovo"), 5);
    // CONCAT_WS leaves out NULL arguments, so without IFNULL an untouched position would vanish
    // from the joined text. The trailing "null" shows that the field was stored as NULL and not as
    // an empty string.
    EXPECT_EQ(dbText("SELECT CONCAT_WS('|', pname, fname, lname, cid, address, money_bill, month_bill, year_bill, "
                     "IFNULL(position, 'null')) FROM chor_11_person_tovo WHERE fname = 'มาลี'"),
              "นางสาว|มาลี|ดีงาม|3100600123457|12 ม.3|1500.25|พฤศจิกายน|2569|null");
    // The row stays in the grid as entered, with the key the table gave it.
    EXPECT_EQ(e->currentRow(), 4);
    // The editor has to learn the key made by the insert; the edit and the delete that follow find
    // their row by it.
    EXPECT_EQ(e->value(4, "chor_11_person_id").toString(),
              dbText("SELECT chor_11_person_id FROM chor_11_person_tovo WHERE fname = 'มาลี'"));

    // Edit the saved row: the update goes to its key, nothing else changes.
    click(f, "editButton");
    EXPECT_EQ(enabled(f), "NS-DC");
    setText(f, "positionEdit", "อาสาสมัคร");
    click(f, "saveButton");
    EXPECT_EQ(dbText("SELECT position FROM chor_11_person_tovo WHERE fname = 'มาลี'"), "อาสาสมัคร");
    // One match in the whole table shows that the update was limited to the row's key.
    EXPECT_EQ(count("chor_11_person_tovo", "position = 'อาสาสมัคร'"), 1);

    // Cancel drops changes of an edited row and a new row alike.
    click(f, "editButton");
    setText(f, "fnameEdit", "ไม่บันทึก");
    click(f, "cancelButton");
    // The field returns to the saved value, which means Cancel restores the row as well as leaving
    // entry.
    EXPECT_EQ(named<QLineEdit>(f, "fnameEdit")->text(), "มาลี");
    click(f, "newButton");
    setText(f, "fnameEdit", "ไม่บันทึก");
    click(f, "cancelButton");
    // The new row had raised the count to 6; Cancel takes it out of the list again.
    EXPECT_EQ(e->rowCount(), 5);
    EXPECT_EQ(count("chor_11_person_tovo", "fname = 'ไม่บันทึก'"), 0);
    EXPECT_EQ(enabled(f), "N-ED-");

    // Delete removes the current row by its key at once.
    named<QTableView>(f, "cxGrid1")->selectRow(1);
    // Checks that the fields followed the selection before Delete acts on the current row.
    EXPECT_EQ(named<QLineEdit>(f, "fnameEdit")->text(), "สมศรี");
    click(f, "deleteButton");
    EXPECT_EQ(count("chor_11_person_tovo", "chor_11_person_id = 2"), 0);
    EXPECT_EQ(count("chor_11_person_tovo"), 4);
    EXPECT_EQ(e->rowCount(), 4);
}

// Runs one form through a table of searches against the four seeded rows, then checks that editing
// either field searches again without the button.
TEST_F(Registers, ClaimSearchMatchesTheJoinedNameAndTheYear) {
    TChor11_mainFrm f;
    f.show();
    RecordEditor* e = f.editor();
    auto* name = named<QLineEdit>(f, "Edit2");
    auto* year = named<QComboBox>(f, "cxComboBox1");
    struct Case {
        QString text;
        QString year;
        QStringList expected;
    };
    // With both fields empty, rows 3 and 4 drop out, one for its missing title and the other for
    // its missing year. Row 1 belongs to 2567, so its first name together with 2568 finds nothing.
    // The emoji, which the tis620 columns cannot hold, must give an empty list and not an error.
    const Case cases[] = {
        // No year chosen: only rows that have a year; the row without a title is never found.
        {"", "", {"สมชาย ใจดี", "สมศรี มีสุข"}},
        {"สมชาย", "", {"สมชาย ใจดี"}},
        {"นางสมศรี มี", "", {"สมศรี มีสุข"}}, // title and first name run together
        {"", "2568", {"สมศรี มีสุข"}},
        {"", "256", {"สมชาย ใจดี", "สมศรี มีสุข"}}, // the year contains the typed text
        {"สมชาย", "2568", {}},
        {"คำนำหน้า", "", {}},
        {"😀", "", {}},
    };
    for (const Case& c : cases) {
        year->setEditText(c.year);
        name->setText(c.text);
        // The click is needed when a case leaves both fields as they were. In the first case they
        // are already empty, so no change is signalled, and the list would keep the four rows from
        // show() instead of the expected two.
        click(f, "cxButton7");
        EXPECT_EQ(names(e), c.expected) << c.text.toStdString() << " " << c.year.toStdString();
    }
    // A change of the name or the year lists again by itself.
    seed("UPDATE chor_11_person_tovo SET year_bill = '2568' WHERE chor_11_person_id = 4");
    // The year box is still empty from the last case, so rows 1 and 4 both match now that row 4
    // has a year. Choosing 2568 next leaves row 4 alone, since row 1 is of 2567.
    name->setText("สมชาย");
    EXPECT_EQ(names(e), (QStringList{"สมชาย ใจดี", "สมชาย ไม่มีปี"}));
    year->setCurrentIndex(year->findText("2568")); // chosen from the list this time
    EXPECT_EQ(names(e), QStringList{"สมชาย ไม่มีปี"});
}

// Row 1 is the single row left, so one click on Delete empties the register. The form must then
// clear its fields and still offer a way to enter a row.
TEST_F(Registers, DeletingTheLastRowLeavesEditStartingANewRow) {
    seed("DELETE FROM chor_11_person_tovo WHERE chor_11_person_id > 1");
    TChor11_mainFrm f;
    f.show();
    click(f, "deleteButton");
    EXPECT_EQ(count("chor_11_person_tovo"), 0);
    EXPECT_EQ(f.editor()->rowCount(), 0);
    EXPECT_EQ(named<QLineEdit>(f, "fnameEdit")->text(), "");
    EXPECT_EQ(named<LookupBox>(f, "pnameBox")->currentIndex(), -1);
    // Delete has no row to act on and goes off, but Edit stays on. In an empty list Edit opens a
    // new row, so the state below is Insert.
    EXPECT_EQ(enabled(f), "N-E--");
    click(f, "editButton");
    EXPECT_EQ(f.editor()->state(), RecordEditor::State::Insert);
    EXPECT_EQ(enabled(f), "NS-DC");
    setText(f, "fnameEdit", "ใหม่");
    click(f, "saveButton");
    EXPECT_EQ(count("chor_11_person_tovo", "fname = 'ใหม่'"), 1);
}

TEST_F(Registers, AFailedSaveKeepsTheTypedValuesInEntry) {
    TChor11_mainFrm f;
    f.show();
    click(f, "newButton");
    setText(f, "fnameEdit", "สมหมาย");
    named<QLineEdit>(f, "lnameEdit")->setText("😀"); // the health centre's tis620 columns cannot hold it
    QString error;
    // Records which window opened and closes it. Without this the click on Save would wait in the
    // error box for good.
    onNextModal([&error](QWidget* w) {
        error = w->objectName();
        if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
    });
    click(f, "saveButton");
    EXPECT_EQ(error, "pexaErrorBox");
    // The count is still the seeded four, so the refused insert left nothing behind.
    EXPECT_EQ(count("chor_11_person_tovo"), 4);
    // Staying in Insert matters: the second Save must insert the corrected row, and the other
    // values must not have to be typed again.
    EXPECT_EQ(f.editor()->state(), RecordEditor::State::Insert);
    EXPECT_EQ(named<QLineEdit>(f, "fnameEdit")->text(), "สมหมาย");
    EXPECT_EQ(enabled(f), "NS-DC");
    // Fixed, it saves.
    setText(f, "lnameEdit", "แก้แล้ว");
    click(f, "saveButton");
    EXPECT_EQ(count("chor_11_person_tovo", "lname = 'แก้แล้ว'"), 1);
}

TEST_F(Registers, SavingAnEditOfARowDeletedMeanwhileSaysSoAndReloads) {
    TChor11_mainFrm f;
    f.show();
    RecordEditor* e = f.editor();
    ASSERT_EQ(e->rowCount(), 4);
    // Edits the current row, which is the first one, with key 1. The DELETE below removes that
    // same key behind the form's back.
    click(f, "editButton");
    setText(f, "fnameEdit", "แก้ไข");
    // Another workstation deletes the row being edited.
    seed("DELETE FROM chor_11_person_tovo WHERE chor_11_person_id = 1");
    QString message;
    // Set before the click, since Save shows the message and waits for it to be closed.
    closeNextMessage(&message);
    click(f, "saveButton");
    EXPECT_TRUE(message.contains(QStringLiteral("ถูกลบ"))) << message.toStdString();
    EXPECT_EQ(count("chor_11_person_tovo"), 3);
    // The typed name must not come back as a new row; an update whose key is gone stores nothing.
    EXPECT_EQ(count("chor_11_person_tovo", "fname = 'แก้ไข'"), 0);
    EXPECT_EQ(e->state(), RecordEditor::State::Browse);
    EXPECT_EQ(e->rowCount(), 3) << "the list is read again";

    // An edit that changes nothing is still a save of a row that exists: no message.
    click(f, "editButton");
    onNextModal([](QWidget* w) {
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    click(f, "saveButton");
    // The handler set above runs when a modal window appears. Finding that one action still
    // pending shows that none did.
    EXPECT_EQ(cancelPendingModalActions(), 1) << "a message was shown";
    EXPECT_EQ(e->state(), RecordEditor::State::Browse);
}

TEST_F(Registers, SignersAreEnteredEditedAndDeletedAndOpenFromTheClaimRegister) {
    TChor11_mainFrm claims;
    claims.show();
    // This handler holds the whole signer test. It runs while the dialog opened by cxButton6 at
    // the end is modal, so its steps take place inside that click.
    onNextModal([this](QWidget* w) {
        auto& f = *qobject_cast<TChor_11_signature_addFrm*>(w);
        ASSERT_NE(&f, nullptr);
        RecordEditor* e = f.editor();
        ASSERT_EQ(e->rowCount(), 1);
        EXPECT_EQ(named<QLineEdit>(f, "fnameEdit")->text(), "ประธาน");
        EXPECT_EQ(named<LookupBox>(f, "pnameBox")->currentText(), "นาย");
        EXPECT_EQ(enabled(f), "N-ED-");

        click(f, "newButton");
        named<LookupBox>(f, "pnameBox")->setCurrentIndex(named<LookupBox>(f, "pnameBox")->findText("นาง"));
        setText(f, "fnameEdit", "อรทัย");
        setText(f, "lnameEdit", "ตัวอย่าง");
        setText(f, "positionEdit", "การเงิน");
        auto* role = named<QComboBox>(f, "signaturePositionBox");
        // Picks the role by its text, so the test does not depend on the order of the list.
        role->setCurrentIndex(role->findText("ผู้ตรวจสอบ กพ."));
        click(f, "saveButton");
        EXPECT_EQ(dbText("SELECT CONCAT_WS('|', pname, fname, lname, position, signature_position) FROM "
                         "chor_11_person_signature_tovo WHERE fname = 'อรทัย'"),
                  "นาง|อรทัย|ตัวอย่าง|การเงิน|ผู้ตรวจสอบ กพ.");

        // A role typed instead of chosen is stored as typed.
        click(f, "editButton");
        role->setEditText("ผู้รับรอง");
        click(f, "saveButton");
        EXPECT_EQ(dbText("SELECT signature_position FROM chor_11_person_signature_tovo WHERE fname = 'อรทัย'"),
                  "ผู้รับรอง");

        // Row 0 is the seeded signer. After the delete the signer entered above is the one left
        // and becomes the current row, so the field must show that name.
        named<QTableView>(f, "cxGrid1")->selectRow(0);
        click(f, "deleteButton");
        EXPECT_EQ(count("chor_11_person_signature_tovo"), 1);
        EXPECT_EQ(named<QLineEdit>(f, "fnameEdit")->text(), "อรทัย");
        // Ends the modal dialog. The click on cxButton6 can then return and the register behind it
        // is checked.
        f.reject();
    });
    click(claims, "cxButton6");
    EXPECT_TRUE(claims.isVisible());
}

} // namespace

namespace {
// The health-centre connection runs through a relay that can drop the line while a statement runs.
class RegistersLostLine : public RelayedLine<Registers> {};
} // namespace

// Cuts the connection at three points of a save, for an insert and for an update. A save may
// succeed or fail here; what is required is that the answer given to the caller agrees with the
// table.
TEST_F(RegistersLostLine, ARowWhoseLineDroppedIsStoredExactlyWhenToldSaved) {
    // The server takes a while over every row written, so the line can drop while it works.
    seed("CREATE TRIGGER slow_claim_insert AFTER INSERT ON chor_11_person_tovo FOR EACH ROW SET @slept = SLEEP(2);"
         "CREATE TRIGGER slow_claim_update AFTER UPDATE ON chor_11_person_tovo FOR EACH ROW SET @slept = SLEEP(2);");
    using Cut = TcpProxy::Cut;
    const QString table = QStringLiteral("chor_11_person_tovo"), key = QStringLiteral("chor_11_person_id");
    // The triggers' two-second sleep keeps the write running, so dropAfter(800) strikes in the
    // middle of it. A COMMIT cut with AfterServer has taken effect although the client gets no
    // answer. One cut with BeforeServer never arrives, so the server rolls the work back when the
    // session ends. To the caller both look like the same lost line.
    const struct {
        const char* what;
        bool edit;
        std::function<void(TcpProxy&)> fault;
    } cases[] = {
        {"new row, dropped while written", false, [](TcpProxy& p) { p.dropAfter(800); }},
        {"new row, commit done and answer lost", false,
         [](TcpProxy& p) { p.cutAtNextQuery("COMMIT", Cut::AfterServer); }},
        {"new row, commit never sent", false, [](TcpProxy& p) { p.cutAtNextQuery("COMMIT", Cut::BeforeServer); }},
        {"edit, dropped while written", true, [](TcpProxy& p) { p.dropAfter(800); }},
        {"edit, commit done and answer lost", true, [](TcpProxy& p) { p.cutAtNextQuery("COMMIT", Cut::AfterServer); }},
        {"edit, commit never sent", true, [](TcpProxy& p) { p.cutAtNextQuery("COMMIT", Cut::BeforeServer); }},
    };
    // Gives the cases the amounts 9001 to 9006. No seeded row has one of these, so a count by
    // amount finds just what that case wrote, even though the three edits share row 2.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A value of its own for each case, to find what it stored.
        const double money = 9000 + ++n;
        // The fault is armed before the write, because it has to strike during the call that
        // follows.
        c.fault(*proxy);
        // Stays false when the call throws, so an exception counts as "told not saved". An update
        // answers with a bool and an insert with a value that is valid on success.
        bool told = false;
        try {
            if (c.edit)
                told = finance_register::updateRow(table, key, 2, {QStringLiteral("money_bill")}, {money});
            else
                told = finance_register::insertRow(table, {QStringLiteral("fname"), QStringLiteral("money_bill")},
                                                   {QStringLiteral("ใหม่"), money})
                           .isValid();
        } catch (const DbError& e) {
            EXPECT_FALSE(e.message().trimmed().isEmpty());
        }
        // A locking read waits until the lost session's work has ended one way or the other.
        const int stored =
            sql::scalar(
                conn::healthCentre,
                QStringLiteral("SELECT count(*) FROM chor_11_person_tovo WHERE money_bill = ? LOCK IN SHARE MODE"),
                {money})
                .toInt();
        // Both mismatches fail: a row reported as saved but missing, and a row reported as failed
        // yet stored, which the user would then enter a second time.
        EXPECT_EQ(stored, told ? 1 : 0) << (told ? "told saved" : "told not saved");
    }
}
