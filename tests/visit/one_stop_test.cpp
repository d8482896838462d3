// The one-stop service list: the visits of a range, the chosen patient and visit, and the opening of
// the patient information screen.
#include "data/sql.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/rows_model.h"
#include "visit/one_stop_ser.h"
#include "visit/pt_info.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// Compared character for character with the message shown when the HN box is blank.
const QString kNoPatient = QStringLiteral("Collect yout patient by Space bar at textEdit HN. Plese, try again!");

class OneStop : public DbTest {
protected:
    // Visit 670314080000 has subtype 1 and must never be listed. Only 670314090000 has statistics,
    // a sequence number and a screening, so it is the row whose columns are checked in full. The
    // last visit is dated by the server's CURDATE() and compared with the test's own current date,
    // so both must agree on the day.
    void SetUp() override {
        DbTest::SetUp();
        // Two patients; visits inserted out of VN order; one visit of another subtype; one of today.
        seed("INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, death) VALUES "
             "(1, '000000101', '3100000000101', 'นาง', 'สมศรี', 'ใจดี', 'n'),"
             "(2, '000000102', '3100000000102', 'นาย', 'สมชาย', 'รักดี', 'n');"
             "INSERT INTO patient (hos_guid, hn, cid, pname, fname, lname) VALUES "
             "('{P1}', '000000101', '3100000000101', 'นาง', 'สมศรี', 'ใจดี'),"
             "('{P2}', '000000102', '3100000000102', 'นาย', 'สมชาย', 'รักดี');"
             "INSERT INTO doctor (code, name, active) VALUES ('0001', 'นพ.ทดสอบ ใจดี', 'y');"
             "INSERT INTO icd101 (code, name) VALUES ('E11', 'Type 2 diabetes mellitus');"
             "INSERT INTO ovst (hos_guid, vn, hn, vstdate, vsttime, doctor, pt_subtype) VALUES "
             "('{V2}', '670314100000', '000000102', '2024-03-14', '10:00:00', '0001', 0),"
             "('{V1}', '670314090000', '000000101', '2024-03-14', '09:00:00', '0001', 0),"
             "('{V3}', '670314080000', '000000101', '2024-03-14', '08:00:00', '0001', 1),"
             "('{V4}', '670315090000', '000000102', '2024-03-15', '09:00:00', '0001', 0),"
             "('{V5}', '670101000000', '000000101', CURDATE(), '07:00:00', '0001', 0);"
             "INSERT INTO vn_stat (vn, hn, pdx, main_pdx, vstdate) VALUES "
             "('670314090000', '000000101', 'E119', 'E11', '2024-03-14');"
             "INSERT INTO ovst_seq (vn, seq_id) VALUES ('670314090000', 41);"
             "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, bw) VALUES "
             "('{S1}', '670314090000', '000000101', '2024-03-14', 61.5);");
    }

    static QTableView* grid(TOneStopSerFrm& f) { return f.findChild<QTableView*>("cxGrid1"); }
    static QLineEdit* box(TOneStopSerFrm& f, const char* name) { return f.findChild<QLineEdit*>(name); }
    // Sets the start, then the end. No search button is pressed afterwards, so the form has to
    // reload its list when a date changes.
    static void setRange(TOneStopSerFrm& f, QDate from, QDate to) {
        f.findChild<DateBox*>("cxDateEdit1")->setDate(from);
        f.findChild<DateBox*>("cxDateEdit2")->setDate(to);
    }
    // Reads the form's row model from top to bottom, so the result shows the order of the visits
    // as well as which ones are listed.
    static QStringList listedVns(TOneStopSerFrm& f) {
        QStringList vns;
        for (int i = 0; i < f.QrShowPt()->rowCount(); ++i)
            vns << f.QrShowPt()->row(i).text("vn");
        return vns;
    }
    // Mouse events go to the viewport, because that is where an item view receives them and what
    // visualRect() is measured against. With twice set, a double-click follows the single one, as
    // from a user; it returns after the patient screen it opened has been closed.
    static void clickRow(TOneStopSerFrm& f, int row, bool twice = false) {
        QTableView* g = grid(f);
        const QPoint at = g->visualRect(g->model()->index(row, 2)).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        if (twice) QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
    }

