/*
 * Checks against real databases that matching an item to a standard price stores the new values
 * together with a history row, and that an undo restores the old values only while the item still
 * holds what that change left. The tests call the matching functions and history::undo, then
 * compare the item's columns, read as text, with the old_ and new_ sides of price_change_pexa. The
 * fixture seeds both databases and makes the helper tables first, because the state readers query
 * those tables before a match has run. Later tests take the same path through the two screens,
 * through two competing connections and through a relay that cuts the line at a COMMIT.
 */
#include "data/helper_tables.h"
#include "data/module.h"
#include "data/settings.h"
#include "data/sql.h"
#include "hospital/mapping_drugs_1.h"
#include "hospital/price_history.h"
#include "hospital/price_history_sql.h"
#include "hospital/price_matching.h"
#include "support/gui.h"
#include "support/tcp_proxy.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/rows_model.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSysInfo>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace pexa;
using namespace pexa::test;
using price_matching::Kind;
namespace history = pexa::price_history;

namespace {

const QString kDone = QStringLiteral("ย้อนกลับราคาเรียบร้อยแล้ว");
const QString kUser = QStringLiteral("nurse1");

// The column names behind the old_ and new_ prefixes. The order is that of drugState(), so a side
// of a history row can be compared directly with the item's state, although drugitems calls its
// price unitprice.
const QStringList kPairs = {"drugaccount", "unitcost", "price", "did", "last_update"};

// A value as text for exact comparisons: nulls as "NULL", date-times to the second.
QString cell(const Row& r, const QString& column) {
    if (r.isNull(column)) return QStringLiteral("NULL");
    const QVariant v = r.value(column);
    // QVariant's own text for a date-time is the ISO form with a T, which would not equal the
    // texts written in the expectations.
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().toString("yyyy-MM-dd HH:mm:ss");
    return v.toString();
}

// Gives each test one drug with its columns filled (D01), one with nulls (D02), a dental item at
// 300 and central standards to match them to. The helpers return states as lists of text, so that
// one comparison covers all the columns a match may change.
class PriceHistory : public DbTest {
protected:
    bool wantsCentral() const override { return true; }

    void SetUp() override {
        DbTest::SetUp();
        site::setValue("staging", "folder", programDir->filePath("staging"));
        // The history rows are expected to carry this name in pexa_user.
        setLoginName(kUser);
        // D01 and D02 differ on purpose: an undo has to bring back real values for the one and
        // nulls for the other. T10 costs 300 against a standard of 350, so matching it is a real
        // change.
        seed("INSERT INTO drugitems (icode, name, strength, did, drugaccount, unitcost, unitprice, istatus, "
             "last_update) VALUES ('D01', 'Paracetamol', '500 mg', 'OLD-DID', 'NED', 0.5, 1, 'y', "
             "'2024-05-06 07:08:09'), ('D02', 'Amoxicillin', '250 mg', NULL, NULL, NULL, NULL, 'y', NULL);"
             "INSERT INTO dttm (code, name, opd_price1) VALUES ('T10', 'ขูดหินปูน', 300);"
             "INSERT INTO nondrugitems (icode, name, price, istatus) VALUES ('N01', 'ค่าทำแผล', 30, 'y');");
        // The dental standard takes its type name from kindTable(), so the seeded row has the same
        // type text as the code under test uses.
        runSqlText(centralDb,
                   QStringLiteral("INSERT INTO drugitems_vardola (drugitems_vardola_id, name_drug, generic_name, "
                                  "status, drugaccount, unit_cost, unit_price, drug_type, did) VALUES "
                                  "(1, 'Paracetamol 500 mg', 'Paracetamol', 'y', 'ED', 0.35, 1.5, '', "
                                  "'100000000000000000000001');"
                                  "INSERT INTO nondrugitems_dttm_vardola (nondrugitems_dttm_vardola_id, "
                                  "nondrugitems_dttm_name, unit_price, nondrugitems_dttm_typename) VALUES "
                                  "(3, 'ขูดหินปูน มาตรฐาน', 350, '%1'), (4, 'ค่าทำแผล มาตรฐาน', 30, 'nondrugs');")
                       .arg(price_matching::kindTable(Kind::Dental).standardType));
        // dentalState() and the row counts read these tables before the first match of a test, so
        // they must exist by then.
        for (const QString& t :
             {helper_table::mappingDrugCupVardola, helper_table::checkUpdateDrugs, helper_table::priceChange})
            ensureHelperTable(t);
    }

    QString stagingFile() const { return programDir->filePath("staging/pexa_import.text"); }

