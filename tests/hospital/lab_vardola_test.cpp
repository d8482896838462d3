/*
 * Tests the import of hospital lab results into the health-centre database, first through the
 * screen and then by calling lab_import directly. A search over the central lab_data rows lists
 * persons, and clicking one writes that person's newest results to a delimited staging file. The
 * import loads that file into lab_hosxp_pexa, looks each item up in lab_item_matching_pexa, and
 * stores lab_head, lab_order and lab_order_service rows under a found or newly made visit. The
 * order matters: mapping first, then person, service date and staff, then the import. Later tests
 * disturb one link of that chain, such as the file, its lock, an insert or the COMMIT, and check
 * that nothing is half stored.
 */
#include "data/helper_tables.h"
#include "data/settings.h"
#include "data/sql.h"
#include "hospital/lab_import_sql.h"
#include "hospital/lab_vardola.h"
#include "hospital/matching_lab_hos_to_vardola.h"
#include "reports/report_engine.h"
#include "support/gui.h"
#include "support/pdf_text.h"
#include "support/staging_lock_holder.h"
#include "support/tcp_proxy.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/lookup_box.h"
#include "ui/rows_model.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <thread>
#include <tuple>
#include <vector>

using namespace pexa;
using namespace pexa::test;

namespace {

const QString kCid = QStringLiteral("3100000000011");         // in patient, with a screening row
const QString kNoScreening = QStringLiteral("3100000000029"); // in patient, never screened
const QString kNotPatient = QStringLiteral("3100000000037");  // only at the hospital
const QString kSubDistrict = QStringLiteral("ดอนแก้ว");
const QString kStaff = QStringLiteral("พยาบาล ทดสอบ");
// One day after the newest results (2024-03-05), so a test can tell whether a stored date came
// from the chosen service date or from the hospital's order date.
const QDate kServiceDate(2024, 3, 6);
// Suite and test name of the disabled test further down, which StagingLockHolder is given to run
// as the second copy. The two spellings must stay equal, so renaming that test means changing this
// string too.
const QString kLockHolder = QStringLiteral("StagingLockHolder.DISABLED_HoldsTheLockUntilTold");

// Fixture for the screen tests. It seeds both databases with persons chosen to take different
// branches: one importable, one in patient without a screening row, one unknown to the health
// centre and one from another sub-district. Its helpers drive the screen through real widgets
// found by object name.
class LabVardola : public DbTest {
protected:
    // SetUp inserts lab_data rows through centralDb, so the central database has to be there as
    // well as the health-centre one.
    bool wantsCentral() const override { return true; }

    void SetUp() override {
        DbTest::SetUp();
        // Keeps the staging file under the test's own program folder. The setting has to be in
        // place before a person is chosen, because choosing writes the file.
        site::setValue("staging", "folder", programDir->filePath("staging"));
        // Person 1's address codes 50/01/01 match thaiaddress 500101, which yields the full
        // address the search test expects, while person 2's 99/99/99 match no row. Doctor 0099 is
        // inactive, yet it serves as an existing visit's doctor in a later test. The visit numbers
        // start with the two-digit Thai year: 2023 + 543 = 2566 gives 66.
        seed("INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, sex, pttype, pttype_no, "
             "pttype_hospmain, pttype_hospsub) VALUES "
             "(1, '000000101', '3100000000011', 'นาง', 'สมศรี', 'ใจดี', '2', '89', 'X-1', '10001', '99801'),"
             "(2, '000000102', '3100000000029', 'นาย', 'สมชาย', 'ไม่เคยคัดกรอง', '1', '89', NULL, '10001', '99801');"
             "INSERT INTO patient (hos_guid, hn, cid, pname, fname, lname, addrpart, moopart, tmbpart, amppart, "
             "chwpart) "
             "VALUES ('{P1}', '000000101', '3100000000011', 'นาง', 'สมศรี', 'ใจดี', '12/3', '4', '01', '01', '50'),"
             "('{P2}', '000000102', '3100000000029', 'นาย', 'สมชาย', 'ไม่เคยคัดกรอง', '7', '2', '99', '99', '99');"
             "INSERT INTO thaiaddress (addressid, name, full_name, chwpart, amppart, tmbpart, codetype) VALUES "
             "('500101', 'ดอนแก้ว', 'ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่', '50', '01', '01', '3');"
             "INSERT INTO doctor (code, name, active) VALUES ('0042', 'พยาบาล ทดสอบ', 'y'), ('0099', 'ลาออกแล้ว', 'n');"
             // The latest screening has no vital signs at all; an older one has some.
             "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, bps, bpd) VALUES "
             "('{S0}', '661201080000', '000000101', '2023-12-01', '08:00:00', 60, 120, 70),"
             "('{S1}', '670110080000', '000000101', '2024-01-10', '08:00:00', NULL, NULL, NULL);"
             "INSERT INTO lab_items (lab_items_code, lab_items_name, lab_items_normal_value, icode, service_price, "
             "specimen_code) VALUES (101, 'Cholesterol', '< 200', '3000001', 60, '1'),"
             "(102, 'HbA1c', '4 - 6', '3000002', 150, '1'), (103, 'Creatinine', '0.6 - 1.2', '3000003', 40, '1');"
             // Forms: two with an identity, one without; a caption that is not its item's name is not offered.
             "INSERT INTO lab_form (form_name, lab_items_code, component_caption, hos_guid) VALUES "
             "('Lipid profile', 101, 'Cholesterol', '{F-LIPID}'), ('Diabetes', 102, 'HbA1c', '{F-DM}'),"
             "('Kidney', 103, 'Creatinine', NULL), ('Kidney', 102, 'A1C', '');");
        // Person 1 has six results on 2024-03-05 and one on 2024-01-15 (230), so showing or
        // printing the older date is noticed. The insertion order of the six is the line order
        // expected in the staging file. 'Urine | strip' contains the file's own delimiter to
        // exercise its escaping, and X9 is a code that is not numeric.
        runSqlText(centralDb,
                   "INSERT INTO lab_data (cid, order_date, patient_name, addressid, addrpart, moopart, name, chwpart, "
                   "amppart, tmbpart, full_name, lab_items_code, lab_items_name, lab_order_result, "
                   "lab_items_normal_value) VALUES "
                   "('3100000000011', '2024-03-05', 'นางสมศรี ใจดี', '500101', '12/3', '4', 'ดอนแก้ว', '50', '01', '01', "
                   " 'ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่', '1284', 'Total cholesterol', '212', '< 200 mg/dL'),"
                   "('3100000000011', '2024-03-05', 'นางสมศรี ใจดี', '500101', '12/3', '4', 'ดอนแก้ว', '50', '01', '01', "
                   " 'ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่', '1286', 'HDL-C', '48', '> 40'),"
                   "('3100000000011', '2024-03-05', 'นางสมศรี ใจดี', '500101', '12/3', '4', 'ดอนแก้ว', '50', '01', '01', "
                   " 'ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่', '1313', 'HbA1C', '6.1', '4.0 - 6.0 %'),"
                   "('3100000000011', '2024-03-05', 'นางสมศรี ใจดี', '500101', '12/3', '4', 'ดอนแก้ว', '50', '01', '01', "
                   " 'ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่', '1303', 'Creatinine (serum)', '0.9', '0.6 - 1.2'),"
                   "('3100000000011', '2024-03-05', 'นางสมศรี ใจดี', '500101', '12/3', '4', 'ดอนแก้ว', '50', '01', '01', "
                   " 'ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่', '1285', 'Triglycerides', '150', '< 150'),"
                   "('3100000000011', '2024-03-05', 'นางสมศรี ใจดี', '500101', '12/3', '4', 'ดอนแก้ว', '50', '01', '01', "
                   " 'ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่', 'X9', 'Urine | strip', 'neg', ''),"
                   "('3100000000011', '2024-01-15', 'นางสมศรี ใจดี', '500101', '12/3', '4', 'ดอนแก้ว', '50', '01', '01', "
                   " 'ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่', '1284', 'Total cholesterol', '230', '< 200 mg/dL'),"
                   "('3100000000029', '2024-02-01', 'นายสมชาย ไม่เคยคัดกรอง', '500101', '7', '2', 'ดอนแก้ว', '50', "
                   " '01', '01', 'ต.ดอนแก้ว', '1284', 'Total cholesterol', '190', ''),"
                   "('3100000000037', '2024-02-02', 'นางมาลี ต่างถิ่น', '500101', '9', '1', 'ดอนแก้ว', '50', '01', "
                   " '01', 'ต.ดอนแก้ว', '1284', 'Total cholesterol', '199', ''),"
                   "('3100000000045', '2024-02-03', 'นายอื่น ตำบลอื่น', '500102', '1', '1', 'สันทราย', '50', '01', "
                   " '02', 'ต.สันทราย', '1284', 'Total cholesterol', '180', '');");
    }

