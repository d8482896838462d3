/*
 * Checks the day register and the tube stickers of the laboratory at two levels: the positions
 * that the layout computes, and the words read back from the rendered PDF. Sample rows go through
 * a report builder, then through layoutReport, whose placed elements are looked up by name and row
 * and compared in millimetres. The PDF tests lay out and render the same report, so the layout
 * serves as the expected position for each printed word. They render first and skip the reading
 * part when pdftotext is not installed, so a failure to render still shows on such a machine.
 */
#include "reports/lab_request.h"
#include "reports/report_engine.h"
#include "support/pdf_text.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace pexa::reports;
using pexa::test::findText;
using pexa::test::readPdfText;
namespace col = pexa::reports::lab_register;

namespace {

// Placed rectangles are measured from the page's edge and the column offsets from the left margin,
// so this is added to an offset before the two are compared.
constexpr double kMargin = 1.27;
// Allowed distance between a word's place in the PDF and its place in the layout. Comparisons
// within the layout alone mostly use 1e-9 instead.
constexpr double kTolerance = 0.5; // mm
const QString kCentre = QStringLiteral("โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านทดสอบ อำเภอเมืองตัวอย่าง จังหวัดตัวอย่าง");

// The values keep their own types (int, QDate, double) so that the report has to format them:
// 158.0 must come out as "158" and the date as day/month/year. Address, age, date and measurements
// are the same for each registration. Leaving out the last argument gives an empty other_clinic.
QVariantMap registration(int number, const QString& name, const QString& cid, const QString& clinic,
                         const QString& other = {}) {
    return {{"number_in_date", number},
            {labPersonName, name},
            {"age_y", 67},
            {"cid", cid},
            {"addr", QStringLiteral("12/3 หมู่ 4 ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง")},
            {"vstdate", QDate(2024, 8, 15)},
            {"clinic_ncd", clinic},
            {"other_clinic", other},
            {"fbs", 126.0},
            {"bw_", 61.5},
            {"height_", 158.0}};
}

// Row indexes count from 0. The result points into page.elements, so it is valid only as long as
// the page is, and it is null when the row has no element of that name.
const PlacedElement* inRow(const PlacedPage& page, const QString& name, int row) {
    for (const PlacedElement& e : page.elements)
        if (e.element.name == name && e.row == row) return &e;
    return nullptr;
}

// Every printed line of the element lies between the two rulings (and within its band's height).
void expectWithin(const PlacedElement& e, double left, double right) {
    // An element without lines would pass the loop below unchecked, so it fails here. ASSERT in a
    // helper leaves only the helper, and the calling test goes on.
    ASSERT_FALSE(e.lines.empty()) << e.element.name.toStdString();
    for (const PlacedLine& line : e.lines) {
        // Both edges are offsets from the left margin. It is each line's own rectangle that is
        // compared, not the element's box, which may be wider than its text.
        EXPECT_GE(line.rect.left(), kMargin + left) << e.element.name.toStdString() << " " << line.text.toStdString();
        EXPECT_LE(line.rect.right(), kMargin + right) << e.element.name.toStdString() << " " << line.text.toStdString();
    }
}

// Whether the PDF has the first word of a placed line on the page where the layout put the line.
bool printedAt(const pexa::test::PdfText& pdf, const PlacedLine& line, int page = 0) {
    // The PDF is read as separate words, so a line is recognised by the part before its first
    // space, folded the same way on both sides. The word's top-left corner must then match the
    // line's within kTolerance.
    const QString first = pexa::test::foldForComparison(line.text.split(u' ').first());
    for (const pexa::test::PdfWord& w : pdf.words)
        if (w.page == page && pexa::test::foldForComparison(w.text) == first &&
            std::abs(w.xMin - line.rect.left()) <= kTolerance && std::abs(w.yMin - line.rect.top()) <= kTolerance)
            return true;
    return false;
}

} // namespace