    price_matching::Outcome matchDrug(const QString& icode, const price_matching::DrugPrice& price,
                                      const QString& connection = conn::healthCentre) {
        return price_matching::matchDrug(icode, price, stagingFile(), {}, connection);
    }
    // The text "T10 ขูดหินปูน" is also the code_name under which dentalState() looks up the time
    // of the change, so the two must stay the same.
    price_matching::Outcome matchDental(const QVariant& price) {
        return price_matching::matchNonDrug(Kind::Dental, "T10", QStringLiteral("T10 ขูดหินปูน"), price, stagingFile());
    }

    Row drug(const QString& icode) {
        // The code must exist in drugitems, because the result is dereferenced without a check.
        return *sql::first(conn::healthCentre,
                           "SELECT drugaccount, unitcost, unitprice, did, last_update FROM drugitems WHERE icode = ?",
                           {icode});
    }
    // Every column a match may change, as text (nulls as "NULL"), for exact comparisons.
    QStringList drugState(const QString& icode) {
        const Row d = drug(icode);
        QStringList out;
        for (const char* c : {"drugaccount", "unitcost", "unitprice", "did", "last_update"})
            out << cell(d, c);
        return out;
    }
    // The price is read from dttm but the time of change from the check table. Before the first
    // match that table has no row for the item, which reads as "NULL", and an undo has to lead
    // back to that same reading.
    QStringList dentalState() {
        const auto c = sql::first(conn::healthCentre,
                                  "SELECT last_update FROM check_update_d_nd_dttm_tovo WHERE code_name = 'T10 ขูดหินปูน'");
        return {sql::scalar(conn::healthCentre, "SELECT opd_price1 FROM dttm WHERE code = 'T10'").toString(),
                c ? cell(*c, "last_update") : QStringLiteral("NULL")};
    }
    // Ordered by id, so index 0 is the oldest change and last() the newest. An empty code returns
    // the changes of all items.
    QList<Row> changes(const QString& code = {}) {
        if (code.isEmpty())
            return sql::select(conn::healthCentre, "SELECT * FROM price_change_pexa ORDER BY price_change_pexa_id");
        return sql::select(conn::healthCentre,
                           "SELECT * FROM price_change_pexa WHERE item_code = ? ORDER BY price_change_pexa_id", {code});
    }
    static QString text(const Row& r, const QString& column) { return cell(r, column); }
    static QStringList side(const Row& r, const QString& prefix) {
        QStringList out;
        for (const QString& p : kPairs)
            out << text(r, prefix + p);
        return out;
    }
};

// Must use the same format as cell(), since its results are compared with that function's texts.
QString dbTime(const QDateTime& t) {
    return t.toString("yyyy-MM-dd HH:mm:ss");
}

} // namespace

