/*
 * Checks where the card's texts, lines and lab table land on one half of an A4 sheet, using
 * computed layouts and no drawing. Most tests pass visit values, lab rows, a heading and a half to
 * opdCard, run the resulting Report through layoutReport and look the placed elements up by name.
 * Expected positions are worked out here from the margin, the top of the half and opdCardScale, so
 * a change to the card's layout must be repeated in these numbers. The last test calls
 * opdCardHeading directly with plain strings. The fixtures are constants or built afresh on each
 * call, so the tests can run in any order.
 */
#include "reports/opd_card.h"
#include "reports/report_engine.h"

#include <gtest/gtest.h>

using namespace pexa::reports;

namespace {

constexpr double kMargin = 6.35;
// 148.5 - 12.7 = 135.8 mm. The margin comes off both ends of a half, so the printable areas of the
// two halves lie 12.7 mm apart around the middle of the sheet.
constexpr double kHalfHeight = 297.0 / 2 - 2 * kMargin; // printable height of one half

const QString kHeading = QStringLiteral("โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านดอนแก้ว อำเภอแม่ริม จังหวัดเชียงใหม่");
const QString kAddress = QStringLiteral("45 ม.7 ต.ดอนแก้ว อ.แม่ริม จ.เชียงใหม่");
const QString kComplaint = QStringLiteral("ปวดศีรษะ เวียนศีรษะ 2 วัน");

// Holds one entry for each of the 19 value fields that the tests count and compare. dtx2 is a null
// QVariant that still has the type Double, as a database column without a value would be; it must
// print as empty text and not as 0.
QVariantMap fullCard() {
    return {{"name_", QStringLiteral("นางสาวมาลัย ทองคำ")},
            {"age_y", 54},
            {"cid", "3100000000201"},
            {"hn", "000045678"},
            {"vstdate", QDate(2024, 8, 15)},
            {"vsttime", "10:35:00"},
            {"address_", kAddress},
            {"bw", 65.5},
            {"height", 158.0},
            {"bps", 135.0},
            {"bpd", 85.0},
            {"temperature", 36.8},
            {"hr", 80.0},
            {"pulse", 78.0},
            {"rr", 20.0},
            {"waist", 88.0},
            {"cc", kComplaint},
            {"dtx1", 126.0},
            {"dtx2", QVariant(QMetaType(QMetaType::Double))}};
}

// The names and results carry the row index (row 1 is "Lab 1" with "101"), so a test can tell from
// the text which row was placed and in what order.
QList<QVariantMap> labRows(int n) {
    QList<QVariantMap> rows;
    for (int i = 0; i < n; ++i)
        rows.append({{"lab_items_name", QStringLiteral("Lab %1").arg(i)},
                     {"lab_order_result", QString::number(100 + i)},
                     {"lab_items_normal_value", "70-100"}});
    return rows;
}

// The upper area starts at 6.35 mm and the lower one at 148.5 + 6.35 = 154.85 mm. The lower area
// then ends at 290.65 mm, one margin above the sheet's edge.
double halfTop(SheetHalf half) {
    return half == SheetHalf::Upper ? kMargin : 297.0 / 2 + kMargin;
}

// A missing element is recorded as a failure, but the test goes on with an empty static element,
// so callers can chain .rect or .text without a null check. A found element is returned by
// reference into the page, so the pages must outlive it.
const PlacedElement& element(const PlacedPage& page, const QString& name) {
    const PlacedElement* e = page.find(name);
    EXPECT_NE(e, nullptr) << name.toStdString();
    static const PlacedElement none;
    return e ? *e : none;
}

} // namespace