    // Queues: record what the patient screen was given and shows, then close it by its close image.
    struct Opened {
        // hn, vn and month1 are what the list screen handed over. headerHn and weight are read
        // from labels, which shows that the patient screen really loaded its data from them.
        QString hn, vn, headerHn, weight;
        QDate month1;
    };
    // The caller's Opened is filled while the screen is up, so it must live until the call that
    // opens the screen returns. Everything is read before the close image is clicked.
    void recordNextPatientScreen(Opened* opened) {
        onNextModal([opened](QWidget* w) {
            auto* info = qobject_cast<TPtInfoFrm*>(w);
            ASSERT_NE(info, nullptr) << w->objectName().toStdString();
            opened->hn = info->HN_by_PtInfoU_;
            opened->vn = info->vn_by_PtInfoU_;
            opened->month1 = info->month1_by_PtInfoU_;
            opened->headerHn = info->findChild<QLabel*>("hnValue")->text();
            opened->weight = info->findChild<QLabel*>("bwValue")->text();
            clickNamed(info, "Image1");
        });
    }
};

} // namespace

// Checks which visits a range lists and in what order, then the captions and the cells of a
// complete row.
TEST_F(OneStop, ListsTheRangesOutpatientVisitsInVnOrder) {
    TOneStopSerFrm f;
    f.show();
    EXPECT_EQ(f.objectName(), "TOneStopSerFrm");
    // Shown: today to today.
    EXPECT_EQ(f.findChild<DateBox*>("cxDateEdit1")->date(), QDate::currentDate());
    EXPECT_EQ(f.findChild<DateBox*>("cxDateEdit2")->date(), QDate::currentDate());
    EXPECT_EQ(listedVns(f), QStringList{"670101000000"});

    // 670314100000 was inserted before 670314090000, so the expected order proves sorting by VN. A
    // reversed range gives an empty list; its ends are not swapped.
    const struct {
        QDate from, to;
        QStringList vns;
    } cases[] = {
        {{2024, 3, 14}, {2024, 3, 14}, {"670314090000", "670314100000"}},
        {{2024, 3, 14}, {2024, 3, 15}, {"670314090000", "670314100000", "670315090000"}},
        {{2024, 3, 15}, {2024, 3, 14}, {}}, // reversed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        setRange(f, c.from, c.to);
        EXPECT_EQ(listedVns(f), c.vns);
    }

    setRange(f, {2024, 3, 14}, {2024, 3, 14});
    const auto* m = grid(f)->model();
    const QStringList captions = {"ลำดับ", "วันที่",    "CID",       "seqID",  "HN",
                                  "เวลา", "ชื่อผู้ป่วย", "แพทย์ผู้ตรวจ", "รหัสโรค", "ผลการวินิจฉัย"};
    // The number of columns must match before the captions are compared by index.
    ASSERT_EQ(m->columnCount(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(m->headerData(i, Qt::Horizontal).toString(), captions[i]);
    // As shown on screen; the date by day and month only, whichever era the year is shown in.
    const auto shown = [&](int column) {
        // A column's delegate may format the value, as for the date, so its text is used where
        // there is one. Other cells fall back to the model's plain data.
        const QModelIndex cell = m->index(0, column);
        const auto* delegate = qobject_cast<const QStyledItemDelegate*>(grid(f)->itemDelegateForIndex(cell));
        return delegate ? delegate->displayText(m->data(cell), QLocale()) : m->data(cell).toString();
    };
    EXPECT_TRUE(shown(1).startsWith("14/03/")) << shown(1).toStdString();
    // Entry 1 is a blank placeholder for the date, which was checked above and is skipped in the
    // loop. The code column shows the full E119, while the diagnosis name is found through the
    // main code E11, the only one in icd101.
    const QStringList first = {"1",
                               "",
                               "3100000000101",
                               "41",
                               "000000101",
                               "09:00:00",
                               "นางสมศรี ใจดี",
                               "นพ.ทดสอบ ใจดี",
                               "E119",
                               "Type 2 diabetes mellitus"};
    for (int i = 0; i < first.size(); ++i)
        if (i != 1) {
            EXPECT_EQ(shown(i), first[i]) << captions[i].toStdString();
        }
    // The first column numbers the rows from 1, so the second row shows 2.
    EXPECT_EQ(m->data(m->index(1, 0)).toInt(), 2);
}

// Patient and visit are kept apart: choosing another patient changes HN and name but leaves the
// clicked visit's number in Edit3, and both are handed on as they stand.
TEST_F(OneStop, AClickedRowThenATypedHnOpensTheTypedPatientWithTheClickedVisit) {
    TOneStopSerFrm f;
    f.show();
    setRange(f, {2024, 3, 14}, {2024, 3, 14});
    clickRow(f, 0);
    EXPECT_EQ(box(f, "Edit1")->text(), "000000101");
    EXPECT_EQ(box(f, "Edit2")->text(), "นางสมศรี ใจดี");
    EXPECT_EQ(box(f, "Edit3")->text(), "670314090000");

    // Space in the HN box picks another patient; the clicked visit stays the one opened.
    onNextModal([](QWidget* search) {
        typeText(search->findChild<QLineEdit*>("cxTextEdit1"), "3100000000102");
        auto* list = search->findChild<QTableView*>("cxGrid1");
        waitUntil([&] { return list->model() && list->model()->rowCount() == 1; });
        clickNamed(search, "cxButton2");
    });
    pressKey(box(f, "Edit1"), Qt::Key_Space);
    ASSERT_EQ(box(f, "Edit1")->text(), "000000102");
    EXPECT_EQ(box(f, "Edit2")->text(), "นายสมชาย รักดี");
    EXPECT_EQ(box(f, "Edit3")->text(), "670314090000");

    // This third date is not part of the range; it travels to the patient screen as month1.
    f.findChild<DateBox*>("cxDateEdit3")->setDate(QDate(2024, 4, 14));
    Opened opened;
    recordNextPatientScreen(&opened);
    f.findChild<QPushButton*>("cxButton2")->click();
    EXPECT_EQ(opened.hn, "000000102");
    EXPECT_EQ(opened.headerHn, "000000102");
    EXPECT_EQ(opened.vn, "670314090000");
    // The screening belongs to a visit of patient 101 although 102 is open, so the weight is
    // looked up by VN and not by HN.
    EXPECT_EQ(opened.weight, "61.5") << "the clicked visit's screening";
    EXPECT_EQ(opened.month1, QDate(2024, 4, 14));
    EXPECT_TRUE(f.isVisible()) << "the list stays open underneath";
}

TEST_F(OneStop, DoubleClickOpensTheRowAndAnEmptyHnIsRefused) {
    TOneStopSerFrm f;
    f.show();
    setRange(f, {2024, 3, 14}, {2024, 3, 14});
    Opened opened;
    recordNextPatientScreen(&opened);
    // Row 1 is the second visit of the day, 670314100000 of patient 102.
    clickRow(f, 1, true);
    EXPECT_EQ(opened.hn, "000000102");
    EXPECT_EQ(opened.vn, "670314100000");

    // A new range has no row chosen: the patient opens without a visit.
    setRange(f, {2024, 3, 14}, {2024, 3, 15});
    EXPECT_EQ(box(f, "Edit3")->text(), "");
    // The same record is used again, so an empty vn afterwards shows that the earlier visit number
    // was replaced and not passed on. The HN, in contrast, survives the change of range.
    recordNextPatientScreen(&opened);
    f.findChild<QPushButton*>("cxButton2")->click();
    EXPECT_EQ(opened.hn, "000000102");
    EXPECT_EQ(opened.vn, "");

    // Spaces alone count as no patient, just like an empty box.
    for (const char* hn : {"", "   "}) {
        SCOPED_TRACE(hn);
        box(f, "Edit1")->setText(hn);
        QString message;
        // Queued for each round, since one handler serves one dialog.
        closeNextMessage(&message);
        f.findChild<QPushButton*>("cxButton2")->click();
        EXPECT_EQ(message, kNoPatient);
    }
    // An HN nobody has shows no name.
    box(f, "Edit1")->setText("000000999");
    // Setting the text is enough to repeat the name lookup, and a miss must clear the name of the
    // patient before.
    EXPECT_EQ(box(f, "Edit2")->text(), "");
}