// A drug match and a dental match each keep one history row with the exact values before and after;
// the undo puts every column back and is itself kept; a second undo of the same change is refused.
TEST_F(PriceHistory, EachMatchKeepsItsOldAndNewValuesAndUndoPutsEveryColumnBack) {
    // The match and the state are functions because they run at set points of the loop below, and
    // newSide takes the stamp because the time of the match is known only from its outcome.
    struct Case {
        const char* name;
        std::function<price_matching::Outcome()> match;
        std::function<QStringList()> state;
        QString kind, code, itemName, codeName;
        QStringList oldSide; // drugaccount, unitcost, price, did, last_update
        std::function<QStringList(const QDateTime& stamp)> newSide;
    };
    // The two kinds fill different columns: a drug change has all five values, while a dental
    // change has a price and a time and leaves the account, cost and did "NULL" on both sides.
    const QList<Case> cases = {
        {"drug",
         [&] {
             return matchDrug("D01", {"ED", 0.35, 1.5, "100000000000000000000001"});
         },
         [&] { return drugState("D01"); },
         "drugitems",
         "D01",
         "Paracetamol 500 mg",
         "NULL",
         {"NED", "0.5", "1", "OLD-DID", dbTime(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)))},
         [](const QDateTime& s) {
             return QStringList{"ED", "0.35", "1.5", "100000000000000000000001", dbTime(s)};
         }},
        {"dental",
         [&] { return matchDental(350); },
         [&] { return dentalState(); },
         "dttm",
         "T10",
         QStringLiteral("ขูดหินปูน"),
         QStringLiteral("T10 ขูดหินปูน"),
         {"NULL", "NULL", "300", "NULL", "NULL"},
         [](const QDateTime& s) {
             return QStringList{"NULL", "NULL", "350", "NULL", dbTime(s)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = c.state();
        // One second of slack allows for a stored time that has lost its fraction: a change made
        // at 10:00:00.7 and kept as 10:00:00 is still later than 09:59:59.7.
        const QDateTime from = QDateTime::currentDateTime().addSecs(-1);
        const auto outcome = c.match();
        ASSERT_TRUE(outcome.done) << outcome.problem.toStdString();
        const QList<Row> rows = changes(c.code);
        // An assertion that ends the test, because rows[0] is read next and would be out of range
        // in an empty list.
        ASSERT_EQ(rows.size(), 1);
        const Row& h = rows[0];
        EXPECT_EQ(h.text("item_kind"), c.kind);
        EXPECT_EQ(h.text("item_name"), c.itemName);
        EXPECT_EQ(text(h, "code_name"), c.codeName);
        EXPECT_EQ(side(h, "old_"), c.oldSide);
        EXPECT_EQ(side(h, "new_"), c.newSide(outcome.stamp));
        EXPECT_EQ(h.text("pexa_user"), kUser);
        EXPECT_EQ(h.text("workstation"), QSysInfo::machineHostName());
        EXPECT_GE(h.value("changed_at").toDateTime(), from);
        // Proves that the match changed the item; without this the comparison after the undo would
        // also pass if neither step had written a thing.
        EXPECT_NE(c.state(), before);

        const auto undone = history::undo(h.value("price_change_pexa_id"));
        ASSERT_EQ(undone.status, history::UndoResult::Done) << history::describe(undone).toStdString();
        EXPECT_EQ(c.state(), before);
        const QList<Row> after = changes(c.code);
        ASSERT_EQ(after.size(), 2);
        // The undo is kept as a change of its own with the sides swapped: for the drug the match
        // went from 1 to 1.5, so the undo's row goes from 1.5 to 1.
        EXPECT_EQ(side(after[1], "old_"), side(h, "new_"));
        EXPECT_EQ(side(after[1], "new_"), side(h, "old_"));
        // The two rows point at each other: the new row names the change it undid in undo_of, and
        // the original names the new row in undone_by.
        EXPECT_EQ(after[1].value("undo_of"), h.value("price_change_pexa_id"));
        EXPECT_EQ(after[0].value("undone_by"), after[1].value("price_change_pexa_id"));

        // The refusal must also leave no trace, so the item's state and the count of two rows are
        // checked again.
        EXPECT_EQ(history::undo(h.value("price_change_pexa_id")).status, history::UndoResult::AlreadyUndone);
        EXPECT_EQ(c.state(), before);
        EXPECT_EQ(changes(c.code).size(), 2);
    }
}

// The HIS declares its prices and costs with three decimals: read as text they are "0.350", and a
// staged price with more decimals is rounded by the column. A match keeps what the item holds, so its
// undo is allowed; staged values that round to what the item holds change nothing.
TEST_F(PriceHistory, PriceColumnsWithAScaleCompareByValue) {
    struct Case {
        const char* name;
        price_matching::DrugPrice price;
        double keptCost, keptPrice;     // the change's new values, as the item holds them
        price_matching::DrugPrice same; // values the item holds already
    };
    // In the second case the column turns 0.3504 into 0.350 and 1.2346 into 1.235. The values in
    // same, 0.3501 and 1.2349, round to those same two numbers, so matching to them must count as
    // no change although the inputs differ.
    const QList<Case> cases = {
        {"plain", {"ED", 0.35, 1.5, "A"}, 0.35, 1.5, {"ED", 0.35, 1.5, "A"}},
        {"rounded by the column", {"ED", 0.3504, 1.2346, "A"}, 0.35, 1.235, {"ED", 0.3501, 1.2349, "A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = drugState("D01");
        const auto outcome = matchDrug("D01", c.price);
        ASSERT_TRUE(outcome.done) << outcome.problem.toStdString();
        const Row h = changes("D01").last();
        // Compared as numbers because the text depends on the column's scale: 0.35 may read as
        // "0.350".
        EXPECT_NEAR(h.value("new_unitcost").toDouble(), c.keptCost, 1e-9);
        EXPECT_NEAR(h.value("new_price").toDouble(), c.keptPrice, 1e-9);

        // Values the item holds already (after the column's rounding) write nothing.
        const auto same = matchDrug("D01", c.same);
        EXPECT_FALSE(same.done);
        EXPECT_EQ(same.problem, price_matching::alreadyThePrice);
        EXPECT_EQ(changes("D01").size(), 1);

        const auto undone = history::undo(h.value("price_change_pexa_id"));
        EXPECT_EQ(undone.status, history::UndoResult::Done) << history::describe(undone).toStdString();
        EXPECT_EQ(drugState("D01"), before);
        // The undo has already restored the drug, so clearing the history is enough for the next
        // case to count its rows from one again.
        seed("DELETE FROM price_change_pexa");
    }

    // A dental change has no cost: the history shows its cost cells empty, not 0.
    ASSERT_TRUE(matchDental(350).done);
    // The history was emptied at the end of the loop, so the dental change is the one row the
    // screen lists.
    TPrice_historyFrm f;
    f.show();
    ASSERT_EQ(f.changes()->rowCount(), 1);
    for (int column = 0; column < f.changes()->columnCount(); ++column) {
        const QString header = f.changes()->headerData(column, Qt::Horizontal).toString();
        // The cost columns are found by the start of their header, so the check does not depend on
        // the order of the columns.
        if (!header.startsWith(QStringLiteral("ทุน"))) continue;
        EXPECT_EQ(f.changes()->index(0, column).data().toString(), QString()) << header.toStdString();
    }
}

// The database restored from a dump older than the screen's first showing: the match makes the
// staging, check, history and commit-check tables again and is stored.
TEST_F(PriceHistory, AMatchMakesItsTablesAgainWhenTheyWentUnderTheOpenScreen) {
    // This match has to come before the drops: commit_check_pexa is not among the tables made in
    // SetUp, and DROP TABLE without IF EXISTS fails on a table that is not there.
    ASSERT_TRUE(matchDrug("D01", {"ED", 0.35, 1.5, "A"}).done);
    seed("DROP TABLE price_change_pexa; DROP TABLE mapping_drug_cup_vardola_tovo; "
         "DROP TABLE check_update_d_nd_dttm_tovo; DROP TABLE commit_check_pexa;");
    const auto drug = matchDrug("D01", {"ED", 0.4, 2, "B"});
    EXPECT_TRUE(drug.done) << drug.problem.toStdString();
    const auto dental = matchDental(350);
    EXPECT_TRUE(dental.done) << dental.problem.toStdString();
    // Two and not three: the row of the first match was lost with the dropped table.
    EXPECT_EQ(changes().size(), 2);
    // mid(0, 4) leaves out last_update, which holds the time of the match and has no fixed value.
    EXPECT_EQ(drugState("D01").mid(0, 4), QStringList({"ED", "0.4", "2", "B"}));
}

// An undo never overwrites a newer price: neither one of a later match nor one typed in the HIS.
TEST_F(PriceHistory, UndoAfterALaterChangeIsRefusedAndChangesNothing) {
    ASSERT_TRUE(matchDrug("D01", {"ED", 0.35, 1.5, "A"}).done);
    ASSERT_TRUE(matchDrug("D01", {"ED", 0.4, 2, "B"}).done);
    const QList<Row> rows = changes("D01");
    ASSERT_EQ(rows.size(), 2);
    const QVariant first = rows[0].value("price_change_pexa_id"), second = rows[1].value("price_change_pexa_id");
    const QStringList now = drugState("D01");

    const auto refused = history::undo(first);
    EXPECT_EQ(refused.status, history::UndoResult::LaterChange);
    // The refusal names the change that stands in the way, so that a caller can offer to undo that
    // one first.
    EXPECT_EQ(refused.laterChange, second);
    EXPECT_EQ(drugState("D01"), now);
    EXPECT_EQ(changes("D01").size(), 2);

    // Changed in the HIS after the last match: that one cannot be undone either.
    sql::exec(conn::healthCentre, "UPDATE drugitems SET unitprice = 2.5 WHERE icode = 'D01'");
    const QStringList edited = drugState("D01");
    // The last change left the price at 2 and the item now holds 2.5. No history row tells of that
    // edit, so it is found by comparing the item with the new_ side of the change.
    EXPECT_EQ(history::undo(second).status, history::UndoResult::ChangedSince);
    // Texts differ by case only: still a different value.
    sql::exec(conn::healthCentre, "UPDATE drugitems SET unitprice = 2, drugaccount = 'ed' WHERE icode = 'D01'");
    EXPECT_EQ(history::undo(second).status, history::UndoResult::ChangedSince);
    EXPECT_EQ(changes("D01").size(), 2);
    // With both columns set back by hand the row equals the state taken before, last_update
    // included, which shows that the refused undos wrote nothing to the item.
    sql::exec(conn::healthCentre, "UPDATE drugitems SET unitprice = 2.5, drugaccount = 'ED' WHERE icode = 'D01'");
    EXPECT_EQ(drugState("D01"), edited);

    // Put back as the later match left it, the later one can be undone, and then the first.
    sql::exec(conn::healthCentre, "UPDATE drugitems SET unitprice = 2 WHERE icode = 'D01'");
    // The price goes from 2 to 1.5 and then to 1. After the first of these undos the history holds
    // two rows later than the first change, the undone match and its undo, yet neither blocks the
    // undo of the first change.
    EXPECT_EQ(history::undo(second).status, history::UndoResult::Done);
    EXPECT_EQ(history::undo(first).status, history::UndoResult::Done);
    EXPECT_EQ(drug("D01").text("did"), "OLD-DID");
    EXPECT_EQ(history::undo(QVariant(999999)).status, history::UndoResult::NotFound);
}

// A failure while keeping the history leaves the price as it was, for the match and for the undo.
TEST_F(PriceHistory, AFaultInTheHistoryInsertLeavesThePriceUnchanged) {
    // Matched before the trigger exists, so that there is a stored change whose undo can be tried
    // below.
    ASSERT_TRUE(matchDrug("D02", {"ED", 1, 2, "X"}).done);
    ASSERT_EQ(changes("D02").size(), 1);
    const QVariant d02Change = changes("D02")[0].value("price_change_pexa_id");
    // The trigger makes inserts into the history table fail while the other tables stay writable.
    // A price written outside the transaction of its history row would therefore stay behind and
    // show up in the checks.
    seed("CREATE TRIGGER price_change_refused BEFORE INSERT ON price_change_pexa FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'history refused'");
    const QStringList drugBefore = drugState("D01"), dentalBefore = dentalState(), d02 = drugState("D02");
    // Taken after the match of D02, which may have staged rows of its own, so the later check
    // compares with this count and not with zero.
    const int staged = count(helper_table::mappingDrugCupVardola);

    EXPECT_THROW(matchDrug("D01", {"ED", 0.35, 1.5, "A"}), DbError);
    EXPECT_THROW(matchDental(350), DbError);
    // The undo fails on the same trigger, because it inserts a history row too.
    EXPECT_THROW(history::undo(d02Change), DbError);
    EXPECT_EQ(drugState("D01"), drugBefore);
    EXPECT_EQ(dentalState(), dentalBefore);
    EXPECT_EQ(drugState("D02"), d02);
    EXPECT_EQ(count("check_update_d_nd_dttm_tovo"), 0);
    EXPECT_EQ(count(helper_table::mappingDrugCupVardola), staged);
    EXPECT_EQ(changes().size(), 1);
    // The mark on the undone change must be rolled back with the rest; if it stayed, the next try
    // would be refused as already undone while the price was still the new one.
    EXPECT_TRUE(changes()[0].isNull("undone_by"));
}

// Matching an item to the values it has already writes nothing (not even the time) and says so.
TEST_F(PriceHistory, MatchingToTheValueItAlreadyHasWritesNothingAndSaysSo) {
    // These are the values of central standards 1 and 3, so choosing those rows on the screen asks
    // for what the items hold already.
    seed("UPDATE drugitems SET drugaccount = 'ED', unitcost = 0.35, unitprice = 1.5, "
         "did = '100000000000000000000001' WHERE icode = 'D01'; UPDATE dttm SET opd_price1 = 350");
    struct Case {
        const char* name;
        std::function<void(QWidget&)> choose;
        const char* button;
    };
    // Finds the row by the text of a field, not by its position, so the order of the grid does not
    // matter. The click goes to the viewport because visualRect() gives viewport coordinates. A
    // value that is not found is reported as a failure, but the test goes on.
    const auto click = [](QWidget& f, const char* gridName, const QString& field, const QString& value) {
        auto* grid = f.findChild<QTableView*>(gridName);
        auto* model = static_cast<RowsModel*>(grid->model());
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->row(i).text(field) == value) {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(i, 1)).center());
                return;
            }
        ADD_FAILURE() << gridName << " has no " << value.toStdString();
    };
    const QList<Case> cases = {
        {"drug",
         [&](QWidget& f) {
             click(f, "cxGrid1DBTableView1", "icode", "D01");
             click(f, "cxGridDBTableView1", "drugitems_vardola_id", "1");
         },
         "cxButton3"},
        {"dental",
         [&](QWidget& f) {
             // The kind is switched first, so that the clicks that follow look for T10 and
             // standard 3 with the dental items selected.
             f.findChild<QRadioButton*>("cxRadioButton3")->click();
             click(f, "cxGridDBTableView2", "icode", "T10");
             click(f, "cxGridDBTableView3", "nondrugitems_dttm_vardola_id", "3");
         },
         "cxButton11"},
    };
    TMapping_drugs_1Frm f;
    f.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList drugBefore = drugState("D01"), dentalBefore = dentalState();
        c.choose(f);
        QString message;
        // The answers to the question and to the message are both prepared before the click,
        // because the click may not return while a modal window is open.
        answerNextQuestion(QMessageBox::Yes);
        closeNextMessage(&message);
        f.findChild<QPushButton*>(c.button)->click();
        waitUntil([&] { return !message.isEmpty(); });
        EXPECT_EQ(message, price_matching::alreadyThePrice);
        EXPECT_EQ(drugState("D01"), drugBefore);
        EXPECT_EQ(dentalState(), dentalBefore);
        // The check table is where a dental change keeps its time, so an empty table shows that
        // not even the time was written.
        EXPECT_EQ(count("check_update_d_nd_dttm_tovo"), 0);
        EXPECT_EQ(changes().size(), 0);
    }
}