TEST(LabDayRegister, HeaderRowsAndSignaturesSitInTheirRuledColumns) {
    // The registration numbered 2 is given first on purpose: the rows must print in the order of
    // the list, not sorted by number. Only this first one has other clinics, so both the filled
    // and the empty case are covered.
    const QList<QVariantMap> rows = {
        registration(2, QStringLiteral("นางสมศรี ใจดี"), "3100000000201", "DM, HT, ", "ไตวาย ,Elyte"),
        registration(1, QStringLiteral("นายสมชาย รักษ์สุขภาพดีเยี่ยม"), "3100000000202", "DM, HT, ไขมัน, Gout "),
    };
    const Report r = labDayRegister(rows, kCentre);
    EXPECT_EQ(r.paper.width, 297);
    EXPECT_EQ(r.paper.height, 210);
    EXPECT_EQ(r.paper.orientation, Orientation::Landscape);
    EXPECT_EQ(r.paper.margins.left, 1.27);
    EXPECT_EQ(r.paper.margins.right, 1.27);
    EXPECT_EQ(r.paper.margins.top, 0);
    EXPECT_EQ(r.pageHeader.height, 43.66);
    EXPECT_EQ(r.detail.height, 16.93);
    EXPECT_EQ(r.summary.height, 31.75);

    const auto pages = layoutReport(r);
    // Header, two rows and signatures take 43.66 + 2 * 16.93 + 31.75 = 109.27 mm of the 210 mm, so
    // all of it belongs on one page.
    ASSERT_EQ(pages.size(), 1u);
    const PlacedPage& page = pages[0];

    const PlacedElement* title = page.find("title");
    ASSERT_TRUE(title);
    // The printed line's left edge is compared, at 1.27 + 120.12 = 121.39 mm from the page's edge.
    EXPECT_NEAR(title->lines.front().rect.left(), kMargin + 120.12, 1e-9);
    EXPECT_EQ(title->text, "ใบนำส่งตรวจ LAB  ในผู้ป่วย DM และ HT");
    EXPECT_TRUE(title->element.font.bold);
    EXPECT_EQ(title->element.font.pointSize, 16);
    const PlacedElement* centre = page.find("centre");
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->text, kCentre);
    // The boxes of the two lines may overlap by up to 0.5 mm. The centre's name must still end
    // above 18.79 mm, where the ruled header begins.
    EXPECT_GT(centre->lines.front().rect.top(), title->lines.front().rect.bottom() - 0.5);
    EXPECT_LT(centre->lines.front().rect.bottom(), 18.79);

    // Each caption inside its column of the header row.
    struct Caption {
        const char* name;
        double left, right;
        const char* text;
    };
    // A column ends where the next one starts, so each right edge is the left edge of its
    // neighbour. resultsCaption is the exception: it spans the seven result columns, from BUN up
    // to the DM/HT column.
    const Caption captions[] = {
        {"numberCaption", col::number, col::name, "ลำดับ"},
        {"nameCaption", col::name, col::age, "ชื่อ - สกุล"},
        {"ageCaption", col::age, col::hn, "อายุ"},
        {"hnCaption", col::hn, col::cid, "HN"},
        {"cidCaption", col::cid, col::address, "บัตรประชาชน"},
        {"addressCaption", col::address, col::collected, "ที่อยู่"},
        {"collectedCaption", col::collected, col::sent, "ว/ด/ป"},
        {"collectedCaption2", col::collected, col::sent, "เก็บตัวอย่าง"},
        {"sentCaption2", col::sent, col::bun, "ส่งตัวอย่าง"},
        {"resultsCaption", col::bun, col::clinic, "ผลการตรวจทางห้องปฏิบัติการ"},
        {"BUN", col::bun, col::cre, "BUN"},
        {"Cre", col::cre, col::chol, "Cre"},
        {"Chol", col::chol, col::tg, "Chol"},
        {"TG", col::tg, col::hdl, "TG"},
        {"HDL", col::hdl, col::ldl, "HDL"},
        {"LDL", col::ldl, col::hba1c, "LDL"},
        {"HbA1C", col::hba1c, col::clinic, "HbA1C"},
        {"clinicCaption", col::clinic, col::fbs, "กรุณาระบุ"},
        {"clinicCaption2", col::clinic, col::fbs, "DM/HT"},
        {"fbsCaption", col::fbs, col::right, "FBS"},
    };
    for (const Caption& c : captions) {
        SCOPED_TRACE(c.name);
        const PlacedElement* e = page.find(c.name);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->text, QString::fromUtf8(c.text));
        expectWithin(*e, c.left, c.right);
        // The ruled part of the header runs from 18.79 mm down to the band's end at 43.66 mm.
        EXPECT_GE(e->lines.front().rect.top(), 18.79);
        EXPECT_LE(e->lines.front().rect.bottom(), 43.66);
    }
    // Two-line captions: the first line above the second.
    EXPECT_LT(page.find("collectedCaption")->lines.front().rect.bottom(),
              page.find("collectedCaption2")->lines.front().rect.top() + 0.1);
    // The caption over the results must end strictly above the names of its sub-columns.
    EXPECT_LT(page.find("resultsCaption")->lines.front().rect.bottom(), page.find("BUN")->lines.front().rect.top());

    // The header's rulings run at every column edge; the results' sub-columns start under their caption.
    std::vector<double> headerRules;
    // The band is part of the condition so that vertical lines of other bands do not get into the
    // list. The rulings are kept in the order in which the page holds them, and the comparison
    // below goes by index, so the header has to place them from left to right.
    for (const PlacedElement& e : page.elements)
        if (e.band == BandKind::PageHeader && e.element.kind == ElementKind::VLine)
            headerRules.push_back(e.rect.left());
    // The closing ruling is expected 0.25 mm inside col::right, while the horizontal line at the
    // header's top reaches col::right itself.
    const std::vector<double> edges = {col::number,  col::name,      col::age,         col::hn,  col::cid,
                                       col::address, col::collected, col::sent,        col::bun, col::cre,
                                       col::chol,    col::tg,        col::hdl,         col::ldl, col::hba1c,
                                       col::clinic,  col::fbs,       col::right - 0.25};
    // Equal sizes are asserted first because the loop indexes both lists.
    ASSERT_EQ(headerRules.size(), edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i)
        EXPECT_NEAR(headerRules[i], kMargin + edges[i], 1e-9);
    EXPECT_NEAR(page.find("headerTop")->rect.top(), 18.79, 1e-9);
    EXPECT_NEAR(page.find("headerTop")->rect.right(), kMargin + col::right, 1e-9);

    // One row per registration, in the order given, each 16.93 mm under the one before.
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // Row 0 starts at 43.66 mm, right under the header, and row 1 at 60.59 mm.
        const double top = 43.66 + row * 16.93;
        const QVariantMap& data = rows[row];
        const PlacedElement* rule = inRow(page, "rowRule", row);
        ASSERT_TRUE(rule);
        EXPECT_NEAR(rule->rect.bottom(), top + 16.93, 1e-9);
        struct Field {
            const char* name;
            double left, right;
            QString text;
        };
        // Fixed strings stand where the report formats a value. Both dates come from the single
        // vstdate and show the Buddhist year, 2024 + 543 = 2567, and 126.0 loses its decimal. The
        // other texts must come through exactly as given, trailing comma and space included.
        const Field fields[] = {
            {"number_in_date", col::number, col::name, data.value("number_in_date").toString()},
            {"name", col::name, col::age, data.value(labPersonName).toString()},
            {"bwLabel", col::name, col::age, "นน. ::"},
            {"bw_", col::name, col::age, "61.5"},
            {"heightLabel", col::name, col::age, "สส. ::"},
            {"height_", col::name, col::age, "158"},
            {"age_y", col::age, col::hn, "67"},
            {"cid", col::cid, col::address, data.value("cid").toString()},
            {"collectedDate", col::collected, col::sent, "15/08/2567"},
            {"sentDate", col::sent, col::bun, "15/08/2567"},
            {"clinic_ncd", col::clinic, col::fbs, data.value("clinic_ncd").toString()},
            {"fbs", col::fbs, col::right, "126"},
        };
        for (const Field& f : fields) {
            SCOPED_TRACE(f.name);
            const PlacedElement* e = inRow(page, f.name, row);
            ASSERT_TRUE(e);
            EXPECT_EQ(e->text, f.text);
            expectWithin(*e, f.left, f.right);
            EXPECT_GE(e->lines.front().rect.top(), top);
            EXPECT_LE(e->lines.front().rect.bottom(), top + 16.93);
        }
        // The name over its line, weight and height under it, side by side.
        const PlacedElement* name = inRow(page, "name", row);
        const PlacedElement* nameRule = inRow(page, "nameRule", row);
        // The name may reach up to 0.5 mm into its line, and the weight's label gets the same
        // allowance on the other side.
        EXPECT_LT(name->lines.front().rect.bottom(), nameRule->rect.top() + 0.5);
        EXPECT_GT(inRow(page, "bwLabel", row)->lines.front().rect.top(), nameRule->rect.bottom() - 0.5);
        // These three comparisons form a chain from left to right: weight label, weight, height
        // label, height. No text may touch the next.
        EXPECT_LT(inRow(page, "bwLabel", row)->lines.front().rect.right(),
                  inRow(page, "bw_", row)->lines.front().rect.left());
        EXPECT_LT(inRow(page, "bw_", row)->lines.front().rect.right(),
                  inRow(page, "heightLabel", row)->lines.front().rect.left());
        EXPECT_LT(inRow(page, "heightLabel", row)->lines.front().rect.right(),
                  inRow(page, "height_", row)->lines.front().rect.left());
        // The address wraps inside its column and the row.
        const PlacedElement* addr = inRow(page, "addr", row);
        expectWithin(*addr, col::address, col::collected);
        // A clipped address could still lie within all the limits, so it is checked separately
        // that nothing was cut off.
        EXPECT_FALSE(addr->clipped);
        EXPECT_GE(addr->lines.front().rect.top(), top);
        EXPECT_LE(addr->lines.back().rect.bottom(), top + 16.93);
        // The results' columns are left for handwriting: nothing prints between BUN and the DM/HT column.
        for (const PlacedElement& e : page.elements) {
            // The header prints its captions over the same columns, so only elements of the
            // current row are looked at.
            if (e.row != row) continue;
            for (const PlacedLine& line : e.lines) {
                // A line enters the blank block when it ends right of the BUN edge and also starts
                // left of the DM/HT edge. Text that only touches an edge is allowed.
                EXPECT_FALSE(line.rect.right() > kMargin + col::bun && line.rect.left() < kMargin + col::clinic)
                    << line.text.toStdString();
            }
        }
    }
    EXPECT_EQ(inRow(page, "other_clinic", 0)->text, "ไตวาย ,Elyte");
    // The other clinics print under the DM/HT text, with up to 0.5 mm of overlap between the line
    // boxes.
    EXPECT_GT(inRow(page, "other_clinic", 0)->lines.front().rect.top(),
              inRow(page, "clinic_ncd", 0)->lines.front().rect.bottom() - 0.5);
    // With an empty value the element is still placed, so the lookup gives a valid pointer, but it
    // has no printed lines.
    EXPECT_TRUE(inRow(page, "other_clinic", 1)->lines.empty());

    // The signatures follow the last row.
    for (const char* name : {"requestBy", "reportBy", "requestPosition", "reportPosition"}) {
        SCOPED_TRACE(name);
        const PlacedElement* e = page.find(name);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->band, BandKind::Summary);
        // The lower limit is 43.66 + 2 * 16.93 = 77.52 mm, the bottom of the second row.
        EXPECT_GE(e->rect.top(), 43.66 + 2 * 16.93);
    }
    EXPECT_EQ(page.find("requestBy")->text, "Request by");
    EXPECT_EQ(page.find("reportBy")->text, "Report by");
    EXPECT_EQ(page.find("requestPosition")->text, "ตำแหน่ง");
    // The dotted or ruled text after the left-hand position must stop before the right-hand
    // signature block begins.
    EXPECT_LT(page.find("requestPositionLine")->lines.front().rect.right(),
              page.find("reportBy")->lines.front().rect.left());
}

