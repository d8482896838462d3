// The service history at the hospital, on a direct hospital connection.
#include "hospital/service_vardola_hos.h"
#include "hospital_fixture.h"
#include "support/gui.h"
#include "ui/rows_model.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// Set-up runs the base fixture first and then loads the hospital rows, so a test starts from the
// same patients and visits. The helpers reach the form's widgets by object name, so a widget
// renamed in the form fails here at run time and not when compiling.
class ServiceHistory : public DbTest {
protected:
    bool wantsHospital() const override { return true; }
    void SetUp() override {
        DbTest::SetUp();
        runSqlText(hospitalDb, hospitalRowsSql());
    }

    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a pointer.
    template <typename T> static T* named(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Works the form as a user would. click() runs the connected slots before it returns, so
    // callers can check the models right after it.
    static void search(TService_VardolaHosFrm& f, const QString& cid, const QString& count = QStringLiteral("10")) {
        named<QLineEdit>(f, "CidEdit")->setText(cid);
        named<QLineEdit>(f, "RecordCountEdit")->setText(count);
        named<QPushButton>(f, "SearchButton")->click();
    }
    // Reads the text the grid shows, while row(n).value(name) in the tests reads the field behind
    // it.
    static QString cell(RowsModel* m, int row, int column) { return m->index(row, column).data().toString(); }
    static QStringList labels(TService_VardolaHosFrm& f) {
        return {named<QLabel>(f, "NameLabel")->text(), named<QLabel>(f, "HouseLabel")->text(),
                named<QLabel>(f, "AddressLabel")->text()};
    }
};

TEST_F(ServiceHistory, ListsTheNewestVisitsWithTheirDrugFlagAndOneDiagnosis) {
    TService_VardolaHosFrm f;
    f.show();
    // isVisible() is true only when the parents are shown too, so without f.show() the later check
    // for a visible box could not pass.
    EXPECT_FALSE(named<QGroupBox>(f, "PatientBox")->isVisible());
    EXPECT_EQ(named<QLineEdit>(f, "RecordCountEdit")->text(), "10");

    search(f, personCid);
    RowsModel* visits = f.visits();
    ASSERT_EQ(visits->rowCount(), 10);
    EXPECT_EQ(visits->headerData(1, Qt::Horizontal).toString(), "วันที่มารับบริการ");
    // Newest first, so the limit cuts off the oldest visits: ten rows run from 12 January back to
    // 3 January.
    EXPECT_EQ(visits->row(0).value("vstdate").toDate(), QDate(2024, 1, 12));
    EXPECT_EQ(visits->row(9).value("vstdate").toDate(), QDate(2024, 1, 3));
    EXPECT_EQ(cell(visits, 0, 0), "1");
    // The non-drug item does not count as a drug; the principal diagnosis wins over the one written first.
    EXPECT_EQ(cell(visits, 0, 2), "Drugs use");
    EXPECT_EQ(cell(visits, 0, 3), "E119 :: Type 2 diabetes mellitus");
    EXPECT_EQ(cell(visits, 1, 2), "Non drugs use");
    // A visit without a diagnosis stays in the list, with a null field.
    EXPECT_TRUE(visits->row(1).isNull("diag_"));
    EXPECT_EQ(cell(visits, 2, 3), "J00 :: Acute nasopharyngitis");
    EXPECT_TRUE(named<QGroupBox>(f, "PatientBox")->isVisible());
    EXPECT_EQ(labels(f), QStringList({personName, "12 ม. 3", "ต.ในเมือง อ.เมือง จ.ทดสอบ"}));

    // Spaces around the count are accepted. The model pointer taken before is still used, so a
    // search has to refill the same model.
    search(f, personCid, " 12 ");
    EXPECT_EQ(visits->rowCount(), 12);

    // Nobody, a person without visits, and a text the hospital's database cannot hold.
    for (const QString& cid : {QStringLiteral("1100000000029"), QStringLiteral("9999999999999"), QStringLiteral("😀")}) {
        SCOPED_TRACE(cid.toStdString());
        // Only the first of these follows a filled list, so it is the one that shows old rows and
        // labels being cleared.
        search(f, cid);
        EXPECT_EQ(visits->rowCount(), 0);
        EXPECT_EQ(labels(f), QStringList({"", "", ""}));
    }
}

TEST_F(ServiceHistory, AChosenVisitShowsItsDrugsAndOnlyTheLabsWithAResult) {
    TService_VardolaHosFrm f;
    f.show();
    search(f, personCid);
    auto* grid = named<QTableView>(f, "VisitGrid");

    grid->selectRow(0);
    ASSERT_EQ(f.drugs()->rowCount(), 2);
    QStringList drugs;
    for (int r = 0; r < 2; ++r)
        drugs << QStringList{cell(f.drugs(), r, 1), cell(f.drugs(), r, 2), cell(f.drugs(), r, 3), cell(f.drugs(), r, 4)}
                     .join('|');
    // Sorted so that the test does not depend on the order of the drugs within a visit.
    drugs.sort();
    // A usage without a row in drugusage still lists the drug, with an empty code.
    EXPECT_EQ(drugs, QStringList({"Paracetamol|500 mg|1x3pc|20", "ฟ้าทะลายโจร|500 mg||30"}));
    ASSERT_EQ(f.labs()->rowCount(), 1);
    EXPECT_EQ(cell(f.labs(), 0, 1), "น้ำตาลในเลือด");
    EXPECT_EQ(cell(f.labs(), 0, 2), "ปกติ 95");
    EXPECT_EQ(cell(f.labs(), 0, 3), "70-110");

    // The visit without drugs must empty both tabs, not keep the rows of the visit chosen before.
    grid->selectRow(1);
    EXPECT_EQ(f.drugs()->rowCount(), 0);
    EXPECT_EQ(f.labs()->rowCount(), 0);

    // The tab needs a row here, or the check after the next search would pass with nothing
    // cleared.
    grid->selectRow(2);
    EXPECT_EQ(f.drugs()->rowCount(), 1);

    // A new search drops the tabs of the visit chosen before.
    search(f, personCid);
    EXPECT_EQ(f.drugs()->rowCount(), 0);
}

TEST_F(ServiceHistory, ACountThatIsNotAWholeNumberIsRefusedWithAMessage) {
    TService_VardolaHosFrm f;
    f.show();
    search(f, personCid);
    ASSERT_EQ(f.visits()->rowCount(), 10);
    for (const QString& count : {QStringLiteral("abc"), QStringLiteral("1.5"), QStringLiteral("-1"), QString()}) {
        SCOPED_TRACE(count.toStdString());
        QString text;
        // Called before the search, because a modal message would hold click() until it is closed.
        closeNextMessage(&text);
        search(f, personCid, count);
        EXPECT_EQ(text, "จำนวน RECORD ต้องเป็นตัวเลขจำนวนเต็ม เช่น 10");
        // The person is a valid one, so a count wrongly taken, such as 1.5 cut to 1, would show as
        // a changed number of rows.
        EXPECT_EQ(f.visits()->rowCount(), 10) << "the list was changed";
    }
}

} // namespace