// The screen lists the changes newest first by name and date; "ย้อนกลับ" of an older change offers to
// undo the later one first, and with Yes puts the oldest values back.
TEST_F(PriceHistory, TheScreenListsSearchesAndUndoesWithTheLaterChangeFirst) {
    // The new prices of the three changes are 1.5, 2 and 350, all different, so a price is enough
    // to name a row in the checks below.
    ASSERT_TRUE(matchDrug("D01", {"ED", 0.35, 1.5, "A"}).done);
    ASSERT_TRUE(matchDrug("D01", {"ED", 0.4, 2, "B"}).done);
    ASSERT_TRUE(matchDental(350).done);
    const QStringList original = {"NED", "0.5", "1", "OLD-DID", "2024-05-06 07:08:09"};

    // Opened from the price-matching screen.
    TMapping_drugs_1Frm matching;
    matching.show();
    QString opened;
    int listed = -1;
    // Records what was opened and closes it again. It is armed before the click, since the button
    // opens the history modally and the click comes back only after the window is closed.
    onNextModal([&](QWidget* w) {
        opened = w->objectName();
        if (auto* h = qobject_cast<TPrice_historyFrm*>(w)) listed = h->changes()->rowCount();
        clickNamed(w, "Image1");
    });
    matching.findChild<QPushButton*>("priceHistoryButton")->click();
    EXPECT_EQ(opened, "TPrice_historyFrm");
    EXPECT_EQ(listed, 3);

    TPrice_historyFrm f;
    f.show();
    // Lists the rows by their new price, from top to bottom.
    const auto ids = [&] {
        QStringList out;
        for (int i = 0; i < f.changes()->rowCount(); ++i)
            out << f.changes()->row(i).text("new_price");
        return out;
    };
    EXPECT_EQ(ids(), QStringList({"350", "2", "1.5"}));
    // The item name of the two drug changes begins with "Para", so the dental change drops out.
    // The list follows the typing, with no button pressed.
    typeText(f.findChild<QLineEdit*>("Edit1"), "Para");
    EXPECT_EQ(ids(), QStringList({"2", "1.5"}));
    // Enter in the search box searches; it never asks to undo a price.
    QString popped;
    // If Enter did set off the undo button, its question would block keyClick() in an event loop
    // of its own. The timer still fires there, notes the window's name and closes it, so the test
    // fails and does not hang.
    QTimer::singleShot(300, [&] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w != &f) {
            popped = w->objectName().isEmpty() ? QStringLiteral("a window") : w->objectName();
            w->close();
        }
    });
    QTest::keyClick(f.findChild<QLineEdit*>("Edit1"), Qt::Key_Return);
    // Longer than the timer's 300 ms, so the timer has run before popped is read.
    QTest::qWait(400);
    EXPECT_EQ(popped, QString());
    auto* from = f.findChild<DateBox*>("cxDateEdit1");
    auto* to = f.findChild<DateBox*>("cxDateEdit2");
    from->setDate(QDate::currentDate().addDays(-3));
    // The changes were made today, so a range that ends yesterday must be empty. With today as the
    // end they come back, which means that the end date covers the day's hours and not just its
    // midnight.
    to->setDate(QDate::currentDate().addDays(-1));
    EXPECT_EQ(ids(), QStringList());
    to->setDate(QDate::currentDate());
    EXPECT_EQ(ids(), QStringList({"2", "1.5"}));

    // Nothing chosen.
    auto* grid = f.findChild<QTableView*>("historyGrid");
    // Clears the current row, so the button has no change to work on and must answer with a
    // message.
    grid->setCurrentIndex({});
    QString message;
    closeNextMessage(&message);
    f.findChild<QPushButton*>("undoButton")->click();
    waitUntil([&] { return !message.isEmpty(); });
    EXPECT_FALSE(message.isEmpty());

    // Chooses the older of the two listed drug changes, which is row 1 because the newest comes
    // first. Two questions follow in a fixed order: the confirmation, then the offer to undo the
    // later change first, answered with laterFirst. The closing message is awaited only after Yes.
    // The texts are held by reference, so they must be filled before the function returns.
    const auto undoOldest = [&](QMessageBox::StandardButton laterFirst) {
        grid->setCurrentIndex(f.changes()->index(1, 1));
        QString confirm, question, shown;
        answerNextQuestion(QMessageBox::Yes, &confirm);
        answerNextQuestion(laterFirst, &question);
        if (laterFirst == QMessageBox::Yes) closeNextMessage(&shown);
        f.findChild<QPushButton*>("undoButton")->click();
        if (laterFirst == QMessageBox::Yes) waitUntil([&] { return !shown.isEmpty(); });
        EXPECT_FALSE(confirm.isEmpty());
        EXPECT_TRUE(question.contains(QStringLiteral("ย้อนกลับการปรับครั้งล่าสุด"))) << question.toStdString();
        return shown;
    };
    ASSERT_EQ(f.changes()->rowCount(), 2);
    // No: nothing changes.
    const QStringList latest = drugState("D01");
    undoOldest(QMessageBox::No);
    EXPECT_EQ(drugState("D01"), latest);
    EXPECT_EQ(changes("D01").size(), 2);
    // Yes: the later change, then the chosen one.
    EXPECT_EQ(undoOldest(QMessageBox::Yes), kDone);
    EXPECT_EQ(drugState("D01"), original);
    // Two matches and the two undos.
    EXPECT_EQ(changes("D01").size(), 4);
    // The search for "Para" is still in force, so the dental change is not among the four. The
    // newest row is the undo of the first match, which put the price back to 1.
    EXPECT_EQ(f.changes()->rowCount(), 4);
    EXPECT_EQ(f.changes()->row(0).text("new_price"), "1");
}