TEST(LabDayRegister, ALongDayRepeatsTheHeaderOnEveryPage) {
    QList<QVariantMap> rows;
    // The counter is padded to two digits, which keeps each cid at 13 digits: 1 gives
    // 3100000000201 and 12 gives 3100000000212.
    for (int i = 1; i <= 12; ++i)
        rows << registration(i, QStringLiteral("นางทดสอบ ลำดับ%1").arg(i),
                             QStringLiteral("31000000002%1").arg(i, 2, 10, QChar('0')), "DM, ");
    const auto pages = layoutReport(labDayRegister(rows, kCentre));
    // 210 mm holds the header and nine rows.
    ASSERT_EQ(pages.size(), 2u);
    int printed = 0;
    for (const PlacedPage& page : pages) {
        ASSERT_TRUE(page.find("title"));
        EXPECT_NEAR(page.find("headerTop")->rect.top(), 18.79, 1e-9);
        for (const PlacedElement& e : page.elements) {
            if (e.element.name != "number_in_date") continue;
            ++printed;
            // The row index runs on across pages instead of starting again: the tenth registration
            // has row 9 and prints 10.
            EXPECT_EQ(e.text, QString::number(e.row + 1));
            EXPECT_LE(e.rect.bottom(), 210.0 + 1e-9);
        }
    }
    // Twelve over both pages together, so the page break neither drops nor repeats a row.
    EXPECT_EQ(printed, 12);
    // The signatures come once, after the last row, and not at the foot of each page.
    EXPECT_FALSE(pages[0].find("requestBy"));
    EXPECT_TRUE(pages[1].find("requestBy"));
}