    // Looks a widget up by type and object name together, so a right name with the wrong type also
    // yields null. The expectation prints the name before the caller uses the pointer.
    template <class T> static T* control(QWidget& f, const char* name) {
        T* w = f.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Opens the screen as the sub-menu does; the mapping list that shows first is closed.
    void open(TLab_vardolaFrm& f) {
        // Reports are collected in `printed` instead of being displayed, so a test can inspect
        // rows and layout. The lambda holds the fixture, which outlives the forms because they are
        // locals of the test bodies.
        f.showReport = [this](const reports::Report& r, QWidget*) { printed.push_back(r); };
        QString shownFirst;
        // Armed before show(), since the mapping list opens while the screen is being shown and
        // would otherwise wait for a user. The handler writes to a local by reference, so it has
        // to have run by the time show() returns, which the check below confirms.
        onNextModal([&](QWidget* w) {
            shownFirst = w->objectName();
            clickNamed(w, "Image1");
        });
        f.show();
        EXPECT_EQ(shownFirst, "TMatching_Lab_hosTOvardolaFrm");
    }

    // Maps hospital items to health-centre items as the chooser would.
    void map(int hospitalCode, int itemCode, const QString& caption, const QString& formGuid) {
        // Only updates, never inserts: a hospital code without a mapping row stays without one.
        // The table therefore has to be made and filled by ensureMappingTable() first.
        sql::exec(conn::healthCentre,
                  "UPDATE lab_item_matching_pexa SET lab_item_code = ?, lab_item_name = ?, hos_guid_lab_form = ? "
                  "WHERE lab_item_vardola_hos_code = ?",
                  {itemCode, caption, formGuid, hospitalCode});
    }

    // The mapping of the import tests: two hospital items to Cholesterol, HbA1C to HbA1c, Creatinine to a
    // form row that was deleted since, Triglycerides left unmapped; X9 has no mapping row at all.
    void mapForImport() {
        // Has to precede the map() calls, whose UPDATEs need the default rows. Opening the screen
        // afterwards leaves these choices alone, since a mapping table that already exists is not
        // filled again.
        TMatching_Lab_hosTOvardolaFrm::ensureMappingTable();
        map(1284, 101, "Cholesterol", "{F-LIPID}");
        map(1286, 101, "Cholesterol", "{F-LIPID}");
        map(1313, 102, "HbA1c", "{F-DM}");
        map(1303, 103, "Creatinine", "{F-GONE}");
    }

    // Search for everyone of the sub-district and choose the person's row.
    void searchAndChoose(TLab_vardolaFrm& f, const QString& cid) {
        auto* box = control<LookupBox>(f, "subDistrictBox");
        box->setCurrentIndex(box->findText(kSubDistrict));
        // The range covers both of person 1's dates, so it is the search that has to reduce them
        // to one row, not the filter.
        control<DateBox>(f, "dateFrom")->setDate(QDate(2024, 1, 1));
        control<DateBox>(f, "dateTo")->setDate(QDate(2024, 12, 31));
        control<QPushButton>(f, "searchButton")->click();
        auto* grid = control<QTableView>(f, "resultGrid");
        // Finds the row by cid rather than by position, so callers do not depend on the sort
        // order. The click is a real mouse event on the viewport, because visualRect() gives
        // viewport coordinates; setting the selection in the model would bypass the screen's click
        // handling.
        for (int i = 0; i < f.results()->rowCount(); ++i) {
            if (f.results()->row(i).text("cid") != cid) continue;
            const QRect cell = grid->visualRect(f.results()->index(i, 2));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
        // Reached only when no row matched, since a successful click returns from inside the loop.
        ADD_FAILURE() << "no result row for " << cid.toStdString();
    }

    // Makes the three choices the import asks for. The person comes first because that click
    // writes the staging file; date and staff then stay set on the form for later steps of the
    // same test.
    void setUpImport(TLab_vardolaFrm& f, const QString& cid = kCid) {
        searchAndChoose(f, cid);
        control<DateBox>(f, "serviceDate")->setDate(kServiceDate);
        auto* staff = control<LookupBox>(f, "staffBox");
        staff->setCurrentIndex(staff->findText(kStaff));
    }

    // Presses the import button, recording a message or error box when one shows.
    QString pressImport(TLab_vardolaFrm& f, bool expectMessage) {
        // The closer is armed before the click because a modal box would block inside click().
        // With expectMessage false nothing is armed and the returned text is empty whatever
        // happens, so those callers judge the outcome by the tables.
        QString text;
        if (expectMessage) closeNextMessage(&text);
        control<QPushButton>(f, "importButton")->click();
        if (expectMessage) waitUntil([&] { return !text.isEmpty(); });
        return text;
    }

    // Table and condition are pasted into the statement and only `params` are bound, so pass
    // literals written in the test for the first two and values through the third. A qualified
    // name such as information_schema.tables works as well.
    int countWhere(const QString& table, const QString& where, const Params& params) {
        return sql::scalar(conn::healthCentre, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where),
                           params)
            .toInt();
    }

    // Gives an empty array when the file cannot be opened, which then fails the comparisons
    // against expected content.
    QByteArray stagingFile() const {
        QFile file(TLab_vardolaFrm::stagingFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Reports handed over by the screen's showReport hook, in the order they were asked for;
    // open() installs the hook.
    std::vector<reports::Report> printed;
};

} // namespace

// Shows the screen twice. The first showing starts from a database without the mapping table and
// has to create and fill it; the second finds the table emptied and must not refill it, so
// existence and not row count decides.
TEST_F(LabVardola, FirstShowingCreatesTheMappingOnceAndGivesLabFormsTheirIdentity) {
    // Establishes the starting point: if the table were there already, the rows checked below
    // would say nothing about the first showing.
    ASSERT_EQ(
        countWhere("information_schema.tables", "table_schema = ? AND table_name = 'lab_item_matching_pexa'", {hcDb}),
        0);
    {
        // The inner block destroys the form before the tables are read, and makes the second
        // showing a new instance that cannot rely on state kept in the first.
        TLab_vardolaFrm f;
        open(f);
    }
    const auto rows =
        sql::select(conn::healthCentre, "SELECT lab_item_vardola_hos_code AS code, lab_item_vardola_hos_name AS name, "
                                        "lab_opdscreen, lab_item_code, lab_item_name, hos_guid_lab_form "
                                        "FROM lab_item_matching_pexa ORDER BY code");
    // Default rows in code order, matching the ORDER BY above. The third value is the opdscreen
    // field name stored with the item; eGFR has an empty one.
    const QList<std::tuple<int, QString, QString>> expected = {{1284, "Total cholesterol", "cholesterol"},
                                                               {1285, "Triglycerides", "tg"},
                                                               {1286, "HDL-C", "hdl"},
                                                               {1287, "LDL-C", "ldl"},
                                                               {1301, "BUN (serum)", "bun"},
                                                               {1303, "Creatinine (serum)", "creatinine"},
                                                               {1313, "HbA1C", "hba1c"},
                                                               {2249, "eGFR", ""}};
    // An assertion rather than an expectation, because the loop indexes `expected` by the row
    // number of the result.
    ASSERT_EQ(rows.size(), expected.size());
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value("code").toInt(), std::get<0>(expected[i]));
        EXPECT_EQ(rows[i].text("name"), std::get<1>(expected[i]));
        EXPECT_EQ(rows[i].text("lab_opdscreen"), std::get<2>(expected[i]));
        // The text of 2249 is expected to be empty, so NULL is ruled out separately. The three
        // mapping columns are the opposite: they must be NULL, meaning not yet chosen.
        EXPECT_FALSE(rows[i].isNull("lab_opdscreen"));
        EXPECT_TRUE(rows[i].isNull("lab_item_code") && rows[i].isNull("lab_item_name") &&
                    rows[i].isNull("hos_guid_lab_form"));
    }
    EXPECT_EQ(count("lab_hosxp_pexa"), 0) << "the staging table is made too";