// Two workstations matching and undoing the same drug at once: each waits for the other, and the
// history, replayed from the first old values, ends at the drug's final values.
TEST_F(PriceHistory, TwoWorkstationsMatchingAndUndoingAtOnceLeaveAHistoryThatReplays) {
    ASSERT_TRUE(matchDrug("D01", {"ED", 0.35, 1.5, "A"}).done);
    ASSERT_EQ(changes("D01").size(), 1);
    const QVariant first = changes("D01")[0].value("price_change_pexa_id");

    // One side of the race. The thread fills undone, matched and error, and the test reads them
    // after join(), so no lock is needed for them.
    struct Workstation {
        QString connection;
        std::function<void(Workstation&)> work;
        history::UndoResult undone;
        price_matching::Outcome matched;
        std::string error;
    };
    // The body of each thread. Qt allows a connection to be used only in the thread that made it,
    // so it is added and removed here under the workstation's own name. The inner block lets the
    // handle db go before removeDatabase(), which otherwise finds the connection still in use.
    // Exceptions are kept as text, because one that left the thread's function would end the whole
    // program.
    const auto run = [this](Workstation* w) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), w->connection);
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setDatabaseName(hcDb);
            db.setUserName(server.user);
            db.setPassword(server.password);
            try {
                w->work(*w);
            } catch (const std::exception& e) {
                w->error = e.what();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(w->connection);
    };
    Workstation undoer{
        "workstationA", [&](Workstation& w) { w.undone = history::undo(first, w.connection); }, {}, {}, {}};
    // Works with a staging file in a folder of its own, apart from the one the fixture's matches
    // use.
    Workstation matcher{"workstationB",
                        [&](Workstation& w) {
                            w.matched =
                                price_matching::matchDrug("D01", {"NED", 4.5, 7.25, "B"},
                                                          programDir->filePath("b/pexa_import.text"), {}, w.connection);
                        },
                        {},
                        {},
                        {}};
    // Counts the sessions whose current statement is a locking read of drugitems, by the wording
    // of that statement. The pattern needs the alias t, so the plain select that holds the drug
    // below is not counted. If the statement in the tested code is reworded, this pattern must
    // follow, or the count stays short of 2.
    const auto waiting = [] {
        return sql::scalar(conn::healthCentre, "SELECT COUNT(*) FROM information_schema.processlist WHERE info LIKE ?",
                           {QStringLiteral("SELECT %drugitems t%FOR UPDATE")})
            .toInt();
    };
    // The drug is held here until both workstations wait for it; then they run against each other.
    std::thread a, b;
    {
        // A lock taken with FOR UPDATE lasts until its transaction ends, so the select needs this
        // transaction around it to hold the drug.
        Transaction hold(conn::healthCentre);
        sql::select(conn::healthCentre, "SELECT icode FROM drugitems WHERE icode = 'D01' FOR UPDATE");
        a = std::thread(run, &undoer);
        b = std::thread(run, &matcher);
        // Deliberately not an ASSERT: that would leave the test here while both threads are still
        // joinable, and destroying a joinable std::thread ends the program.
        EXPECT_TRUE(waitUntil([&] { return waiting() == 2; }, 10000));
        // Lets go of the drug; from here the database decides which of the two waiting sessions
        // gets it first.
        hold.commit();
    }
    a.join();
    b.join();
    EXPECT_EQ(undoer.error, "");
    EXPECT_EQ(matcher.error, "");
    EXPECT_TRUE(matcher.matched.done) << matcher.matched.problem.toStdString();
    // Both results are right, depending on who got the lock first. If the undo did, it is done and
    // the match follows, which makes three rows. If the match did, the undo finds a later change
    // and is refused, which leaves two.
    EXPECT_TRUE(undoer.undone.status == history::UndoResult::Done ||
                undoer.undone.status == history::UndoResult::LaterChange)
        << history::describe(undoer.undone).toStdString();

    const QList<Row> rows = changes("D01");
    ASSERT_EQ(rows.size(), undoer.undone.status == history::UndoResult::Done ? 3 : 2);
    // Replays the history: each row must start from the values the row before it ended with. When
    // the undo came first the prices run 1 to 1.5, 1.5 to 1 and 1 to 7.25; otherwise 1 to 1.5 and
    // 1.5 to 7.25. A side that worked from values read before it had the lock would break the
    // chain.
    QStringList state = side(rows[0], "old_");
    EXPECT_EQ(state, QStringList({"NED", "0.5", "1", "OLD-DID", "2024-05-06 07:08:09"}));
    for (const Row& r : rows) {
        EXPECT_EQ(side(r, "old_"), state) << r.text("price_change_pexa_id").toStdString();
        state = side(r, "new_");
    }
    // The chain must also end at what the drug holds now. In both orders the match is the last to
    // write, hence the did "B".
    EXPECT_EQ(state, drugState("D01"));
    EXPECT_EQ(drug("D01").text("did"), "B");
}