TEST(LabDayRegister, PdfPrintsEachRowAtTheLayoutsPositions) {
    const QList<QVariantMap> rows = {registration(1, QStringLiteral("นางสมศรี ใจดี"), "3100000000201", "DM, HT, "),
                                     registration(2, QStringLiteral("นายมานะ ขยัน"), "3100000000202", "HT, ")};
    const Report r = labDayRegister(rows, kCentre);
    const auto layout = layoutReport(r);
    // The directory is deleted together with its contents when this object goes out of scope, so
    // the PDF has to be read before the test ends.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("register.pdf");
    QString error;
    ASSERT_TRUE(renderReportToPdf(r, pdf, &error)) << error.toStdString();
    if (!pexa::test::havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->pages.size(), 1);
    EXPECT_NEAR(text->pages[0].width(), 297, 0.2);
    EXPECT_NEAR(text->pages[0].height(), 210, 0.2);

    const auto title = findText(*text, "ใบนำส่งตรวจ LAB");
    ASSERT_TRUE(title);
    EXPECT_NEAR(title->xMin, kMargin + 120.12, kTolerance);
    // Each printed text where the layout put it.
    for (int row = 0; row < 2; ++row) {
        // These fields cover the row from its left end to the DM/HT column. Only the first line of
        // each is looked for in the PDF.
        for (const char* name : {"number_in_date", "name", "age_y", "cid", "collectedDate", "sentDate", "clinic_ncd"}) {
            SCOPED_TRACE(std::to_string(row) + name);
            const PlacedElement* e = inRow(layout[0], name, row);
            // An element may exist without lines, as an empty field does, so both are checked
            // before front() is used.
            ASSERT_TRUE(e && !e->lines.empty());
            EXPECT_TRUE(printedAt(*text, e->lines.front())) << e->lines.front().text.toStdString();
        }
    }
    // Rows in the order given: the first registration above the second.
    EXPECT_LT(findText(*text, "3100000000201")->yMin, findText(*text, "3100000000202")->yMin);
}

