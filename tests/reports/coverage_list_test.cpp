// The printed list of the people a screening programme has still to reach.
#include "reports/coverage_list.h"
#include "reports/report_engine.h"

#include <gtest/gtest.h>

using namespace pexa::reports;

namespace {

// Rows count from 1 to the given number, so zero gives an empty list. Number, name and house
// change with i, while age and last_day are the same in each row.
QList<QVariantMap> people(int count) {
    QList<QVariantMap> rows;
    for (int i = 1; i <= count; ++i)
        rows << QVariantMap{{"number", QString::number(i)},
                            {"name", QStringLiteral("นางทดสอบ ลำดับที่%1").arg(i)},
                            {"age", "9"},
                            {"house", QStringLiteral("12/%1").arg(i)},
                            {"last_day", QStringLiteral("15 ม.ค. 2567")}};
    return rows;
}

// The closing true asks for the last-day column. The women's test copies this heading and turns
// the column off.
const CoverageListHeading heading{QStringLiteral("รพ.สต.บ้านทดสอบ"), QStringLiteral("ตรวจพัฒนาการเด็ก"),
                                  QStringLiteral("หมู่ 1 บ้านหนึ่ง"), QStringLiteral("1 ต.ค. 2566 - 31 ม.ค. 2567"), true};

} // namespace

TEST(CoverageList, EveryPageCarriesTheVillageThePeriodAndItsNumber) {
    const Report report = coverageToReachList(heading, people(70));
    EXPECT_EQ(report.paper.width, 210);
    EXPECT_EQ(report.paper.height, 297);
    const std::vector<PlacedPage> pages = layoutReport(report);
    // A single page would prove nothing about what repeats, so 70 rows are laid out and at least
    // two pages are required before the loop.
    ASSERT_GE(pages.size(), 2u);
    int printed = 0;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        const PlacedPage& page = pages[i];
        // find gives a pointer that is null when no element has the name, so presence is asserted
        // before the texts are read.
        ASSERT_TRUE(page.find("title") && page.find("village") && page.find("period"));
        EXPECT_EQ(page.find("title")->text, QStringLiteral("รายชื่อกลุ่มเป้าหมายที่ยังไม่ได้ตรวจพัฒนาการเด็ก"));
        // Only the start is fixed, so the line may go on after the village name.
        EXPECT_TRUE(page.find("village")->text.startsWith(QStringLiteral("หมู่ 1 บ้านหนึ่ง")));
        EXPECT_EQ(page.find("period")->text, QStringLiteral("ช่วงเวลา 1 ต.ค. 2566 - 31 ม.ค. 2567"));
        ASSERT_TRUE(page.find("pageNumber") && page.find("pageCount"));
        // The index counts from 0 and the printed number from 1, so pages[0] must read 1.
        EXPECT_EQ(page.find("pageNumber")->text, QStringLiteral("หน้า %1").arg(i + 1));
        EXPECT_EQ(page.find("pageCount")->text, QStringLiteral("/ %1").arg(pages.size()));
        // The number sits at the foot, and no row runs into it.
        const double footTop = page.find("pageNumber")->rect.top();
        // With the page 297 mm high, the number's box must lie between 277 mm and 285 mm, give or
        // take 0.01 mm.
        EXPECT_GT(footTop, 297 - 12 - 8 - 0.01);
        EXPECT_LT(page.find("pageNumber")->rect.bottom(), 297 - 12 + 0.01);
        for (const PlacedElement* name : page.findAll("name")) {
            // A row may touch the top of the foot. The 1e-6 only absorbs floating-point rounding.
            EXPECT_LE(name->rect.bottom(), footTop + 1e-6);
            ++printed;
        }
    }
    // The sum runs over all pages, so a row dropped at a page break or printed a second time would
    // change it.
    EXPECT_EQ(printed, 70);
    ASSERT_TRUE(pages[0].find("caption_last_day"));
    EXPECT_EQ(pages[0].find("caption_last_day")->text, QStringLiteral("ตรวจได้ถึงวันที่"));
}

TEST(CoverageList, TheWomensListHasNoWindowColumn) {
    CoverageListHeading women = heading;
    women.programme = QStringLiteral("คัดกรองมะเร็งเต้านม");
    women.withLastDay = false;
    const std::vector<PlacedPage> pages = layoutReport(coverageToReachList(women, people(3)));
    ASSERT_EQ(pages.size(), 1u);
    // The caption must be absent altogether, not merely printed blank.
    EXPECT_EQ(pages[0].find("caption_last_day"), nullptr);
    ASSERT_TRUE(pages[0].find("caption_age") && pages[0].find("pageNumber"));
    EXPECT_EQ(pages[0].find("caption_age")->text, QStringLiteral("อายุ (ปี)"));
    EXPECT_EQ(pages[0].find("pageNumber")->text, QStringLiteral("หน้า 1"));
    EXPECT_EQ(pages[0].findAll("name").size(), 3u);
}
