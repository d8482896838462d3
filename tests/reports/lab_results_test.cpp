/*
 * Checks a person's laboratory result sheet, first as placed by the layout and then as words read
 * back from the rendered PDF. Each row carries one lab item along with the details of the person,
 * which print once in a frame at the top while the items follow as framed rows. Expected positions
 * are sums of the margin, the band heights and an offset inside the band, so a change to one band
 * height moves everything expected below it.
 */
#include "reports/lab_results.h"
#include "reports/report_engine.h"
#include "support/pdf_text.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pexa::reports;
using pexa::test::findText;
using pexa::test::readPdfText;

namespace {

// Used for the left and the top margin alike, so it is added to horizontal and vertical offsets.
constexpr double kMargin = 6.35;

// Only the item's name, result and normal value vary. The person's details repeat in each row, as
// one row stands for one item and not for one person.
QVariantMap labRow(const QString& name, const QString& result, const QString& normal) {
    return {{"cid", "3100000000011"},
            {"order_date", QDate(2024, 3, 5)},
            {"patient_name", QStringLiteral("นางสมศรี ใจดี")},
            {"addrpart", "12/3"},
            {"moopart", "4"},
            {"full_name", QStringLiteral("ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่")},
            {"lab_items_name", name},
            {"lab_order_result", result},
            {"lab_items_normal_value", normal}};
}

QList<QVariantMap> threeItems() {
    return {labRow("Total cholesterol", "212", "< 200 mg/dL"), labRow("HbA1C", "6.1", "4.0 - 6.0 %"),
            labRow("eGFR", "88", "> 90")};
}

} // namespace

TEST(LabResults, PaperBandsAndColumnsAreThoseOfTheLayout) {
    const Report r = labResults(threeItems(), "Vardola");
    EXPECT_EQ(r.paper.width, 210);
    EXPECT_EQ(r.paper.height, 297);
    EXPECT_EQ(r.paper.margins.left, kMargin);
    EXPECT_EQ(r.paper.margins.top, kMargin);
    EXPECT_EQ(r.title.height, 28.31);
    EXPECT_EQ(r.pageHeader.height, 9.79);
    EXPECT_EQ(r.detail.height, 7.67);
    EXPECT_FALSE(r.summary.isPresent());

    const auto pages = layoutReport(r);
    // Margin, title, captions and three rows end at 6.35 + 28.31 + 9.79 + 3 * 7.67 = 67.46 mm, far
    // above the foot of the page.
    ASSERT_EQ(pages.size(), 1u);
    const PlacedPage& page = pages[0];
    // A missing element is recorded as a failure and yields an empty rectangle, so the remaining
    // checks still run without a null pointer. ASSERT could not be used here, because it returns
    // no value and the lambda has to return one.
    auto at = [&](const char* name) {
        const PlacedElement* e = page.find(QString::fromLatin1(name));
        EXPECT_NE(e, nullptr) << name;
        return e ? e->rect : QRectF();
    };
    // The hospital's name follows the fixed words directly, with no space between them.
    EXPECT_EQ(page.find("title")->text, "ผล LAB โรงพยาบาลVardola");
    EXPECT_EQ(page.find("title")->element.font.pointSize, 18);
    EXPECT_TRUE(page.find("title")->element.font.bold);
    const QRectF frame = at("personFrame");
    EXPECT_NEAR(frame.left(), kMargin + 4.50, 1e-9);
    EXPECT_NEAR(frame.top(), kMargin + 7.31, 1e-9);
    EXPECT_NEAR(frame.width(), 186.65, 1e-9);
    // The frame ends 7.31 + 20.21 = 27.52 mm below the margin, still inside the title band of
    // 28.31 mm.
    EXPECT_NEAR(frame.height(), 20.21, 1e-9);
    // The title sits centred above the frame; the person's lines inside it.
    EXPECT_LE(at("title").bottom(), frame.top() + 1e-9);
    for (const char* name : {"nameLabel", "patient_name", "dateLabel", "order_date", "cidLabel", "cid", "addressLabel",
                             "addrpart", "mooLabel", "moopart", "full_name"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(frame.contains(at(name)));
    }
    // The order date prints in year-month-day form with the year unchanged at 2024.
    EXPECT_EQ(page.find("order_date")->text, "2024-03-05");
    EXPECT_EQ(page.find("patient_name")->element.font.pointSize, 16);
    EXPECT_FALSE(page.find("patient_name")->element.font.bold);

    // Captions and cells start at the layout's columns; the dividers fall between them.
    const double header = kMargin + 28.31;
    EXPECT_NEAR(at("headerBox").top(), header, 1e-9);
    EXPECT_NEAR(at("headerBox").width(), 210 - 2 * kMargin, 1e-9);
    EXPECT_TRUE(page.find("headerBox")->element.filled);
    // Offsets count from the left margin. The dividers have the same offsets in the header and in
    // the rows, so they meet in one line. The normal value starts at 136.26 mm, a little left of
    // its caption at 139.44 mm.
    const struct {
        const char* name;
        double left;
    } columns[] = {{"nameCaption", 11.38},      {"resultCaption", 62.97},           {"normalCaption", 139.44},
                   {"headerDivider1", 58.21},   {"headerDivider2", 130.97},         {"lab_items_name", 11.38},
                   {"lab_order_result", 62.97}, {"lab_items_normal_value", 136.26}, {"rowDivider1", 58.21},
                   {"rowDivider2", 130.97}};
    for (const auto& c : columns) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(at(c.name).left(), kMargin + c.left, 1e-9);
    }

    // One framed row per lab item, one under the other.
    const auto frames = page.findAll("rowFrame");
    ASSERT_EQ(frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The rows' tops are expected at 44.45, 52.12 and 59.79 mm, so each frame starts where the
        // one above ends.
        EXPECT_NEAR(frames[i]->rect.top(), header + 9.79 + i * 7.67, 1e-9);
        EXPECT_NEAR(frames[i]->rect.height(), 7.67, 1e-9);
    }
    const auto names = page.findAll("lab_items_name");
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[1]->text, "HbA1C");
    EXPECT_TRUE(names[1]->element.font.bold);
    EXPECT_EQ(page.findAll("lab_items_normal_value")[0]->text, "< 200 mg/dL");
}