    // Forms without an identity got one each, all different; the others kept theirs.
    const auto guids =
        sql::select(conn::healthCentre, "SELECT hos_guid FROM lab_form ORDER BY form_name, lab_items_code");
    QSet<QString> seen;
    const QRegularExpression form(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    for (const Row& r : guids)
        seen.insert(r.text("hos_guid"));
    // lab_form has four rows: two seeded identities, one NULL and one empty string. A set drops
    // duplicates, so four members mean that the two new values differ from each other and from the
    // seeded ones; one value given to both would leave three.
    EXPECT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen.contains("{F-DM}") && seen.contains("{F-LIPID}"));
    for (const QString& g : seen) {
        // Seeded identities start with "{F-". A generated one has eight hex digits before its
        // first hyphen, so the prefix cannot hide a generated value from the pattern check.
        if (!g.startsWith("{F-")) {
            EXPECT_TRUE(form.match(g).hasMatch()) << g.toStdString();
        }
    }

    // Emptied by the user, it stays empty at the next showing.
    seed("DELETE FROM lab_item_matching_pexa;");
    {
        TLab_vardolaFrm f;
        open(f);
    }
    EXPECT_EQ(count("lab_item_matching_pexa"), 0);
}

// Drives the mapping list and its chooser without the lab screen. Two choices are made for the
// same hospital item, 1313, to show that the second replaces the first.
TEST_F(LabVardola, ChooserMapsAHospitalItemAndAChoiceAgainOverwritesIt) {
    // Called by hand because the lab screen, whose first showing does this work, is not opened
    // here. The identities are needed as well: a choice stores the form's hos_guid, and the Kidney
    // rows start without one.
    TMatching_Lab_hosTOvardolaFrm::ensureMappingTable();
    TMatching_Lab_hosTOvardolaFrm::giveLabFormsIdentity();
    TMatching_Lab_hosTOvardolaFrm list;
    list.show();
    auto* grid = control<QTableView>(list, "cxGrid1");
    ASSERT_EQ(list.rows()->rowCount(), 8);
    // The row is looked up by its hospital code, so the test does not rely on how the list is
    // sorted.
    int row1313 = -1;
    for (int i = 0; i < 8; ++i)
        if (list.rows()->row(i).value("lab_item_vardola_hos_code").toInt() == 1313) row1313 = i;
    ASSERT_GE(row1313, 0);

    // Chooses the row whose item name is `item` after typing `search` into the chooser.
    auto choose = [&](const QString& search, const QString& item, QStringList* offered) {
        // Captures by value, so the handler has its own copies of the search text, the item name
        // and the `offered` pointer. It runs when the double click below opens the chooser.
        onNextModal([=](QWidget* w) {
            EXPECT_EQ(w->objectName(), "TMatching_Select_LabFrm");
            EXPECT_EQ(w->findChild<QLabel*>("cxLabel2")->text(), "HbA1C");
            auto* chooserGrid = w->findChild<QTableView*>("cxGrid1");
            auto* model = qobject_cast<RowsModel*>(chooserGrid->model());
            // Read before anything is typed, so the names are those of the unfiltered list. The
            // second call passes null because the offer has already been checked.
            if (offered) {
                for (int i = 0; i < model->rowCount(); ++i)
                    offered->append(model->row(i).text("form_name"));
            }
            typeText(w->findChild<QLineEdit*>("cxTextEdit1"), search);
            // rowCount() is asked again after typing, since the search text may have shortened the
            // list. An item the filter removed is thus reported as not offered.
            for (int i = 0; i < model->rowCount(); ++i) {
                if (model->row(i).text("lab_items_name") != item) continue;
                emit chooserGrid->doubleClicked(model->index(i, 1));
                return;
            }
            // The failure alone would leave the modal chooser open and the test hanging, so the
            // window is closed as well.
            ADD_FAILURE() << "not offered: " << item.toStdString();
            clickNamed(w, "Image1");
        });
        emit grid->doubleClicked(list.rows()->index(row1313, 1));
    };
    QStringList offered;
    choose("hba", "HbA1c", &offered);
    // Every item shown on a form under its own name, and nothing else (not the "A1C" caption).
    EXPECT_EQ(offered, (QStringList{"Lipid profile", "Kidney", "Diabetes"}));
    // The list keeps the hospital code of the row being mapped as text, not as a number.
    EXPECT_EQ(list.lab_code_vardola_, "1313");
    // Queries at each call, so the checks after the second choice see the stored row and not a
    // copy from the first.
    auto mapped = [&] {
        return sql::first(conn::healthCentre, "SELECT lab_item_code, lab_item_name, hos_guid_lab_form "
                                              "FROM lab_item_matching_pexa WHERE lab_item_vardola_hos_code = 1313");
    };
    ASSERT_TRUE(mapped());
    EXPECT_EQ(mapped()->value("lab_item_code").toInt(), 102);
    EXPECT_EQ(mapped()->text("lab_item_name"), "HbA1c");
    EXPECT_EQ(mapped()->text("hos_guid_lab_form"), "{F-DM}");
    EXPECT_EQ(list.rows()->row(row1313).text("lab_item_name"), "HbA1c") << "the list shows the new mapping";

    choose("creat", "Creatinine", nullptr);
    EXPECT_EQ(mapped()->value("lab_item_code").toInt(), 103);
    EXPECT_EQ(mapped()->text("lab_item_name"), "Creatinine");
    // Kidney had no identity in the seed, so its generated value is not known in advance. The test
    // can only require that the Diabetes form's identity was replaced.
    EXPECT_NE(mapped()->text("hos_guid_lab_form"), "{F-DM}");
    // One mapped row after two choices: the second overwrote the first instead of mapping a
    // further row.
    EXPECT_EQ(countWhere("lab_item_matching_pexa", "lab_item_code IS NOT NULL", {}), 1);
}

// Follows one form through an incomplete search, a known person and then an unknown one. The last
// step matters because the file of the first person is still on disk when the second is refused.
TEST_F(LabVardola, SearchShowsEachPersonOnceAndChoosingWritesTheStagingFile) {
    TLab_vardolaFrm f;
    open(f);
    // With no sub-district chosen the search stops at a message, and the person labels keep their
    // initial text "non".
    QString message;
    closeNextMessage(&message);
    control<QPushButton>(f, "searchButton")->click();
    EXPECT_EQ(message, "กรุณาเลือก \"ตำบล\"!");
    EXPECT_FALSE(f.patientChosen());
    EXPECT_EQ(control<QLabel>(f, "labCidLabel")->text(), "non");

    searchAndChoose(f, kCid);
    // One row per person of the sub-district in the date range, newest first; the other sub-district's
    // person is not among them.
    QStringList cids;
    for (int i = 0; i < f.results()->rowCount(); ++i)
        cids << f.results()->row(i).text("cid");
    // Sorted by each person's newest date: 2024-03-05, 2024-02-02, 2024-02-01. Person 1 also has
    // results on 2024-01-15 but appears once, under the later date.
    EXPECT_EQ(cids, (QStringList{kCid, kNotPatient, kNoScreening}));
    EXPECT_EQ(f.results()->row(0).value("order_date").toDate(), QDate(2024, 3, 5));

    EXPECT_TRUE(f.patientChosen());
    EXPECT_TRUE(f.patientFound());
    EXPECT_EQ(f.se_cid_, kCid);
    // Six of the person's seven central rows; the 230 of 2024-01-15 belongs to an older date and
    // is left out.
    EXPECT_EQ(f.labRows()->rowCount(), 6);
    EXPECT_EQ(control<QLabel>(f, "labNameLabel")->text(), "นางสมศรี ใจดี");
    EXPECT_EQ(control<QLabel>(f, "labDateLabel")->text(), "2024-03-05");
    EXPECT_EQ(control<QLabel>(f, "checkLabel")->text(), "มีข้อมูลอยู่ฐานข้อมูล สามารถนำเข้าผล LAB ได้");
    EXPECT_EQ(control<QLabel>(f, "patientNameLabel")->text(), "นางสมศรี ใจดี");
    // Put together from the patient row (house 12/3, moo 4) and the full_name of the thaiaddress
    // row whose province, district and sub-district codes are 50, 01 and 01.
    EXPECT_EQ(control<QLabel>(f, "patientAddressLabel")->text(), "12/3 ม.4 ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่");
    EXPECT_TRUE(control<QLabel>(f, "patientAddressLabel")->isVisible());
    // The exact bytes: a header line, CRLF line ends and '|' between fields. The hospital's order
    // date goes under vstdate, names are the hospital's own, and the delimiter inside "Urine |
    // strip" is written with a backslash so that the line still has five fields.
    const QByteArray expected = QStringLiteral("cid|vstdate|lab_items_code|lab_items_name|lab_order_result\r\n"
                                               "3100000000011|2024-03-05|1284|Total cholesterol|212\r\n"
                                               "3100000000011|2024-03-05|1286|HDL-C|48\r\n"
                                               "3100000000011|2024-03-05|1313|HbA1C|6.1\r\n"
                                               "3100000000011|2024-03-05|1303|Creatinine (serum)|0.9\r\n"
                                               "3100000000011|2024-03-05|1285|Triglycerides|150\r\n"
                                               "3100000000011|2024-03-05|X9|Urine \\| strip|neg\r\n")
                                    .toUtf8();
    EXPECT_EQ(stagingFile(), expected);

    // A person the health centre does not know: told so, the file stays, the import is refused.
    searchAndChoose(f, kNotPatient);
    EXPECT_FALSE(f.patientFound());
    EXPECT_EQ(control<QLabel>(f, "checkLabel")->text(), "ไม่มีข้อมูล ในฐานข้อมูล ไม่สามารถนำเข้าได้");
    EXPECT_FALSE(control<QLabel>(f, "patientNameLabel")->isVisible());
    EXPECT_EQ(stagingFile(), expected);
    // The file still holds person 1's six rows at this point. Refusing here is what keeps them
    // from being imported while another person is selected.
    EXPECT_EQ(pressImport(f, true), "ไม่มีผู้ป่วยรายนี้ ในฐานข้อมูล รพ.สต. จึงไม่สามารถนำเข้าได้!");
    EXPECT_EQ(count("ovst"), 0);
    EXPECT_EQ(count("lab_hosxp_pexa"), 0);
}

// Walks through the refusals on a single form, each step adding what the previous one lacked. The
// table check comes last, so it covers them all at once.
TEST_F(LabVardola, ImportRefusesWithoutChoicesOrScreeningAndWritesNothing) {
    mapForImport();
    TLab_vardolaFrm f;
    open(f);
    EXPECT_EQ(pressImport(f, true), "กรุณาเลือกผู้ป่วย!");

    searchAndChoose(f, kCid);
    EXPECT_EQ(pressImport(f, true), "กรุณาเลือกผู้ป่วย  วันที่ตรวจ และผู้ตรวจ!") << "no date, no staff";
    control<DateBox>(f, "serviceDate")->setDate(kServiceDate);
    EXPECT_EQ(pressImport(f, true), "กรุณาเลือกผู้ป่วย  วันที่ตรวจ และผู้ตรวจ!") << "no staff";

    // In patient but never screened: no person id, HN or vital signs to make the lab visit from.
    setUpImport(f, kNoScreening);
    EXPECT_TRUE(pressImport(f, true).contains("opdscreen"));

    // A staging folder that cannot be made: told when the person is chosen, and no older file is
    // imported in place of this person's rows.
    QFile blocker(programDir->filePath("blocker"));
    // A plain file stands where a folder is needed. A folder cannot be created beneath a file
    // whatever the permissions, so the failure is the same on any machine.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    site::setValue("staging", "folder", programDir->filePath("blocker/staging"));
    QString told;
    // Armed before the choice, because the write error is reported when the person is clicked and
    // not at the import.
    closeNextMessage(&told);
    searchAndChoose(f, kCid);
    waitUntil([&] { return !told.isEmpty(); });
    EXPECT_TRUE(told.startsWith("บันทึกไฟล์ผล LAB")) << told.toStdString();
    EXPECT_TRUE(told.contains("blocker")) << "the reason names the folder";
    // Person, date and staff are now all chosen, so only the failed write can stop the import. It
    // has to repeat that error rather than fall back on a file written earlier.
    EXPECT_TRUE(pressImport(f, true).startsWith("บันทึกไฟล์ผล LAB"));

    // The staging table is on the list too: a refused import must not even load the file into it.
    for (const char* table :
         {"ovst", "vn_insert", "dt_list", "lab_head", "lab_order", "lab_order_service", "lab_hosxp_pexa"})
        EXPECT_EQ(count(table), 0) << table;
}

// The complete successful import for a day without a visit. It checks the visit made for it, then
// the two orders, then what remains in the staging table.
TEST_F(LabVardola, ImportMakesTheLabVisitAndOneOrderPerMappedItem) {
    mapForImport();
    TLab_vardolaFrm f;
    open(f);
    setUpImport(f);
    EXPECT_EQ(pressImport(f, false), "");

    // The lab visit, from the newest screening row with its missing signs defaulted.
    ASSERT_EQ(count("ovst"), 1);
    const auto visit = sql::first(conn::healthCentre, "SELECT * FROM ovst");
    const QString vn = visit->text("vn");
    EXPECT_EQ(vn, f.vn_thai_);
    EXPECT_EQ(visit->text("hn"), "000000101");
    EXPECT_EQ(visit->value("vstdate").toDate(), kServiceDate);
    EXPECT_EQ(visit->text("doctor"), "0042");
    EXPECT_TRUE(visit->isNull("spclty"));
    const auto screen = sql::first(conn::healthCentre, "SELECT * FROM opdscreen WHERE vn = ?", {vn});
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->text("cc"), "ตรวจ LAB ประจำปี");
    // The newest screening row has NULL signs while the one of 2023-12-01 has weight 60 and
    // pressure 120/70. Expecting 0 and 110/80 shows that the defaults are used and the older row
    // is not consulted.
    const std::pair<const char*, double> signs[] = {{"bpd", 80}, {"bps", 110},  {"bw", 0},
                                                    {"hr", 80},  {"pulse", 18}, {"temperature", 37},
                                                    {"rr", 18},  {"height", 0}, {"waist", 0}};
    for (const auto& [column, value] : signs) {
        EXPECT_FALSE(screen->isNull(column)) << column;
        EXPECT_DOUBLE_EQ(screen->value(column).toDouble(), value) << column;
    }
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT icd10 FROM ovstdiag WHERE vn = ?", {vn}).toString(), "Z017");
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT main_pdx FROM vn_stat WHERE vn = ?", {vn}).toString(), "Z01");
    EXPECT_EQ(countWhere("dt_list", "vn = ?", {vn}), 1);

