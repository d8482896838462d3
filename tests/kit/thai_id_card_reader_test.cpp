#include "kit/thai_id_card_reader.h"
#include "support/virtual_card.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

const QString removedText = QStringLiteral("บัตรถูกถอดออกก่อนอ่านเสร็จ กรุณาเสียบบัตรใหม่");

// The reader through the real PC/SC stack: our pcscd, the virtual reader and the virtual cards.
class CardReader : public ::testing::Test {
protected:
    void SetUp() override {
        const QString why = VirtualCardRig::unavailable();
        if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
        rig = std::make_unique<VirtualCardRig>();
    }
    bool startRig() {
        const bool ok = rig->start();
        EXPECT_TRUE(ok) << rig->log().toStdString();
        return ok;
    }
    static bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
        return QTest::qWaitFor(condition, ms);
    }
    std::unique_ptr<VirtualCardRig> rig;
};

TEST_F(CardReader, ReadsAnInsertedCardAndThenASecondOne) {
    ASSERT_TRUE(startRig());
    ThaiIdCardReader reader;
    QSignalSpy text(&reader, &ThaiIdCardReader::readTextFinish);
    QSignalSpy photo(&reader, &ThaiIdCardReader::readFinish);
    QStringList statuses;
    QObject::connect(&reader, &ThaiIdCardReader::statusChange, [&](const QString& s) { statuses << s; });
    reader.open();
    EXPECT_TRUE(waitFor([&] { return reader.status() == "กรุณาเสียบบัตรประชาชน"; })) << reader.status().toStdString();

    ASSERT_TRUE(rig->insert(1)) << rig->log().toStdString();
    ASSERT_TRUE(waitFor([&] { return photo.size() == 1; })) << statuses.join('|').toStdString() << rig->log().toStdString();
    ASSERT_EQ(text.size(), 1);
    auto card = text.at(0).at(0).value<idcard::CardData>();
    EXPECT_EQ(card.Person_CID, "3990107919016");
    EXPECT_EQ(card.thaiName.full(), "นาง วิไล กลางทดลอง");
    EXPECT_TRUE(card.Photo.isEmpty()); // the text comes before the photo
    card = photo.at(0).at(0).value<idcard::CardData>();
    EXPECT_EQ(card.Photo, VirtualCardRig::photo(1));
    EXPECT_EQ(reader.status(), "อ่านบัตรเรียบร้อย");

    // The second card answers with 61xx and wants GET RESPONSE with P2 = 01.
    ASSERT_TRUE(rig->remove());
    EXPECT_TRUE(waitFor([&] { return reader.status() == "กรุณาเสียบบัตรประชาชน"; }));
    ASSERT_TRUE(rig->insert(2));
    ASSERT_TRUE(waitFor([&] { return photo.size() == 2; })) << statuses.join('|').toStdString();
    card = photo.at(1).at(0).value<idcard::CardData>();
    EXPECT_EQ(card.Person_CID, "3990115838020");
    EXPECT_EQ(card.englishName.full(), "Mr. Thanakorn Klangthodlong");
    EXPECT_TRUE(card.expiryDate.lifetime);
    EXPECT_EQ(card.Photo, VirtualCardRig::photo(2));

    // Closing ends the watch; nothing more arrives.
    reader.close();
    EXPECT_FALSE(reader.isOpen());
}