TEST(LabResults, ManyItemsRunOnToMorePagesWithTheCaptionsOnEach) {
    QList<QVariantMap> rows;
    // Sixty rows need 60 * 7.67 = 460.2 mm, more than one sheet of 297 mm can hold.
    for (int i = 0; i < 60; ++i)
        rows << labRow(QStringLiteral("Item %1").arg(i), "1", "0-2");
    const auto pages = layoutReport(labResults(rows, "Vardola"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[1].find("nameCaption"), nullptr);
    // The captions repeat on the second page, but the person's frame belongs to the first page
    // only.
    EXPECT_EQ(pages[1].find("personFrame"), nullptr);
    // The sum over both pages shows that the break loses no item, wherever it falls.
    EXPECT_EQ(pages[0].findAll("rowFrame").size() + pages[1].findAll("rowFrame").size(), 60u);
}

TEST(LabResults, PdfShowsTheTitleThePersonAndTheItems) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("lab.pdf");
    QString error;
    ASSERT_TRUE(renderReportToPdf(labResults(threeItems(), "Vardola"), pdf, &error)) << error.toStdString();
    if (!pexa::test::havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->pages.size(), 1);
    EXPECT_NEAR(text->pages[0].width(), 210, 0.5);
    // These texts need only occur somewhere in the PDF. Their order and positions are checked
    // further down.
    for (const QString& s :
         {QStringLiteral("ผล LAB โรงพยาบาลVardola"), QStringLiteral("NAME :"), QStringLiteral("นางสมศรี ใจดี"),
          QStringLiteral("3100000000011"), QStringLiteral("2024-03-05"), QStringLiteral("ชื่อ LAB"),
          QStringLiteral("ผลการตรวจ"), QStringLiteral("ค่าปกติ"), QStringLiteral("Total cholesterol"),
          QStringLiteral("212"), QStringLiteral("eGFR")}) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_TRUE(findText(*text, s).has_value());
    }
    // The items print in their order, each on its own row below the captions.
    const auto caption = findText(*text, "ผลการตรวจ");
    const auto first = findText(*text, "Total cholesterol");
    const auto last = findText(*text, "eGFR");
    // The searches give optionals, so all three must have found something before their positions
    // are read.
    ASSERT_TRUE(caption && first && last);
    EXPECT_LT(caption->yMin, first->yMin);
    // The first and the third item are two rows apart, which makes 15.34 mm.
    EXPECT_NEAR(last->yMin - first->yMin, 2 * 7.67, 0.5);
    EXPECT_NEAR(first->xMin, kMargin + 11.38, 0.5);
}