TEST(LabTubeStickers, EachRowPrintsTwoIdenticalStickers) {
    const QVariantMap row = {{labPersonName, QStringLiteral("นางสมศรี ใจดี")},
                             {"addr", QStringLiteral("12/3 หมู่ 4 ต.บ้านทดสอบ อ.เมืองตัวอย่าง จ.ตัวอย่าง")},
                             {"number_in_date", 7}};
    const Report r = labTubeStickers({row});
    EXPECT_EQ(r.paper.width, 81.28);
    EXPECT_EQ(r.paper.height, 62.48);
    EXPECT_EQ(r.paper.margins.left, 1.27);
    EXPECT_EQ(r.paper.margins.right, 1.27);
    EXPECT_EQ(r.detail.height, 38.89);

    const auto pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 1u);
    const PlacedPage& page = pages[0];
    // One detail band holds both stickers, so each is 19.445 mm high.
    const double half = 38.89 / 2;
    struct Expect {
        const char* name;
        double x, y; // mm from the sticker's top-left
        QString text;
    };
    // Positions are relative to one sticker and hold for both copies. The divider and the number's
    // box are drawn shapes, so their expected text is empty.
    const Expect expected[] = {
        {"nameLabel", 1.0, 1.0, "ชื่อ สกุล"},  {"name", 11.5, 0.6, row.value(labPersonName).toString()},
        {"addrLabel", 1.0, 7.0, "ที่อยู่"},     {"addr", 9.0, 7.0, row.value("addr").toString()},
        {"divider", 62.18, 0, ""},          {"numberBox", 64.2, 2.0, ""},
        {"numberLabel", 64.2, 2.5, "ลำดับ"}, {"number_in_date", 64.45, 7.5, "7"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const auto both = page.findAll(QString::fromLatin1(e.name));
        // Exactly two copies are required before they are indexed. The first is taken as the upper
        // sticker.
        ASSERT_EQ(both.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(both[i]->rect.left(), kMargin + e.x, 1e-9);
            // No margin is added vertically, as the band starts at the paper's top edge. The
            // second name, for example, is expected at 19.445 + 0.6 = 20.045 mm.
            EXPECT_NEAR(both[i]->rect.top(), i * half + e.y, 1e-9);
            EXPECT_EQ(both[i]->text, e.text);
        }
    }
    EXPECT_EQ(page.find("nameLabel")->element.font.pointSize, 10);
    EXPECT_TRUE(page.find("nameLabel")->element.font.bold);
    EXPECT_TRUE(page.find("addrLabel")->element.font.bold);
    EXPECT_EQ(page.find("addr")->element.font.pointSize, 10);
    EXPECT_EQ(page.find("number_in_date")->element.font.pointSize, 14);

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Picks the copy that belongs to sticker i. The index is valid only for a name that was
        // placed twice.
        const auto at = [&](const char* name) { return page.findAll(QString::fromLatin1(name))[i]; };
        // Text left of the divider, the number inside its frame, a line under each sticker.
        for (const char* name : {"nameLabel", "name", "addrLabel", "addr"})
            for (const PlacedLine& line : at(name)->lines)
                EXPECT_LT(line.rect.right(), at("divider")->rect.left()) << name;
        EXPECT_LT(at("nameLabel")->lines.front().rect.right(), at("name")->lines.front().rect.left());
        EXPECT_LT(at("addrLabel")->lines.front().rect.right(), at("addr")->lines.front().rect.left());
        EXPECT_FALSE(at("addr")->clipped);
        const QRectF frame = at("numberBox")->rect;
        // contains is true only if the whole rectangle lies inside the frame, so text that sticks
        // out on one side fails.
        EXPECT_TRUE(frame.contains(at("numberLabel")->lines.front().rect));
        EXPECT_TRUE(frame.contains(at("number_in_date")->lines.front().rect));
        EXPECT_LT(at("numberLabel")->lines.front().rect.bottom(), at("number_in_date")->lines.front().rect.top());
        EXPECT_NEAR(at("rule")->rect.bottom(), (i + 1) * half, 1e-9);
        // The line spans the paper between its margins: 81.28 - 2 * 1.27 = 78.74 mm.
        EXPECT_NEAR(at("rule")->rect.width(), 78.74, 1e-9);
        // The address may wrap, so it is its last line that must stay above the rule.
        EXPECT_LE(at("addr")->lines.back().rect.bottom(), at("rule")->rect.top());
    }
}