namespace {
// The health-centre connection runs through a relay that can cut the line at a COMMIT.
class PriceHistoryLostLine : public RelayedLine<PriceHistory> {};
} // namespace

// An undo whose line drops at its commit is told done exactly when it was stored: told "not stored"
// while it is, the user would undo again and be refused, or believe the old price is not back.
TEST_F(PriceHistoryLostLine, AnUndoWhoseCommitWasCutIsToldByWhetherItWasStored) {
    using Cut = TcpProxy::Cut;
    // Each case takes a drug of its own, so its first history row is the match made in that case.
    // D02 also shows that an undo brings back nulls.
    const struct {
        const char* what;
        Cut cut;
        const char* code;
    } cases[] = {
        {"commit done and answer lost", Cut::AfterServer, "D01"},
        {"commit never sent", Cut::BeforeServer, "D02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = drugState(c.code);
        const auto matched = matchDrug(c.code, {"ED", 0.35, 1.5, "100000000000000000000009"});
        ASSERT_TRUE(matched.done) << matched.problem.toStdString();
        const QStringList afterMatch = drugState(c.code);
        const QVariant change = changes(c.code).value(0).value("price_change_pexa_id");

        // Armed after the match, so that the match's own COMMIT gets through and the undo's is the
        // one that is cut.
        proxy->cutAtNextQuery("COMMIT", c.cut);
        // Stays false when the undo throws, so an exception counts as being told that nothing was
        // stored.
        bool told = false;
        try {
            told = history::undo(change).status == history::UndoResult::Done;
        } catch (const DbError& e) {
            EXPECT_FALSE(e.message().trimmed().isEmpty());
        }
        // The locking read waits for a transaction that may still be open on the server for the
        // cut connection, and then sees the latest committed rows. A plain read could look too
        // early and miss how that transaction ended.
        const QList<Row> rows = sql::select(conn::healthCentre,
                                            "SELECT undone_by FROM price_change_pexa WHERE item_code = ? "
                                            "ORDER BY price_change_pexa_id LOCK IN SHARE MODE",
                                            {c.code});
        // What the user was told decides what must be stored: told done, there are two history
        // rows and the old values are back; told otherwise, there is one row and the matched
        // values remain.
        EXPECT_EQ(rows.size(), told ? 2 : 1) << (told ? "told undone" : "told not undone");
        EXPECT_EQ(drugState(c.code), told ? before : afterMatch);
        ASSERT_FALSE(rows.isEmpty());
        // The mark on the original change must agree with the same answer.
        EXPECT_EQ(rows[0].isNull("undone_by"), !told);
    }
}