TEST(OpdCard, CardSitsInTheChosenHalfWithTheLayoutScaledToFit) {
    // With ten rows the unscaled card is 78 + 9 + 70 = 157 mm high, which gives s = 135.8 / 157,
    // about 0.865.
    const double s = opdCardScale();
    // The heading, the lab header and ten lab rows fill the half exactly.
    EXPECT_NEAR(s * (78 + 9 + kOpdCardLabRowsPerHalf * 7), kHalfHeight, 1e-9);
    for (SheetHalf half : {SheetHalf::Upper, SheetHalf::Lower}) {
        SCOPED_TRACE(half == SheetHalf::Upper ? "upper" : "lower");
        const Report r = opdCard(fullCard(), labRows(2), kHeading, half);
        EXPECT_EQ(r.paper.width, 210);
        EXPECT_EQ(r.paper.height, 297);
        EXPECT_EQ(r.paper.orientation, Orientation::Portrait);
        const auto pages = layoutReport(r);
        ASSERT_EQ(pages.size(), 1u);
        const PlacedPage& page = pages[0];
        const double top = halfTop(half);

        // Positions as the card gives them (mm from the printable area), heights scaled.
        struct Expect {
            const char* name;
            double x, y;
            QString text;
        };
        // x and y are the unscaled layout numbers. Only y is multiplied by s below, because the
        // layout is squeezed in height while the columns keep their full spacing.
        const Expect expected[] = {
            {"title", 64.6, 0, "ใบตรวจรักษาผู้ป่วยนอก (OPD CARD)"},
            {"centre", 49.2, 7.4, kHeading},
            {"nameLabel", 8.1, 15.8, "ชื่อ สกุล :"},
            {"ageLabel", 72.0, 15.8, "อายุ :"},
            {"cidLabel", 95.3, 15.8, "CID ::"},
            {"addressLabel", 8.2, 22.5, "ที่อยู่ :"},
            {"frame", 4.9, 29.4, ""},
            {"bwLabel", 8.2, 36.5, "น้ำหนัก :"},
            {"bpLabel", 8.2, 43.4, "ความดันโลหิต :"},
            {"dtxLabel", 130.4, 43.4, "DTX :"},
            {"ccLabel", 8.2, 56.6, "อาการสำคัญ ::"},
            {"historyLabel", 8.2, 63.2, "ซักประวัติ/ตรวจร่างกาย ::"},
            {"diagnosisLabel", 8.2, 70.9, "การวินิจฉัยโรค :"},
        };
        for (const Expect& e : expected) {
            SCOPED_TRACE(e.name);
            const PlacedElement& p = element(page, e.name);
            EXPECT_NEAR(p.rect.left(), kMargin + e.x, 1e-9);
            // For the frame in the upper half this is 6.35 + 29.4 * 0.865, about 31.8 mm.
            EXPECT_NEAR(p.rect.top(), top + e.y * s, 1e-9);
            EXPECT_EQ(p.text, e.text);
        }
        // The width keeps its 186.5 mm while the height shrinks from 40.6 to about 35.1 mm. Font
        // sizes follow the height, so 18 pt becomes about 15.6 pt.
        EXPECT_NEAR(element(page, "frame").rect.width(), 186.5, 1e-9);
        EXPECT_NEAR(element(page, "frame").rect.height(), 40.6 * s, 1e-9);
        EXPECT_EQ(element(page, "title").element.font.family, "Angsana New");
        EXPECT_NEAR(element(page, "title").element.font.pointSize, 18 * s, 1e-9);
        EXPECT_TRUE(element(page, "title").element.font.bold);
        EXPECT_NEAR(element(page, "cid").element.font.pointSize, 14 * s, 1e-9);
        EXPECT_TRUE(element(page, "generalLabel").element.font.underline);
        // The second blood pressure and the sugar after a meal sit under the first ones.
        EXPECT_NEAR(element(page, "bp2Label").rect.left(), element(page, "bp1Label").rect.left(), 1e-9);
        EXPECT_NEAR(element(page, "bp2Label").rect.top(), top + 49.7 * s, 1e-9);
        EXPECT_NEAR(element(page, "dtx2Label").rect.left(), element(page, "dtx1Label").rect.left(), 1e-9);

        // The visit's values.
        const std::pair<const char*, QString> values[] = {
            {"name_", "นางสาวมาลัย ทองคำ"},
            {"age_y", "54"},
            {"cid", "3100000000201"},
            {"hn", "000045678"},
            {"vstdate", "15 ส.ค. 2567"},
            {"vsttime", "10:35"},
            {"address_", kAddress},
            {"bw", "65.5"},
            {"height", "158"},
            {"temperature", "36.8"},
            {"hr", "80"},
            {"pulse", "78"},
            {"rr", "20"},
            {"waist", "88"},
            {"bps", "135"},
            {"bpd", "85"},
            {"dtx1", "126"},
            {"dtx2", ""},
            {"cc", kComplaint},
        };
        // Several values change on their way to the paper: the year is printed in the Buddhist era
        // (2024 + 543 = 2567), the time loses its seconds, and whole numbers lose their decimals
        // (158.0 becomes "158").
        for (const auto& [name, text] : values)
            EXPECT_EQ(element(page, name).text, text) << name;

        // The lab table follows the card: header, then one ruled row per result.
        const PlacedElement& header = element(page, "labHeader");
        EXPECT_NEAR(header.rect.top(), top + 78 * s, 1e-9);
        EXPECT_EQ(element(page, "labNameCaption").text, "ชื่อ LAB");
        EXPECT_EQ(element(page, "labResultCaption").text, "ผลการตรวจ");
        EXPECT_EQ(element(page, "labNormalCaption").text, "ค่าปกติ");
        const auto names = page.findAll("lab_items_name");
        // This has to be an ASSERT, since the lines below index into the list and would read past
        // its end if a row were missing.
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0]->text, "Lab 0");
        EXPECT_EQ(names[1]->text, "Lab 1");
        EXPECT_NEAR(names[1]->rect.top() - names[0]->rect.top(), 7 * s, 1e-9);
        EXPECT_EQ(page.findAll("lab_order_result")[1]->text, "101");
        EXPECT_TRUE(names[0]->element.font.bold);

        // Everything stays in its half, between the margins.
        const QRectF area(kMargin, top, 210 - 2 * kMargin, kHalfHeight);
        // Both the element boxes and the laid-out text lines are checked, because text can be
        // wider or higher than the box it belongs to.
        for (const PlacedElement& p : page.elements) {
            EXPECT_TRUE(area.contains(p.rect)) << p.element.name.toStdString();
            for (const PlacedLine& l : p.lines)
                EXPECT_TRUE(area.contains(l.rect)) << l.text.toStdString();
        }
    }
}