TEST_F(CardReader, ReadsACardAlreadyInOnlyWhenTheOwnerAsks) {
    ASSERT_TRUE(startRig());
    ASSERT_TRUE(rig->insert(1));
    {
        // Read once, so the card is surely in the reader when the next watches begin.
        ThaiIdCardReader before;
        QSignalSpy text(&before, &ThaiIdCardReader::readTextFinish);
        before.open();
        ASSERT_TRUE(waitFor([&] { return text.size() == 1; })) << before.status().toStdString();
    }
    const struct {
        const char* name;
        ThaiIdCardReader::Cards cards;
        bool readsCardIn;
    } cases[] = {{"every card", ThaiIdCardReader::Cards::Any, true},
                 {"cards inserted after open", ThaiIdCardReader::Cards::InsertedAfterOpen, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThaiIdCardReader reader;
        QSignalSpy text(&reader, &ThaiIdCardReader::readTextFinish);
        reader.open(c.cards);
        if (c.readsCardIn) {
            ASSERT_TRUE(waitFor([&] { return text.size() == 1; })) << reader.status().toStdString();
            EXPECT_EQ(text.at(0).at(0).value<idcard::CardData>().Person_CID, "3990107919016");
            continue;
        }
        QTest::qWait(3000); // longer than reading a card put in takes
        EXPECT_EQ(text.size(), 0);
        // Pulled out and put in again, it is read.
        ASSERT_TRUE(rig->remove());
        ASSERT_TRUE(waitFor([&] { return reader.status() == "กรุณาเสียบบัตรประชาชน"; })) << reader.status().toStdString();
        ASSERT_TRUE(rig->insert(1));
        ASSERT_TRUE(waitFor([&] { return text.size() == 1; })) << reader.status().toStdString();
        EXPECT_EQ(text.at(0).at(0).value<idcard::CardData>().Person_CID, "3990107919016");
    }
}

TEST_F(CardReader, ACardPulledOutMidReadOrForeignGivesAStatus) {
    ASSERT_TRUE(startRig());
    ThaiIdCardReader reader;
    QSignalSpy text(&reader, &ThaiIdCardReader::readTextFinish);
    QSignalSpy photo(&reader, &ThaiIdCardReader::readFinish);
    QStringList statuses;
    QObject::connect(&reader, &ThaiIdCardReader::statusChange, [&](const QString& s) { statuses << s; });
    reader.open();
    ASSERT_TRUE(rig->insert(1, true));
    ASSERT_TRUE(waitFor([&] { return text.size() == 1; }))
        << statuses.join('|').toStdString() << rig->log().toStdString();
    ASSERT_TRUE(rig->remove());
    EXPECT_TRUE(waitFor([&] { return reader.status() == removedText; })) << reader.status().toStdString();
    QTest::qWait(700);
    EXPECT_EQ(photo.size(), 0);
    EXPECT_EQ(reader.status(), removedText) << "the reason stays until the next card";

    ASSERT_TRUE(rig->insert(7));
    EXPECT_TRUE(waitFor([&] { return reader.status() == "บัตรนี้ไม่ใช่บัตรประชาชน"; })) << reader.status().toStdString();
    EXPECT_EQ(text.size(), 1);
}

TEST_F(CardReader, WithoutAReaderItSaysSo) {
    ASSERT_TRUE(rig->start(false)) << rig->log().toStdString();
    ThaiIdCardReader reader;
    reader.open();
    EXPECT_TRUE(waitFor([&] { return reader.status() == "ไม่พบเครื่องอ่านบัตร"; }, 5000)) << reader.status().toStdString();
}

TEST_F(CardReader, WithoutTheSmartCardServiceItSaysSoAndClosesPromptly) {
    // The rig is not started: this process's PC/SC client finds no service.
    ThaiIdCardReader reader;
    reader.open();
    EXPECT_TRUE(waitFor([&] { return reader.status() == "ไม่พบบริการสมาร์ทการ์ด (PC/SC) ในเครื่องนี้"; }, 5000))
        << reader.status().toStdString();
    reader.close();
    EXPECT_FALSE(reader.isOpen());
}

// A smart-card service that takes calls and never answers must not hold up the reader's owner:
// close() returns without waiting for the service, and what the stuck watches say once the service
// lets them go never arrives. Needs no root.
TEST(CardReaderStuckService, CloseReturnsAndLeftWatchesStaySilent) {
#ifdef _WIN32
    GTEST_SKIP() << "the unanswering service plays pcsc-lite's";
#endif
    VirtualCardRig service;
    ASSERT_TRUE(service.startUnansweringService());
    ThaiIdCardReader reader;
    QStringList statuses;
    QObject::connect(&reader, &ThaiIdCardReader::statusChange, [&](const QString& s) { statuses << s; });
    reader.open();
    ASSERT_TRUE(service.serviceCalled(5000));
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    // Opened again, it watches anew (stuck behind the first call) and closes again.
    reader.open();
    EXPECT_TRUE(reader.isOpen());
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    // The service goes away: the stuck calls fail, and the watches end by themselves.
    service.stop();
    QTest::qWait(1500);
    EXPECT_TRUE(statuses.isEmpty()) << statuses.join('|').toStdString();
    EXPECT_EQ(reader.status(), "...");
}

} // namespace