    // Cholesterol (two hospital items) and HbA1c: one head, one order, one service row each, sharing
    // one order number. Creatinine's form is gone, Triglycerides is unmapped, X9 has no mapping row.
    const auto heads = sql::select(conn::healthCentre, "SELECT * FROM lab_head ORDER BY form_name");
    // Hospital items 1284 and 1286 both map to Cholesterol on the same form and must give one head
    // between them. With HbA1c that makes two, and sorting by form_name puts Diabetes at index 0.
    ASSERT_EQ(heads.size(), 2);
    EXPECT_EQ(heads[0].text("form_name"), "Diabetes");
    EXPECT_EQ(heads[1].text("form_name"), "Lipid profile");
    for (const Row& h : heads) {
        SCOPED_TRACE(h.text("form_name").toStdString());
        EXPECT_EQ(h.text("vn"), vn);
        EXPECT_EQ(h.text("hn"), "000000101");
        EXPECT_EQ(h.text("doctor_code"), "0042");
        EXPECT_EQ(h.value("order_date").toDate(), kServiceDate);
        EXPECT_EQ(h.value("report_date").toDate(), kServiceDate);
        EXPECT_EQ(h.text("order_time"), h.text("report_time"));
        // Four flag columns checked as one string: "Y" + "OPD" + "N" + "N". A difference in one of
        // them shows up in the joined text.
        EXPECT_EQ(h.text("confirm_report") + h.text("department") + h.text("appointment") + h.text("report_lock"),
                  "YOPDNN");
        EXPECT_EQ(h.value("lab_perform_status_id").toInt(), 2);
        // The order number is the key that ties head, order, service and staging row together, so
        // the other three are looked up through it.
        const int number = h.value("lab_order_number").toInt();
        const auto order =
            sql::first(conn::healthCentre, "SELECT * FROM lab_order WHERE lab_order_number = ?", {number});
        ASSERT_TRUE(order);
        const auto service =
            sql::first(conn::healthCentre, "SELECT * FROM lab_order_service WHERE lab_order_number = ?", {number});
        ASSERT_TRUE(service);
        EXPECT_EQ(service->value("lab_code").toInt(), order->value("lab_items_code").toInt());
        EXPECT_EQ(service->text("vn"), vn);
        EXPECT_EQ(service->text("lab_order_type") + service->text("department"), "ITEMOPD");
        // The result is that of the staging row holding this number.
        EXPECT_EQ(order->text("lab_order_result"),
                  sql::scalar(conn::healthCentre,
                              "SELECT lab_order_result FROM lab_hosxp_pexa WHERE lab_order_number = ?", {number})
                      .toString());
    }
    // One hospital item maps to HbA1c, so its result is fixed at 6.1. Cholesterol could come from
    // 1284 (212) or 1286 (48) and is therefore checked only through its order number above.
    const auto hba1c = sql::first(conn::healthCentre, "SELECT * FROM lab_order WHERE lab_items_code = 102");
    ASSERT_TRUE(hba1c);
    EXPECT_EQ(hba1c->text("lab_order_result"), "6.1");
    // Name and normal range come from lab_items, not from the hospital, whose row says "HbA1C" and
    // "4.0 - 6.0 %". The price and icode below have the same source.
    EXPECT_EQ(hba1c->text("lab_items_name_ref"), "HbA1c");
    EXPECT_EQ(hba1c->text("lab_items_normal_value_ref"), "4 - 6");
    EXPECT_EQ(hba1c->text("confirm") + hba1c->text("order_type") + hba1c->text("staff_lock_result"), "YAN");
    const auto service = sql::first(conn::healthCentre, "SELECT * FROM lab_order_service WHERE lab_code = 102");
    EXPECT_DOUBLE_EQ(service->value("price").toDouble(), 150);
    EXPECT_EQ(service->text("icode"), "3000002");
    EXPECT_EQ(count("lab_order"), 2);
    EXPECT_EQ(count("lab_order_service"), 2);

