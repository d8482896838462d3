#include "ui/rows_model.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "search/search_pt.h"

#include <QLineEdit>
#include <QTimer>
#include <QApplication>
#include <QTableView>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {
class PatientSearch : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        seed("INSERT INTO village (village_id, village_moo, village_name) VALUES (2, '2', 'บ้านหนองบัว');"
             "INSERT INTO house (house_id, address, village_id) VALUES (10, '12/3', 2);"
             "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, death, house_id, village_id) VALUES "
             "(1, '000000101', '3100000000101', 'นาง', 'สมศรี', 'ใจดี', 'n', 10, 2),"
             "(2, '000000102', '3100000000102', 'นาย', 'สมชาย', 'ใจงาม', 'n', 10, 2),"
             "(3, '000000103', '3100000000103', 'นาย', 'สมปอง', 'ใจดี', 'y', 10, 2),"
             "(4, '000000104', '3100000000104', 'นาง', 'มาลี', 'ศรีสุข', NULL, NULL, NULL);");
    }

    QStringList listedHns(TSearchPtFrm& f) {
        QStringList hns;
        for (int r = 0; r < f.QrSePt()->rowCount(); ++r) hns << f.QrSePt()->row(r).text("patient_hn");
        hns.sort();
        return hns;
    }

    // Types into the two boxes as a user would and lets the pending search run.
    QStringList find(const QString& first, const QString& surname = {}) {
        TSearchPtFrm f;
        f.show();
        typeText(f.findChild<QLineEdit*>("cxTextEdit1"), first);
        typeText(f.findChild<QLineEdit*>("cxTextEdit2"), surname);
        waitUntil([&] { return false; }, 50);
        return listedHns(f);
    }
};
} // namespace

TEST_F(PatientSearch, FindsLivingPersonsByNameCidHnOrSurname) {
    EXPECT_EQ(find("สม"), QStringList({"000000101", "000000102"})) << "a dead person never appears";
    EXPECT_EQ(find("3100000000102"), QStringList({"000000102"}));
    EXPECT_EQ(find("000000101"), QStringList({"000000101"}));
    EXPECT_EQ(find("", "ใจดี"), QStringList({"000000101"}));
    // Unknown death flag, house and village: still a living person who can be found.
    EXPECT_EQ(find("มาลี"), QStringList({"000000104"}));
    EXPECT_TRUE(find("ไม่มีใคร").isEmpty());
}

TEST_F(PatientSearch, TypingFastRunsOneSearchForTheLatestText) {
    TSearchPtFrm f;
    f.show();
    auto* box = f.findChild<QLineEdit*>("cxTextEdit1");
    // Keystrokes arrive before the event loop runs: the list must end up matching the whole text.
    typeText(box, "สมช");
    EXPECT_EQ(f.QrSePt()->rowCount(), 0) << "no search has run yet";
    waitUntil([&] { return f.QrSePt()->rowCount() > 0; }, 2000);
    EXPECT_EQ(listedHns(f), QStringList({"000000102"}));
    box->setText("สม");
    box->setText("สมศ");
    waitUntil([&] { return false; }, 50);
    EXPECT_EQ(listedHns(f), QStringList({"000000101"}));
}

TEST_F(PatientSearch, SpaceInAnHnBoxPutsTheChosenHnOrNothing) {
    QDialog owner;
    QLineEdit hn(&owner);
    attachPatientSearch(&hn);
    owner.show();
    hn.setText("old");

    onNextModal([](QWidget* w) {
        typeText(w->findChild<QLineEdit*>("cxTextEdit1"), "3100000000102");
        waitUntil([&] { return w->findChild<QTableView*>("cxGrid1")->model() &&
                               w->findChild<QTableView*>("cxGrid1")->model()->rowCount() == 1; });
        clickNamed(w, "cxButton2");
    });
    pressKey(&hn, Qt::Key_Space);
    EXPECT_EQ(hn.text(), "000000102");

    onNextModal([](QWidget* w) { clickNamed(w, "Image1"); });
    pressKey(&hn, Qt::Key_Space);
    EXPECT_EQ(hn.text(), "") << "closing the search empties the box";
}

TEST_F(PatientSearch, ACharacterTheDatabaseCannotHoldFindsNobodyWithoutAnErrorBox) {
    QStringList modals;
    TSearchPtFrm f;
    f.show();
    // Anything modal that opens meanwhile is noted and closed, so the test cannot hang on it.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w != &f) {
            modals << w->objectName();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }
    });
    watcher.start(50);
    auto* box = f.findChild<QLineEdit*>("cxTextEdit1");
    typeText(box, QStringLiteral("สม"));
    box->insert(QStringLiteral("😀")); // as an input method commits it
    waitUntil([&] { return false; }, 400);
    EXPECT_EQ(box->text(), QStringLiteral("สม😀"));
    EXPECT_EQ(f.QrSePt()->rowCount(), 0);
    EXPECT_TRUE(modals.isEmpty()) << modals.join(' ').toStdString();
}
