#include "kit/thai_id_card_reader.h"
#include "search/search_pt.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "support/virtual_card.h"
#include "ui/rows_model.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

const QString insertCard = QStringLiteral("กรุณาเสียบบัตรประชาชน");
const QString card1Cid = QStringLiteral("3990107919016");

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
    static QLineEdit* box(TSearchPtFrm& f, const char* name) { return f.findChild<QLineEdit*>(name); }
    // The search's own reader, to know what it has seen.
    static ThaiIdCardReader* readerOf(TSearchPtFrm& f) { return f.findChild<ThaiIdCardReader*>(); }
    // Waits until the search's reader has seen the reader empty, so the next card counts as put in.
    static bool readerEmpty(TSearchPtFrm& f) {
        return waitUntil([&] { return readerOf(f)->status() == insertCard; }, 10000);
    }
    std::unique_ptr<VirtualCardRig> rig;
};

TEST_F(PatientSearchByCard, InsertingACardListsItsPerson) {
    ASSERT_TRUE(rig->start()) << rig->log().toStdString();
    TSearchPtFrm f;
    f.show();
    ASSERT_TRUE(readerEmpty(f));
    ASSERT_TRUE(rig->insert(1));
    ASSERT_TRUE(waitUntil([&] { return box(f, "cxTextEdit1")->text() == card1Cid; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return f.QrSePt()->rowCount() == 1; }, 3000));
    EXPECT_EQ(f.QrSePt()->row(0).text("patient_hn"), "000005001");
    EXPECT_EQ(f.QrSePt()->row(0).text("ptname"), "วิไล กลางทดลอง");
    EXPECT_EQ(box(f, "cxTextEdit2")->text().toStdString(), "");

    // What a card put in the box is not the user's typing: the next card replaces it.
    ASSERT_TRUE(waitUntil([&] { return readerOf(f)->status() == "อ่านบัตรเรียบร้อย"; }, 10000)); // photo too
    ASSERT_TRUE(rig->insert(2)); // the first is pulled out as the second goes in
    EXPECT_TRUE(waitUntil([&] { return box(f, "cxTextEdit1")->text() == "3990115838020"; }, 10000))
        << box(f, "cxTextEdit1")->text().toStdString();
}

TEST_F(PatientSearchByCard, ACardLeftInTheReaderPicksNobody) {
    ASSERT_TRUE(rig->start()) << rig->log().toStdString();
    {
        // The search of the patient before read the card, and it stayed in the reader.
        TSearchPtFrm before;
        before.show();
        ASSERT_TRUE(readerEmpty(before));
        ASSERT_TRUE(rig->insert(1));
        ASSERT_TRUE(waitUntil([&] { return box(before, "cxTextEdit1")->text() == card1Cid; }, 10000));
    }
    TSearchPtFrm f;
    f.show();
    waitUntil([] { return false; }, 3000); // longer than the reader takes to read a card put in
    EXPECT_EQ(box(f, "cxTextEdit1")->text().toStdString(), "");
    EXPECT_EQ(box(f, "cxTextEdit2")->text().toStdString(), "");
    EXPECT_EQ(f.QrSePt()->rowCount(), 0);

    // Put in again, the card is the user's choice and picks its person.
    ASSERT_TRUE(rig->remove());
    ASSERT_TRUE(readerEmpty(f));
    ASSERT_TRUE(rig->insert(1));
    ASSERT_TRUE(waitUntil([&] { return box(f, "cxTextEdit1")->text() == card1Cid; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return f.QrSePt()->rowCount() == 1; }, 3000));
}

TEST_F(PatientSearchByCard, ACardNeverReplacesWhatTheUserTyped) {
    ASSERT_TRUE(rig->start()) << rig->log().toStdString();
    const struct {
        const char* first;
        const char* surname;
    } cases[] = {{"สม", ""}, {"", "ไม่มีใคร"}, {"000000", "ใจ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.surname);
        ASSERT_TRUE(rig->remove());
        TSearchPtFrm f;
        f.show();
        ASSERT_TRUE(readerEmpty(f));
        typeText(box(f, "cxTextEdit1"), QString::fromUtf8(c.first));
        typeText(box(f, "cxTextEdit2"), QString::fromUtf8(c.surname));
        QSignalSpy read(readerOf(f), &ThaiIdCardReader::readTextFinish);
        ASSERT_TRUE(rig->insert(1));
        // The search hears the card before this spy does.
        ASSERT_TRUE(waitUntil([&] { return read.size() == 1; }, 10000)) << readerOf(f)->status().toStdString();
        EXPECT_EQ(box(f, "cxTextEdit1")->text().toStdString(), c.first);
        EXPECT_EQ(box(f, "cxTextEdit2")->text().toStdString(), c.surname);
    }
}

} // namespace