    // The staging table holds the file; every item with a mapping row got a number of its own.
    EXPECT_EQ(count("lab_hosxp_pexa"), 6);
    // Numbers follow the mapping rows, not the finished orders. Creatinine and Triglycerides get
    // one although no order results, while X9 gets none: six rows, one NULL. COUNT(DISTINCT)
    // ignores NULL, so five numbers prove that no two rows share one.
    EXPECT_EQ(countWhere("lab_hosxp_pexa", "lab_order_number IS NULL", {}), 1);
    EXPECT_EQ(
        sql::scalar(conn::healthCentre, "SELECT lab_items_code FROM lab_hosxp_pexa WHERE lab_order_number IS NULL")
            .toString(),
        "X9");
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT COUNT(DISTINCT lab_order_number) FROM lab_hosxp_pexa").toInt(),
              5);
    // The delimiter written with a backslash in the file is back to its plain form in the table,
    // so the name survives the round trip.
    EXPECT_EQ(countWhere("lab_hosxp_pexa", "lab_items_name = ?", {"Urine | strip"}), 1);
}

// With visits already on the service date, the import must use one of them and not make a third.
// Both sit on the same day and differ in time, doctor and spclty, so each stored value tells which
// visit it came from.
TEST_F(LabVardola, ImportGoesIntoTheNewestVisitOnTheServiceDate) {
    mapForImport();
    // The older visit has doctor 0042, the same as the staff chosen on the screen, and the newer
    // one has 0099. Finding 0099 in the heads thus rules out both the older visit and the screen's
    // choice.
    seed("INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime) VALUES "
         "('{V1}', '670306090000', '000000101', '2024-03-06', '09:00:00'),"
         "('{V2}', '670306100000', '000000101', '2024-03-06', '10:00:00');"
         "INSERT INTO ovst (hos_guid, vn, hn, vstdate, vsttime, doctor, spclty) VALUES "
         "('{O1}', '670306090000', '000000101', '2024-03-06', '09:00:00', '0042', '01'),"
         "('{O2}', '670306100000', '000000101', '2024-03-06', '10:00:00', '0099', '02');");
    TLab_vardolaFrm f;
    open(f);
    setUpImport(f);
    pressImport(f, false);
    EXPECT_EQ(count("ovst"), 2) << "no visit is made";
    EXPECT_EQ(count("vn_insert"), 0);
    const auto heads = sql::select(conn::healthCentre, "SELECT vn, doctor_code, spclty FROM lab_head");
    ASSERT_EQ(heads.size(), 2);
    for (const Row& h : heads) {
        EXPECT_EQ(h.text("vn"), "670306100000");
        EXPECT_EQ(h.text("doctor_code"), "0099") << "the visit's own doctor";
        EXPECT_EQ(h.text("spclty"), "02");
    }
    // The service rows carry the visit number themselves, so they are checked apart from the
    // heads.
    EXPECT_EQ(countWhere("lab_order_service", "vn = ?", {"670306100000"}), 2);
}