TEST(OpdCard, NoPrintedTextRunsIntoAnother) {
    const auto pages = layoutReport(opdCard(fullCard(), labRows(3), kHeading, SheetHalf::Upper));
    ASSERT_EQ(pages.size(), 1u);
    std::vector<const PlacedLine*> lines;
    std::vector<QString> owners;
    for (const PlacedElement& p : pages[0].elements)
        for (const PlacedLine& l : p.lines) {
            // The pointers reach into pages, which is const and lives until the end of the test.
            // owners runs parallel to lines and serves to name both texts in a failure message.
            lines.push_back(&l);
            owners.push_back(p.element.name);
        }
    ASSERT_GT(lines.size(), 60u);
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            // Texts on one printed line: their ink must not meet.
            const QRectF& a = lines[i]->rect;
            const QRectF& b = lines[j]->rect;
            // Baselines up to 1 mm apart count as one printed line, so texts in different font
            // sizes are still compared with each other.
            if (std::abs(lines[i]->baseline - lines[j]->baseline) > 1.0) continue;
            // Two spans overlap when each starts before the other ends. The comparisons are
            // strict, so texts that just touch, such as 10-20 and 20-30, pass.
            EXPECT_FALSE(a.left() < b.right() && b.left() < a.right())
                << owners[i].toStdString() << " / " << owners[j].toStdString();
        }

    // Each value stands on its dotted line, inside the frame where the frame holds it.
    const PlacedPage& page = pages[0];
    const QRectF frame = element(page, "frame").rect;
    // dtx2 is left out because it is null in fullCard() and has no text line to measure.
    for (const char* name : {"bw", "height", "temperature", "hr", "pulse", "rr", "waist", "bps", "bpd", "dtx1", "cc",
                             "name_", "age_y", "cid", "hn", "address_", "vstdate", "vsttime"}) {
        SCOPED_TRACE(name);
        const PlacedElement& value = element(page, name);
        // A value's dotted line is found by its name plus "Dots", for example "bwDots" or
        // "name_Dots", so renaming a field means renaming its line too.
        const PlacedElement& dots = element(page, QString::fromLatin1(name) + "Dots");
        EXPECT_TRUE(dots.element.dotted);
        ASSERT_FALSE(value.lines.empty());
        const QRectF& ink = value.lines.front().rect;
        EXPECT_GE(ink.left(), dots.rect.left() - 1e-9);
        EXPECT_LE(ink.right(), dots.rect.right() + 1e-9);
        // The dots belong between the baseline and the bottom of the text line, close under the
        // letters like handwriting on a ruled form.
        EXPECT_GT(dots.rect.top(), value.lines.front().baseline);
        EXPECT_LT(dots.rect.top(), ink.bottom());
        // Values above the frame, such as the name and the CID, skip this check.
        if (value.rect.top() > frame.top() && value.rect.bottom() < frame.bottom()) {
            EXPECT_TRUE(frame.contains(dots.rect));
        }
    }
}

