#include "search/search_pt.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "support/virtual_card.h"
#include "ui/rows_model.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// The patient search listens to the ID-card reader while it is open; the card's person is one of the
// demo's.
class PatientSearchByCard : public DbTest {
protected:
    QStringList healthCentreFiles() const override {
        return {QStringLiteral("db/health_centre.sql"), QStringLiteral("db/demo/health_centre.sql")};
    }
    void SetUp() override {
        const QString why = VirtualCardRig::unavailable();
        if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
        rig = std::make_unique<VirtualCardRig>(); // before the search's reader makes its first call
        DbTest::SetUp();
    }
    std::unique_ptr<VirtualCardRig> rig;
};

TEST_F(PatientSearchByCard, InsertingACardListsItsPerson) {
    ASSERT_TRUE(rig->start()) << rig->log().toStdString();
    TSearchPtFrm f;
    f.show();
    typeText(f.findChild<QLineEdit*>("cxTextEdit2"), "ไม่มีใคร"); // a surname typed earlier is dropped
    ASSERT_TRUE(rig->insert(1));
    ASSERT_TRUE(waitUntil([&] { return f.findChild<QLineEdit*>("cxTextEdit1")->text() == "3990107919016"; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return f.QrSePt()->rowCount() == 1; }, 3000));
    EXPECT_EQ(f.QrSePt()->row(0).text("patient_hn"), "000005001");
    EXPECT_EQ(f.QrSePt()->row(0).text("ptname"), "วิไล กลางทดลอง");
    EXPECT_EQ(f.findChild<QLineEdit*>("cxTextEdit2")->text(), "");
}

} // namespace