// Shows that visit, staging rows, order numbers and lab rows are stored together or not at all.
// The refusal hits lab_order_service, so the import has already done most of its work when it
// fails.
TEST_F(LabVardola, AFailureHalfWayLeavesNoVisitNoStagingRowsAndNoLabRows) {
    mapForImport();
    TLab_vardolaFrm f;
    open(f);
    // What the last import left in the staging table, and a refusal of the last insert.
    seed("INSERT INTO lab_hosxp_pexa (cid, vstdate, lab_items_code, lab_items_name, lab_order_result, "
         "lab_order_number) VALUES ('3100000000099', '2024-01-01', '1284', 'Total cholesterol', '199', 7);"
         "INSERT INTO serial (name, serial_no) VALUES ('lab_order_number', 7);"
         "CREATE TRIGGER refuse_service BEFORE INSERT ON lab_order_service FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused for the test';");
    setUpImport(f);
    const QString error = pressImport(f, true);
    EXPECT_TRUE(error.contains("refused for the test")) << error.toStdString();

    for (const char* table : {"ovst", "vn_insert", "dt_list", "ovst_seq", "ovstdiag", "vn_stat"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_EQ(count("opdscreen"), 2) << "the two screening rows of the fixture only";
    for (const char* table : {"lab_head", "lab_order", "lab_order_service"})
        EXPECT_EQ(count(table), 0) << table;
    // One row, and it is the old one: had the import's rows stayed there would be more, and had
    // the old row been cleared for good there would be none.
    EXPECT_EQ(count("lab_hosxp_pexa"), 1);
    EXPECT_EQ(countWhere("lab_hosxp_pexa", "cid = '3100000000099' AND lab_order_number = 7", {}), 1);
    // Drawing order numbers moves the serial on. Finding 7 again means that the draw was undone
    // with the rest and the numbers are free for the next attempt.
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT serial_no FROM serial WHERE name = 'lab_order_number'").toInt(),
              7);

    // Once the refusal is gone the same import goes through.
    seed("DROP TRIGGER refuse_service;");
    // Pressed again on the same form without choosing anew, so a failed import must leave the
    // person, the date, the staff and the staging file usable.
    pressImport(f, false);
    EXPECT_EQ(count("ovst"), 1);
    EXPECT_EQ(count("lab_order_service"), 2);
}

// Printing needs a chosen person but no mapping and no import. The captured report is checked in
// three stages: its rows, the text of a rendered PDF, and the laid-out page.
TEST_F(LabVardola, PrintShowsTheChosenPersonsResults) {
    TLab_vardolaFrm f;
    open(f);
    QString message;
    closeNextMessage(&message);
    control<QPushButton>(f, "printButton")->click();
    EXPECT_EQ(message, "กรุณาเลือกผู้ป่วย!");
    EXPECT_TRUE(printed.empty());

    searchAndChoose(f, kCid);
    control<QPushButton>(f, "printButton")->click();
    // Asserted before back() is used, since back() on an empty vector is undefined.
    ASSERT_EQ(printed.size(), 1u);
    const reports::Report& r = printed.back();
    ASSERT_EQ(r.rows.size(), 6) << "the items of the chosen date only";
    EXPECT_EQ(r.rows[0].value("patient_name").toString(), "นางสมศรี ใจดี");

    QTemporaryDir dir;
    const QString pdf = dir.filePath("lab.pdf");
    QString error;
    ASSERT_TRUE(reports::renderReportToPdf(r, pdf, &error)) << error.toStdString();
    // Skipping returns from the test, so the layout check at the end is passed over too when
    // pdftotext is not installed. The row checks and the rendering have been done by then.
    if (!havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    for (const QString& s :
         {QStringLiteral("ผล LAB โรงพยาบาลVardola"), QStringLiteral("นางสมศรี ใจดี"), kCid,
          QStringLiteral("Total cholesterol"), QStringLiteral("HDL-C"), QStringLiteral("Urine | strip")})
        EXPECT_TRUE(findText(*text, s).has_value()) << s.toStdString();
    // 230 is the cholesterol value of 2024-01-15 and occurs in no other seeded result, which makes
    // it a marker for the older date.
    EXPECT_FALSE(findText(*text, "230").has_value()) << "another date's result";
    const reports::PlacedPage page = reports::layoutReport(r).front();
    // One frame for each of the six rows, all of them on the first page.
    EXPECT_EQ(page.findAll("rowFrame").size(), 6u);
}

// Clicks the close image twice: No keeps the screen open and Yes hides it. The answer is prepared
// before each click because the question is modal.
TEST_F(LabVardola, CloseImageAsksFirst) {
    TLab_vardolaFrm f;
    open(f);
    QString question;
    answerNextQuestion(QMessageBox::No, &question);
    clickNamed(&f, "Image1");
    EXPECT_EQ(question, "ทุกครั้งที่คีย์เสร็จ ให้กด Resync VN ที่หน้า Onestop service ทุกครั้ง");
    EXPECT_TRUE(f.isVisible());
    answerNextQuestion(QMessageBox::Yes);
    clickNamed(&f, "Image1");
    EXPECT_FALSE(f.isVisible());
}

// Two copies of the program on one workstation share the staging file: one that holds it (a price match
// running there) is waited for, and its rows are never imported into this person's visit.
TEST_F(LabVardola, ChoosingWaitsWhileAnotherCopyHoldsTheStagingFile) {
    TLab_vardolaFrm f;
    open(f);
    // What the other copy writes when it lets go: a different header and a price row. It could not
    // be mistaken for lab results if it survived.
    const QByteArray theirs =
        "drugaccount|unit_cost|unit_price|did|last_update\r\nED|0.35|1.5|1|2024-03-06 10:00:00\r\n";
    // Gives the file a known starting content, a header "line" and no rows, so that a write made
    // too early by this copy can be seen.
    delimited::Layout layout;
    layout.fields = {{QStringLiteral("line")}};
    ASSERT_TRUE(staging::writeFile(TLab_vardolaFrm::stagingFilePath(), layout, {}));
    test::StagingLockHolder other(TLab_vardolaFrm::stagingFilePath(), kLockHolder);
    // Set before start(). The holder keeps the lock until release() and then puts its own rows in
    // the file.
    other.writeOnRelease(theirs);
    ASSERT_TRUE(other.start());
    // Told to let go a little later, while this copy waits for the file.
    std::thread letGo([&] {
        QThread::msleep(300);
        other.release();
    });
    searchAndChoose(f, kCid);
    // Joined before finish(), so release() is done when the holder is waited for. A std::thread
    // destroyed while joinable would also end the whole program.
    letGo.join();
    // Still the starting content, as the holder found it: this copy had written nothing while the
    // lock was taken.
    EXPECT_EQ(other.finish(), "line\r\n") << "this copy wrote while the other one held the file";
    const QByteArray mine = stagingFile();
    // Starting with this copy's header shows that its write came after the other's price rows and
    // replaced them.
    EXPECT_TRUE(mine.startsWith("cid|vstdate|lab_items_code|lab_items_name|lab_order_result\r\n"))
        << "written once the other copy was done: " << mine.toStdString();
    EXPECT_TRUE(mine.contains("|1313|HbA1C|6.1\r\n"));
}

// The file is changed between the choice and the import, once by another process under the lock
// and once directly. Both have to be noticed from the file itself, because the form's choices
// still look complete.
TEST_F(LabVardola, AStagingFileChangedSinceTheChoiceIsNotImported) {
    mapForImport();
    TLab_vardolaFrm f;
    open(f);
    const QString path = TLab_vardolaFrm::stagingFilePath();
    // The same person and items with other results: what a mix-up of two copies' files would import.
    const QByteArray swapped = "cid|vstdate|lab_items_code|lab_items_name|lab_order_result\r\n"
                               "3100000000011|2024-03-05|1284|Total cholesterol|999\r\n"
                               "3100000000011|2024-03-05|1313|HbA1C|9.9\r\n";
    struct Case {
        const char* name;
        std::function<void()> swap;
    };
    const Case cases[] = {
        {"another copy wrote its own rows under the lock",
         [&] {
             // finish() is called before the case ends, so the other process is done with the file
             // when the import is pressed.
             test::StagingLockHolder other(path, kLockHolder);
             other.writeOnRelease(swapped);
             ASSERT_TRUE(other.start());
             other.release();
             other.finish();
         }},
        {"the file was overwritten in place",
         [&] {
             // ReadWrite keeps the content instead of truncating it. "6.1" becomes "9.9" with the
             // same number of bytes, so comparing file sizes would not reveal the change. The seek
             // is needed because readAll() leaves the position at the end, where write() would
             // append; the file is closed when the lambda returns.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             QByteArray same = file.readAll();
             same.replace("|6.1\r\n", "|9.9\r\n");
             file.seek(0);
             file.write(same);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Choosing again rewrites the file, so each case starts from this person's own rows and
        // not from the previous case's change.
        setUpImport(f);
        c.swap();
        const QString told = pressImport(f, true);
        EXPECT_TRUE(told.contains(QStringLiteral("ถูกเปลี่ยนไปแล้ว จึงไม่ได้นำเข้า"))) << told.toStdString();
        for (const char* table : {"ovst", "vn_insert", "lab_head", "lab_order", "lab_order_service", "lab_hosxp_pexa"})
            EXPECT_EQ(count(table), 0) << table;
    }

    // Chosen again, the person's own rows are written again and imported.
    setUpImport(f);
    // A refusal is not lasting: a new choice makes the file match again. The stored 6.1, and not
    // 9.9, shows which content was imported.
    EXPECT_EQ(pressImport(f, false), "");
    EXPECT_EQ(count("ovst"), 1);
    EXPECT_EQ(
        sql::scalar(conn::healthCentre, "SELECT lab_order_result FROM lab_order WHERE lab_items_code = 102").toString(),
        "6.1");
}

// Run by the tests above as another copy of the program.
TEST(StagingLockHolder, DISABLED_HoldsTheLockUntilTold) {
    // Blocks until the starting test tells it to let go. The DISABLED_ prefix keeps it out of a
    // normal run, where nobody would release it.
    test::holdStagingLockUntilTold();
}

namespace {
// The import itself, as the screen runs it once the person, the date and the staff are chosen.
class LabImport : public LabVardola {
protected:
    // No screen is opened in these tests, so the mapping and the staging table, which exist by the
    // time the screen tests import, are made here. The base SetUp comes first because it seeds the
    // databases.
    void SetUp() override {
        LabVardola::SetUp();
        mapForImport();
        ensureHelperTable(helper_table::labHosxpPexa);
    }
    // Stages two mapped results of the person (cholesterol 212, HbA1c 6.1) for the service date.
    static lab_import::Request stageNow(const QDateTime& moment) {
        const QList<QVariantList> lines = {{kCid, QDate(2024, 3, 5), "1284", "Total cholesterol", "212"},
                                           {kCid, QDate(2024, 3, 5), "1313", "HbA1C", "6.1"}};
        lab_import::Request r;
        r.cid = kCid;
        r.serviceDate = kServiceDate.toString(Qt::ISODate);
        r.doctor = "0042";
        r.moment = moment;
        r.stagingFile = TLab_vardolaFrm::stagingFilePath();
        QString error;
        const auto staged = lab_import::stage(r.stagingFile, lines, &error);
        EXPECT_TRUE(staged.has_value()) << error.toStdString();
        if (staged) r.staged = *staged;
        return r;
    }
    // Stages them and asks for their import.
    lab_import::Imported importNow(const QDateTime& moment, bool intoTheVisitFound) {
        const lab_import::Request r = stageNow(moment);
        const auto screening = lab_import::latestScreening(kCid);
        EXPECT_TRUE(screening.has_value());
        const auto visit = intoTheVisitFound ? lab_import::findVisit("000000101", r.serviceDate) : std::nullopt;
        return lab_import::importResults(r, *screening, visit);
    }
    // The staging file with the person's HbA1c result changed in place.
    static void changeTheStagedResult() {
        QFile file(TLab_vardolaFrm::stagingFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray content = file.readAll();
        ASSERT_TRUE(content.contains("|6.1\r\n"));
        content.replace("|6.1\r\n", "|9.9\r\n");
        file.seek(0);
        file.write(content);
    }
    // Sorted by item code, so cholesterol (101) comes before HbA1c (102) whatever order the rows
    // were inserted in.
    QStringList importedResults() {
        QStringList results;
        for (const Row& r :
             sql::select(conn::healthCentre, "SELECT lab_order_result FROM lab_order ORDER BY lab_items_code"))
            results << r.text("lab_order_result");
        return results;
    }
};

// The health-centre connection runs through a relay that can cut the line at a COMMIT.
class LabImportLostLine : public RelayedLine<LabImport> {};
} // namespace

// The import must keep to the visit number it made itself. Were it to look for the day's newest
// visit after making its own, it would pick the one at 23:59:59.
TEST_F(LabImport, TheOrdersGoIntoTheLabVisitMadeThoughALaterVisitOfThatDayAppeared) {
    // Stored by another workstation after the screen found no visit on the service date.
    seed("INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime) VALUES "
         "('{V9}', '670306235959', '000000101', '2024-03-06', '23:59:59');"
         "INSERT INTO ovst (hos_guid, vn, hn, vstdate, vsttime, doctor, spclty) VALUES "
         "('{O9}', '670306235959', '000000101', '2024-03-06', '23:59:59', '0099', '02');");
    const lab_import::Imported out = importNow(QDateTime(kServiceDate, QTime(9, 0)), false);
    ASSERT_TRUE(out.done) << out.problem.toStdString();
    EXPECT_TRUE(out.madeVisit);
    // The number is the Thai two-digit year followed by month, day and time: 2024 + 543 = 2567
    // gives 67, then 0306 and 090000. Both the number handed out and the visit used for the orders
    // must be this one.
    EXPECT_EQ(out.number.vn_thai_.toStdString(), "670306090000");
    EXPECT_EQ(out.vn.toStdString(), "670306090000");
    EXPECT_EQ(countWhere("lab_head", "vn = ?", {"670306090000"}), 2);
    EXPECT_EQ(countWhere("lab_order_service", "vn = ?", {"670306090000"}), 2);
    EXPECT_EQ(countWhere("lab_head", "vn = ?", {"670306235959"}), 0) << "another visit got the orders";
    EXPECT_EQ(out.orderNumbers.size(), 2);
}

// Calls importResults() directly with a request that no longer agrees with the file. One case
// alters the file, the other alters the request.
TEST_F(LabImport, AStagingFileOtherThanTheOneStagedIsRefusedAndNothingIsWritten) {
    const struct {
        const char* name;
        // The change works on a request made afresh for its case. The second one raises the staged
        // row count from 2 to 3 while the file still holds 2.
        std::function<void(lab_import::Request&)> change;
    } cases[] = {
        {"a result changed in the file", [](lab_import::Request&) { changeTheStagedResult(); }},
        {"more rows staged than the file holds", [](lab_import::Request& r) { ++r.staged.rows; }},
    };
    const auto screening = lab_import::latestScreening(kCid);
    ASSERT_TRUE(screening.has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lab_import::Request r = stageNow(QDateTime(kServiceDate, QTime(9, 0)));
        c.change(r);
        // No visit is passed, so an accepted import would make one. The empty ovst and vn_insert
        // below therefore show that the refusal came before that was stored.
        const lab_import::Imported out = lab_import::importResults(r, *screening, std::nullopt);
        EXPECT_FALSE(out.done);
        EXPECT_TRUE(out.problem.contains(QStringLiteral("ถูกเปลี่ยนไปแล้ว จึงไม่ได้นำเข้า"))) << out.problem.toStdString();
        for (const char* table : {"ovst", "vn_insert", "lab_head", "lab_order", "lab_order_service", "lab_hosxp_pexa"})
            EXPECT_EQ(count(table), 0) << table;
    }
}

// The counterpart of the refusal above: here the file changes only after the import has begun.
// Such a change must neither stop the import nor reach the stored orders.
TEST_F(LabImport, TheResultsImportedAreThoseCheckedNotAFileChangedDuringTheImport) {
    const lab_import::Request r = stageNow(QDateTime(kServiceDate, QTime(9, 0)));
    const auto screening = lab_import::latestScreening(kCid);
    ASSERT_TRUE(screening.has_value());
    lab_import::Imported out;
    // The first callback runs the import on the connection name it is given, which is why that
    // argument is passed on to importResults(). The second changes the file while that import is
    // held.
    const QString error = runHeldAtCommitCheck(
        server, hcDb,
        [&](const QString& connection) {
            out = lab_import::importResults(r, *screening, std::nullopt, {}, connection);
        },
        [] { changeTheStagedResult(); });
    EXPECT_EQ(error, "");
    ASSERT_TRUE(out.done) << out.problem.toStdString();
    // 6.1 is the value that was checked. Finding 9.9 here would mean that the file was read a
    // second time after the check.
    EXPECT_EQ(importedResults(), (QStringList{"212", "6.1"}));
}

// After a COMMIT whose answer is lost, the client cannot tell from the broken line alone whether
// the data was stored. The rule tested is that what the import reports agrees with what the
// database holds, for existing and for new visits.
TEST_F(LabImportLostLine, AnImportWhoseCommitWasCutIsToldByWhetherItWasStored) {
    seed("INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime) VALUES "
         "('{V1}', '670306080000', '000000101', '2024-03-06', '08:00:00');"
         "INSERT INTO ovst (hos_guid, vn, hn, vstdate, vsttime, doctor, spclty) VALUES "
         "('{O1}', '670306080000', '000000101', '2024-03-06', '08:00:00', '0042', '01');");
    using Cut = TcpProxy::Cut;
    // Two cut points times two kinds of visit. AfterServer lets the COMMIT take effect and loses
    // the answer; BeforeServer keeps it from arriving.
    const struct {
        const char* what;
        Cut cut;
        bool intoTheVisitFound;
    } cases[] = {
        {"into a visit, commit done and answer lost", Cut::AfterServer, true},
        {"into a visit, commit never sent", Cut::BeforeServer, true},
        {"a lab visit made, commit done and answer lost", Cut::AfterServer, false},
        {"a lab visit made, commit never sent", Cut::BeforeServer, false},
    };
    // Each case imports at its own minute, 10:01 to 10:04, so the visits made get different
    // numbers: the third case would use 670306100300 and the fourth 670306100400.
    int minute = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows stored by earlier cases stay in the table, so each case is judged by the increase
        // and not by the total.
        const int before = count("lab_head");
        proxy->cutAtNextQuery("COMMIT", c.cut);
        // Stays false both when the import returns without `done` and when it throws, since either
        // way the user is told that nothing was imported.
        bool told = false;
        try {
            told = importNow(QDateTime(kServiceDate, QTime(10, ++minute)), c.intoTheVisitFound).done;
        } catch (const DbError& e) {
            EXPECT_FALSE(e.message().trimmed().isEmpty());
        }
        // One import stores two heads, Cholesterol and HbA1c. Told imported requires +2 and told
        // not imported requires 0, so a stored import reported as failed is caught as 2 against 0,
        // and a lost one reported as done as 0 against 2.
        EXPECT_EQ(count("lab_head") - before, told ? 2 : 0) << (told ? "told imported" : "told not imported");
    }
}
