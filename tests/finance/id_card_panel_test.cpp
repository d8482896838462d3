/*
 * Drives the identity-card part of TMain_financeFrm through its own widgets while a virtual rig
 * puts cards in and pulls them out. A test presses cxButton1 and then polls the labels, the memo
 * and the photo, because the card's data appears some time after the click returns. SetUp just
 * builds the rig. Tests that need a card call start() before they open the form, and the last one
 * leaves that call out to get the missing-service status.
 */
#include "finance/main_finance.h"
#include "support/gui.h"
#include "support/virtual_card.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

class IdCardPanel : public ::testing::Test {
protected:
    // Where the rig cannot run, the skip leaves SetUp at once, so rig stays null and the test body
    // is not entered.
    void SetUp() override {
        const QString why = VirtualCardRig::unavailable();
        if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
        rig = std::make_unique<VirtualCardRig>();
    }
    // Callers use the result at once, so the name must belong to a widget of type T in this
    // window.
    template <typename T> static T* named(QWidget& f, const char* name) {
        T* w = f.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString status(QWidget& f) { return named<QLabel>(f, "cxLabel1")->text(); }
    static QString memo(QWidget& f) { return named<QPlainTextEdit>(f, "Memo1")->toPlainText(); }
    static QSize photoSize(QWidget& f) { return named<QLabel>(f, "Image2")->pixmap().size(); }
    std::unique_ptr<VirtualCardRig> rig;
};

TEST_F(IdCardPanel, ShowsTheCardReadAndASecondCardReplacesIt) {
    ASSERT_TRUE(rig->start()) << rig->log().toStdString();
    TMain_financeFrm f;
    f.show();
    EXPECT_EQ(status(f), "...");
    QTest::mouseClick(named<QPushButton>(f, "cxButton1"), Qt::LeftButton);
    ASSERT_TRUE(rig->insert(1));
    // The text is shown before the photo, so once a photo is there the memo and the number can be
    // checked without a further wait.
    ASSERT_TRUE(waitUntil([&] { return !photoSize(f).isEmpty(); }, 10000)) << status(f).toStdString();
    for (const char* line : {"ชื่อ-สกุล: นาง วิไล กลางทดลอง", "Name: Mrs. Wilai Klangthodlong", "วันเกิด: 7 ตุลาคม 2521",
                             "ที่อยู่: 4 หมู่ที่ 2 ตำบลบ้านทดสอบ อำเภอเมืองตัวอย่าง จังหวัดตัวอย่าง"})
        EXPECT_TRUE(memo(f).contains(QString::fromUtf8(line))) << line << "\n" << memo(f).toStdString();
    EXPECT_EQ(named<QLabel>(f, "cxLabel3")->text(), "3990107919016");
    EXPECT_EQ(photoSize(f), QSize(180, 220)); // 90 x 110, fitted to the frame
    EXPECT_EQ(status(f), "อ่านบัตรเรียบร้อย");

    ASSERT_TRUE(rig->insert(2)); // the first is pulled out as the second goes in
    // The first photo is still showing here, so "not empty" would pass at once. The widths differ,
    // 180 against 176, and that tells the second card's photo from the first.
    ASSERT_TRUE(waitUntil([&] { return photoSize(f) == QSize(176, 220); }, 10000)) << status(f).toStdString();
    EXPECT_TRUE(memo(f).contains("ชื่อ-สกุล: นาย ธนากร กลางทดลอง")) << memo(f).toStdString();
    EXPECT_FALSE(memo(f).contains("วิไล"));
    EXPECT_EQ(named<QLabel>(f, "cxLabel3")->text(), "3990115838020");

    // Pulled out while the photo is read: the status says so, and no earlier photo stands beside
    // this card's text.
    ASSERT_TRUE(rig->insert(1, true));
    // The number appears ahead of the photo, which gives a moment when the card is known but its
    // reading has not ended.
    ASSERT_TRUE(waitUntil([&] { return named<QLabel>(f, "cxLabel3")->text() == "3990107919016"; }, 10000));
    ASSERT_TRUE(rig->remove());
    EXPECT_TRUE(waitUntil([&] { return status(f) == "บัตรถูกถอดออกก่อนอ่านเสร็จ กรุณาเสียบบัตรใหม่"; }, 5000))
        << status(f).toStdString();
    EXPECT_TRUE(photoSize(f).isEmpty());
}

TEST_F(IdCardPanel, ShowsACardAlreadyInTheReaderOnConnect) {
    ASSERT_TRUE(rig->start()) << rig->log().toStdString();
    ASSERT_TRUE(rig->insert(1));
    for (int opening = 0; opening < 2; ++opening) { // the second finds the card surely in the reader
        SCOPED_TRACE(opening);
        TMain_financeFrm f;
        f.show();
        QTest::mouseClick(named<QPushButton>(f, "cxButton1"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !photoSize(f).isEmpty(); }, 10000)) << status(f).toStdString();
        EXPECT_EQ(named<QLabel>(f, "cxLabel3")->text(), "3990107919016");
    }
}

TEST_F(IdCardPanel, WithoutTheSmartCardServiceTheStatusSaysSo) {
    TMain_financeFrm f;
    f.show();
    QTest::mouseClick(named<QPushButton>(f, "cxButton1"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return status(f) == "ไม่พบบริการสมาร์ทการ์ด (PC/SC) ในเครื่องนี้"; }, 5000))
        << status(f).toStdString();
    EXPECT_TRUE(f.isVisible());
}

} // namespace