TEST(OpdCard, TenLabRowsFillAHalfAndFurtherRowsContinueInTheSameHalf) {
    for (SheetHalf half : {SheetHalf::Upper, SheetHalf::Lower}) {
        SCOPED_TRACE(half == SheetHalf::Upper ? "upper" : "lower");
        const double top = halfTop(half);
        const auto full = layoutReport(opdCard(fullCard(), labRows(kOpdCardLabRowsPerHalf), kHeading, half));
        ASSERT_EQ(full.size(), 1u);
        const auto names = full[0].findAll("lab_items_name");
        ASSERT_EQ(names.size(), std::size_t(kOpdCardLabRowsPerHalf));
        // The last row must end on the bottom margin itself: too low would overflow the half, and
        // too high would mean the scale wastes space.
        EXPECT_NEAR(names.back()->rect.bottom(), top + kHalfHeight, 1e-6);

        const auto more = layoutReport(opdCard(fullCard(), labRows(kOpdCardLabRowsPerHalf + 2), kHeading, half));
        // Two rows beyond the limit give exactly one more sheet, and row indexes 10 and 11 are the
        // ones left for it.
        ASSERT_EQ(more.size(), 2u);
        const PlacedPage& next = more[1];
        // The next sheet says whose card it is, then the table's header and the remaining rows, in the
        // same half.
        EXPECT_EQ(next.find("title"), nullptr);
        EXPECT_EQ(element(next, "continuedName").text, element(more[0], "name_").text);
        EXPECT_EQ(element(next, "continuedHn").text, element(more[0], "hn").text);
        EXPECT_EQ(element(next, "continuedDate").text, element(more[0], "vstdate").text);
        // Without this check the comparison of names above would also pass if both were empty.
        EXPECT_FALSE(element(next, "continuedName").text.isEmpty());
        EXPECT_NEAR(element(next, "continuedName").rect.top(), top, 1e-9);
        EXPECT_GT(element(next, "labHeader").rect.top(), element(next, "continuedName").rect.bottom());
        // The repeated patient line belongs to continuation sheets, so a card that fits on one
        // sheet must not show it.
        EXPECT_EQ(full[0].find("continuedName"), nullptr);
        const auto rest = next.findAll("lab_items_name");
        ASSERT_EQ(rest.size(), 2u);
        EXPECT_EQ(rest[0]->text, QStringLiteral("Lab %1").arg(kOpdCardLabRowsPerHalf));
        for (const PlacedElement& p : next.elements)
            EXPECT_TRUE(QRectF(kMargin, top, 210 - 2 * kMargin, kHalfHeight).contains(p.rect));
    }
}

TEST(OpdCard, VisitWithoutLabsOrValuesPrintsTheEmptyCardAndTable) {
    const QVariantMap onlyName{{"name_", QStringLiteral("นายสมชาย ใจดี")}, {"hn", "000000202"}};
    const auto pages = layoutReport(opdCard(onlyName, {}, QString(), SheetHalf::Lower));
    ASSERT_EQ(pages.size(), 1u);
    const PlacedPage& page = pages[0];
    EXPECT_TRUE(page.findAll("lab_items_name").empty());
    ASSERT_NE(page.find("labHeader"), nullptr);
    EXPECT_FALSE(element(page, "labNameCaption").lines.empty());
    EXPECT_EQ(element(page, "name_").text, "นายสมชาย ใจดี");
    int captions = 0, dotted = 0;
    for (const PlacedElement& p : page.elements) {
        SCOPED_TRACE(p.element.name.toStdString());
        if (p.element.kind == ElementKind::Label) {
            // A caption must produce printed text even when there is no value beside it, since the
            // empty card is meant to be filled in by hand.
            EXPECT_FALSE(p.lines.empty());
            ++captions;
        }
        if (p.element.dotted) ++dotted;
        // Only the two values given in onlyName may print; a missing column must leave its field
        // blank.
        if (p.element.kind == ElementKind::Field && p.element.name != "name_" && p.element.name != "hn") {
            EXPECT_TRUE(p.lines.empty());
        }
    }
    EXPECT_GE(captions, 30);
    EXPECT_EQ(dotted, 23); // every value (19) and every blank (4) keeps its line to write on
}

TEST(OpdCard, HeadingJoinsNameDistrictAndProvince) {
    const QString centre = QStringLiteral("โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านดอนแก้ว");
    struct Case {
        QString district, province, expected;
    };
    // A bare name gets its full prefix, a name that already has the short or the long prefix keeps
    // it without a second one, and an empty part disappears together with its prefix.
    const Case cases[] = {
        {"แม่ริม", "เชียงใหม่", centre + " อำเภอแม่ริม จังหวัดเชียงใหม่"},
        {"อ.แม่ริม", "จ.เชียงใหม่", centre + " อ.แม่ริม จ.เชียงใหม่"},
        {"อำเภอแม่ริม ", " จังหวัดเชียงใหม่", centre + " อำเภอแม่ริม จังหวัดเชียงใหม่"},
        {"", "เชียงใหม่", centre + " จังหวัดเชียงใหม่"},
        {"", "", centre},
    };
    // The centre is passed with a trailing space, so the exact comparison also proves that outer
    // spaces are trimmed and parts are joined by a single one.
    for (const Case& c : cases)
        EXPECT_EQ(opdCardHeading(centre + " ", c.district, c.province), c.expected) << c.expected.toStdString();
    // With the centre and the province empty, no stray space may remain before or after the
    // district.
    EXPECT_EQ(opdCardHeading("", "แม่ริม", ""), "อำเภอแม่ริม");
}
