/*
 * Works the drug-set editor against a test database, through its controls' object names. The
 * fixture creates the tables and seeds small catalogues of drugs, charges and usages; a test adds
 * rows of its own if needed, calls open(), and then chooses, types and clicks. Results are read
 * from both sides, the grid and the stored rows. Seeding comes before open(), so that the form
 * finds the rows when it loads.
 */
#include "data/helper_tables.h"
#include "data/sql.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "visit/add_drug_in_add_visit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace pexa;

namespace {

const QString refusal = QStringLiteral("กรุณาเลือกยา เลือกวิธีใช้ยา และจำนวนยาที่ใช้");

class DrugSetEditor : public test::DbTest {
protected:
    void SetUp() override {
        test::DbTest::SetUp();
        // The add-visit screen creates the six drug-set tables before it opens the editor.
        ensureHelperTable(helper_table::drugCommonCold, QStringLiteral("hos"));
        // The rows cover the edges: a lower-case 'y' still counts as in use, 'N' keeps a drug off
        // the list, and a NULL unit cost has to be stored as 0. Charges have a `price` column
        // where drugs have `unitprice`.
        seed("INSERT INTO drugitems (icode, name, strength, unitcost, unitprice, income, istatus) VALUES "
             "('1000001', 'Testamol', '500 mg', 4.75, 12.5, '03', 'Y'), "
             "('1000002', 'Tenth syrup', '60 ml', NULL, 0.1, '03', 'y'), "
             "('1000003', 'Retired tab', '10 mg', 1, 2, '03', 'N');"
             "INSERT INTO nondrugitems (icode, name, price, unitcost, income, istatus) VALUES "
             "('3000001', 'Wound dressing', 30, 12, '12', 'Y');"
             "INSERT INTO drugusage (drugusage, code) VALUES ('0001', '1*3 pc'), ('0002', '1 prn');");
    }

    template <class T> T* control(const char* name) {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Selects an entry by its exact text, as the user sees it. findText gives -1 for a text not
    // offered, which is reported with the name of the box. Setting the index signals the change to
    // the form as a user's choice would.
    void choose(const char* box, const QString& text) {
        auto* combo = control<QComboBox>(box);
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << text.toStdString() << " is not offered in " << box;
        combo->setCurrentIndex(i);
    }
    // Each call builds a new form and destroys the one before it, if there was one.
    void open() {
        form = std::make_unique<TAdd_drug_inAdd_visitFrm>();
        form->show();
    }
    QStringList gridColumn(int col) {
        QStringList out;
        const QAbstractItemModel* m = control<QTableView>("cxGrid1")->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, col).data().toString();
        return out;
    }
    // visualRect is in the viewport's coordinates, so the click goes to the viewport and not to
    // the view, whose header would offset it. Row numbers count from 0.
    void clickGridRow(int row) {
        auto* view = control<QTableView>("cxGrid1");
        const QModelIndex index = view->model()->index(row, 1);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    std::unique_ptr<TAdd_drug_inAdd_visitFrm> form;
};

} // namespace

TEST_F(DrugSetEditor, AddingStoresTheItemsPricesWithThePlainDecimalSum) {
    open();
    // The form starts on the common-cold set, so the additions below go to that table without a
    // set being chosen.
    EXPECT_EQ(control<QComboBox>("cxComboBox1")->currentText(), helper_table::drugCommonCold);
    EXPECT_EQ(control<QComboBox>("cxLookupComboBox1")->findText("Retired tab 10 mg"), -1) << "only items in use";

    // The sum is quantity times unit price, written without trailing zeros or binary noise: 2 x
    // 12.5 gives 25, not 25.0, and 3 x 0.1, which is 0.30000000000000004 in doubles, must give
    // 0.3. The cost stays that of one unit, so two Testamol still store 4.75.
    struct Case {
        QString item;
        int qty;
        QString sumText;
        QString icode;
        double unitprice, cost;
        QString income;
    } cases[] = {
        {"Testamol 500 mg", 2, "25", "1000001", 12.5, 4.75, "03"}, // cost is the unit cost, not multiplied
        {"Tenth syrup 60 ml", 3, "0.3", "1000002", 0.1, 0, "03"},  // no unit cost: 0
        {"Wound dressing", 3, "90", "3000001", 30, 12, "12"},      // a charge item, priced by its price
    };
    // Raised within the check on each pass, so every click must add exactly one row: the table
    // holds 1, then 2, then 3.
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        choose("cxLookupComboBox1", c.item);
        choose("cxLookupComboBox2", "1*3 pc");
        control<QSpinBox>("cxSpinEdit1")->setValue(c.qty);
        // The sum must already be on the form before the button is pressed; the same text is later
        // expected in the stored row.
        EXPECT_EQ(control<QLineEdit>("cxTextEdit3")->text(), c.sumText);
        test::clickNamed(form.get(), QStringLiteral("cxButton6"));

        ASSERT_EQ(count(helper_table::drugCommonCold), ++added);
        const auto row = sql::first(conn::healthCentre,
                                    QStringLiteral("SELECT * FROM drug_commoncold_tovo ORDER BY drug_id DESC LIMIT 1"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text("icode"), c.icode);
        EXPECT_EQ(row->value("qty").toInt(), c.qty);
        // The choice was made by the usage's short code, but its key in drugusage is what gets
        // stored.
        EXPECT_EQ(row->text("drugusage"), "0001");
        EXPECT_DOUBLE_EQ(row->value("unitprice").toDouble(), c.unitprice);
        EXPECT_EQ(row->text("income"), c.income);
        EXPECT_EQ(row->text("sum_price"), c.sumText);
        EXPECT_DOUBLE_EQ(row->value("cost").toDouble(), c.cost);
        // A GUID with its braces, in upper-case hexadecimal: 38 characters in all.
        EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
                        .match(row->text("hos_guid"))
                        .hasMatch())
            << row->text("hos_guid").toStdString();

        // Ready for the next drug.
        EXPECT_EQ(control<QComboBox>("cxLookupComboBox1")->currentText(), "");
        EXPECT_EQ(control<QComboBox>("cxLookupComboBox2")->currentText(), "");
        EXPECT_EQ(control<QSpinBox>("cxSpinEdit1")->value(), 0);
    }
    EXPECT_EQ(gridColumn(1), (QStringList{"Testamol 500 mg", "Tenth syrup 60 ml", "Wound dressing"}));
}