TEST(LabTubeStickers, PdfShowsBothStickersOfEachRow) {
    const QList<QVariantMap> rows = {{{labPersonName, QStringLiteral("นางสมศรี ใจดี")},
                                      {"addr", QStringLiteral("12/3 หมู่ 4 ต.บ้านทดสอบ")},
                                      {"number_in_date", 3}},
                                     {{labPersonName, QStringLiteral("นายมานะ ขยัน")},
                                      {"addr", QStringLiteral("8 หมู่ 2 ต.บ้านทดสอบ")},
                                      {"number_in_date", 4}}};
    const Report r = labTubeStickers(rows);
    const auto layout = layoutReport(r);
    // A second row would end at 2 * 38.89 = 77.78 mm, more than the 62.48 mm label holds, so each
    // row gets a page of its own.
    ASSERT_EQ(layout.size(), 2u) << "one registration's two stickers per label";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("stickers.pdf");
    ASSERT_TRUE(renderReportToPdf(r, pdf));
    if (!pexa::test::havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->pages.size(), 2);
    EXPECT_NEAR(text->pages[0].width(), 81.28, 0.2);
    EXPECT_NEAR(text->pages[0].height(), 62.48, 0.2);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        // With one row to a page, the page's index is also the index of its row.
        const QVariantMap& row = rows[page];
        for (const char* name : {"name", "addr", "number_in_date"}) {
            SCOPED_TRACE(name);
            const auto placed = layout[page].findAll(QString::fromLatin1(name));
            ASSERT_EQ(placed.size(), 2u);
            // Comparing the copies with each other shows that they agree, and the search in the
            // PDF below shows that both were really printed.
            EXPECT_EQ(placed[0]->text, placed[1]->text);
            // The same text on both stickers, the second 19.445 mm under the first.
            for (const PlacedElement* p : placed)
                EXPECT_TRUE(printedAt(*text, p->lines.front(), page)) << p->lines.front().text.toStdString();
            EXPECT_NEAR(placed[1]->lines.front().rect.top() - placed[0]->lines.front().rect.top(), 38.89 / 2, 1e-9);
        }
        // The number is stored as an int and must print as plain digits, 3 as "3".
        EXPECT_EQ(layout[page].find("number_in_date")->text, row.value("number_in_date").toString());
    }
}