TEST_F(DrugSetEditor, GridNumbersTheSetsDrugsAndChargesByNameAndSkipsItemsGoneFromTheCatalogues) {
    // The second row's code, 9999999, is in neither catalogue. The first is a charge and the third
    // a drug, so the grid has to look up names in both tables.
    seed("INSERT INTO drug_dyspepsia_tovo (icode, qty, drugusage, unitprice, income, sum_price, cost, hos_guid) VALUES "
         "('3000001', 1, '0002', 30, '12', 30, 12, 'g1'), ('9999999', 5, '0001', 1, '03', 5, 1, 'g2'), "
         "('1000001', 10, '0001', 12.5, '03', 125, 4.75, 'g3');");
    open();
    choose("cxComboBox1", helper_table::drugDyspepsia);
    // The skipped item leaves no gap: the third stored row is numbered 2, not 3.
    EXPECT_EQ(gridColumn(0), (QStringList{"1", "2"}));
    // The order is that of storing, not of name or item code; by either of those Testamol would
    // come first.
    EXPECT_EQ(gridColumn(1), (QStringList{"Wound dressing", "Testamol 500 mg"}));
    EXPECT_EQ(gridColumn(2), (QStringList{"1 prn", "1*3 pc"}));
    EXPECT_EQ(gridColumn(3), (QStringList{"1", "10"}));
}

TEST_F(DrugSetEditor, MissingItemUsageOrQuantityIsRefusedAndWritesNothing) {
    // Each case leaves out exactly one of the three inputs, so a check that overlooked one of them
    // would let its case through.
    struct Case {
        const char* missing;
        QString item, usage;
        int qty;
    } cases[] = {
        {"item", "", "1*3 pc", 2},
        {"usage", "Testamol 500 mg", "", 2},
        {"quantity", "Testamol 500 mg", "1*3 pc", 0},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        // The form stays open between cases, so the choices of the case before are cleared; index
        // -1 means nothing is chosen.
        control<QComboBox>("cxLookupComboBox1")->setCurrentIndex(-1);
        control<QComboBox>("cxLookupComboBox2")->setCurrentIndex(-1);
        if (!c.item.isEmpty()) choose("cxLookupComboBox1", c.item);
        if (!c.usage.isEmpty()) choose("cxLookupComboBox2", c.usage);
        control<QSpinBox>("cxSpinEdit1")->setValue(c.qty);
        QString shown;
        // Must be queued before the click: the refusal is a modal message, and this is what closes
        // it and hands back its text.
        test::closeNextMessage(&shown);
        test::clickNamed(form.get(), QStringLiteral("cxButton6"));
        EXPECT_TRUE(test::waitUntil([&] { return !shown.isEmpty(); }));
        EXPECT_EQ(shown, refusal);
        EXPECT_EQ(count(helper_table::drugCommonCold), 0);
    }
}

TEST_F(DrugSetEditor, DeleteNeverTakesAnIdClickedInAnotherSet) {
    // Each set numbers its rows from 1, so both sets hold a drug_id 1.
    for (const QString& t : {helper_table::drugCommonCold, helper_table::drugMuscleStrain})
        seed(QStringLiteral("INSERT INTO %1 (icode, qty, drugusage, unitprice, income, sum_price, cost, hos_guid) "
                            "VALUES ('1000001', 1, '0001', 12.5, '03', 12.5, 4.75, 'g');")
                 .arg(t));
    open();
    // The click picks drug_id 1 here. Changing the set must drop that choice, because in the other
    // table the same id belongs to a different row.
    clickGridRow(0); // drug_id 1 of the common-cold set
    choose("cxComboBox1", helper_table::drugMuscleStrain);
    // No row has been clicked in the set now shown, so the delete button must do nothing: both
    // tables keep their row.
    test::clickNamed(form.get(), QStringLiteral("cxButton3"));
    EXPECT_EQ(count(helper_table::drugCommonCold), 1);
    EXPECT_EQ(count(helper_table::drugMuscleStrain), 1);
    EXPECT_EQ(gridColumn(1).size(), 1);

    // A row clicked in the set shown is deleted, and only that one.
    clickGridRow(0);
    // This time the id comes from the set shown, so its only row goes and the common-cold row with
    // the same id stays.
    test::clickNamed(form.get(), QStringLiteral("cxButton3"));
    EXPECT_EQ(count(helper_table::drugMuscleStrain), 0);
    EXPECT_EQ(count(helper_table::drugCommonCold), 1);
    EXPECT_TRUE(gridColumn(1).isEmpty());
}
