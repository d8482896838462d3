/*
 * Checks the appointment slip twice: as placed elements from layoutReport, in millimetres, and as
 * text read back from the rendered PDF. slipRow supplies one patient's data, appointmentSlip turns
 * it into a report, and element() finds the placed parts by name. The PDF checks need pdftotext
 * and are skipped without it, but rendering itself is tested before that. Two further cases cover
 * a patient without data and a reason too long for its box.
 */
#include "support/pdf_text.h"
#include "reports/appointment_slip.h"
#include "reports/report_engine.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pexa::reports;
using pexa::test::findText;
using pexa::test::readPdfText;

namespace {

// Placed rectangles are measured from the page's edge, the tables below from the band's, so this
// is added to each x. Nothing is added to y, as the band starts at the top of the page.
constexpr double kLeftMargin = 0.254;
// For positions read back from the PDF; the layout itself is held to 1e-9.
constexpr double kTolerance = 0.5; // mm

const QString kCentre = QStringLiteral("โรงพยาบาลส่งเสริมสุขภาพตำบลบ้านดอนแก้ว");
const QString kName = QStringLiteral("นางสาวมาลัย ทองคำ");
const QString kReason = QStringLiteral("นัดเจาะเลือดประจำปี ให้งดน้ำ งดอาหาร หลังเที่ยงคืน");

// The date of the appointment comes in two parts: the slip prints day and month from nextdate, and
// the year from nextdate_thai_, which is already text.
QVariantMap slipRow(const QString& note = kReason) {
    return {{"name_", kName},
            {"person_id", 1203},
            {"hn", "000045678"},
            {"address_", QStringLiteral("45 ม.7 ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่")},
            {"vstdate", QDate(2024, 8, 1)},
            {"nextdate_thai_", "2567"},
            {"nextdate", QDate(2024, 8, 15)},
            {"nexttime", "13:30:00"},
            {"note", note}};
}

// A missing name fails the test without ending it, and the empty element returned has no lines.
// Otherwise the reference points into the page, so the pages must outlive it.
const PlacedElement& element(const PlacedPage& page, const char* name) {
    const PlacedElement* e = page.find(QString::fromLatin1(name));
    EXPECT_NE(e, nullptr) << name;
    static const PlacedElement none;
    return e ? *e : none;
}

} // namespace

TEST(AppointmentSlip, PaperBandAndElementsAreThoseOfTheCard) {
    const Report r = appointmentSlip(slipRow(), kCentre);
    EXPECT_EQ(r.paper.width, 83);
    EXPECT_EQ(r.paper.height, 60);
    EXPECT_EQ(r.paper.margins.left, 0.254);
    EXPECT_EQ(r.paper.margins.right, 1.27);
    // Narrower than the space between the side margins, which is 83 - 0.254 - 1.27 = 81.476 mm.
    EXPECT_EQ(r.bandWidth(), 80.46);
    EXPECT_EQ(r.detail.height, 57.15);

    const auto pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 1u);
    const PlacedPage& page = pages[0];
    struct Expect {
        const char* name;
        double x, y; // mm from the band's top-left
        QString text;
    };
    // Texts are as printed, not as stored: 13:30:00 loses its seconds, and 1 August 2024 becomes
    // 1/8/2567, as 2024 + 543 = 2567. The rules and the frame have no text.
    const Expect expected[] = {
        {"title", 1.6, 0, "บัตรนัด"},
        {"centre", 15.3, 1.1, kCentre},
        {"topRule", 0, 8.2, ""},
        {"nameLabel", 2.7, 8.9, "ชื่อ ::"},
        {"name_", 10.6, 8.9, kName},
        {"hnLabel", 60.1, 9.5, "HN ::"},
        {"hn", 66.4, 9.5, "000045678"},
        {"addressLabel", 6.2, 14.3, "ที่อยู่ ::"},
        {"address_", 14.3, 14.3, slipRow().value("address_").toString()},
        {"middleRule", 0, 20.0, ""},
        {"dateLabel", 12.0, 20.7, "วันนัด ::"},
        {"nextdate", 28.6, 20.7, "15 สิงหาคม"},
        {"nextdate_thai_", 60.1, 20.7, "2567"},
        {"timeLabel", 22.3, 29.6, "เวลานัด ::"},
        {"nexttime", 38.6, 29.6, "13:30"},
        {"timeUnit", 46.9, 29.6, "น."},
        {"noteFrame", 1.1, 35.5, ""},
        {"noteLabel", 2.1, 35.8, "เหตุที่นัด ::"},
        {"note", 17.2, 35.8, kReason},
        {"reminder", 2.1, 51.3, "***กรุณานำใบนัดมาด้วยทุกครั้ง***"},
        {"madeLabel", 53.7, 51.3, "นัดเมื่อ ::"},
        {"vstdate", 63.8, 51.3, "1/8/2567"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const PlacedElement& p = element(page, e.name);
        EXPECT_NEAR(p.rect.left(), kLeftMargin + e.x, 1e-9);
        EXPECT_NEAR(p.rect.top(), e.y, 1e-9);
        EXPECT_EQ(p.text, e.text);
        // Rules and the frame draw no text, so their font does not matter.
        if (p.element.kind != ElementKind::HLine && p.element.kind != ElementKind::Rect) {
            EXPECT_EQ(p.element.font.family, "AngsanaUPC");
        }
    }
    EXPECT_EQ(element(page, "topRule").rect.width(), 80.46);
    // The frame ends at 35.5 + 15.1 = 50.6 mm, just above the reminder at 51.3.
    EXPECT_EQ(element(page, "noteFrame").rect.size(), QSizeF(74.3, 15.1));
    // The reason's box lies within the frame's stroke.
    const PlacedElement& frame = element(page, "noteFrame");
    const double pen = frame.element.penWidth;
    EXPECT_TRUE(frame.rect.adjusted(pen, pen, -pen, -pen).contains(element(page, "note").rect));
    EXPECT_EQ(element(page, "nexttime").element.hAlign, HAlign::Centre);

    // Nothing on the card overlaps its neighbour on the same line.
    const char* rows[][3] = {{"nameLabel", "name_", "hnLabel"},     {"hnLabel", "hn", nullptr},
                             {"addressLabel", "address_", nullptr}, {"dateLabel", "nextdate", "nextdate_thai_"},
                             {"timeLabel", "nexttime", "timeUnit"}, {"noteLabel", "note", nullptr},
                             {"reminder", "madeLabel", "vstdate"}};
    // Neighbours are compared in pairs, from left to right. A row with two names ends in nullptr,
    // which stops the inner loop.
    for (const auto& row : rows) {
        for (int i = 0; i + 1 < 3 && row[i + 1]; ++i) {
            SCOPED_TRACE(std::string(row[i]) + " / " + row[i + 1]);
            const PlacedElement& a = element(page, row[i]);
            const PlacedElement& b = element(page, row[i + 1]);
            // front() needs a line to exist; this also stops the test when element() found
            // nothing.
            ASSERT_FALSE(a.lines.empty());
            ASSERT_FALSE(b.lines.empty());
            // Compares the extent of the printed text, not of the boxes, so a text that outgrows
            // its box shows up here.
            EXPECT_LT(a.lines.front().rect.right(), b.lines.front().rect.left());
        }
    }
}

TEST(AppointmentSlip, PdfShowsTheAppointmentAtTheCardsPositions) {
    const Report r = appointmentSlip(slipRow(), kCentre);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("slip.pdf");
    QString error;
    // Comes before the skip, so a failure to render is reported even where pdftotext is missing.
    ASSERT_TRUE(renderReportToPdf(r, pdf, &error)) << error.toStdString();
    if (!pexa::test::havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->pages.size(), 1);
    // 0.18 mm is a little over half a PDF point (25.4 / 72 = 0.353 mm), so a side rounded to whole
    // points still passes.
    EXPECT_NEAR(text->pages[0].width(), 83, 0.18);
    EXPECT_NEAR(text->pages[0].height(), 60, 0.18);

    // Left and top of each text as the card places it (mm from the band's top-left).
    struct Expect {
        QString text;
        double x, y;
    };
    const Expect expected[] = {
        {"บัตรนัด", 1.6, 0},  {kName, 10.6, 8.9},   {"000045678", 66.4, 9.5},
        {"15", 28.6, 20.7}, {"สิงหาคม", -1, 20.7}, {"2567", 60.1, 20.7},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.text.toStdString());
        const auto word = findText(*text, e.text);
        ASSERT_TRUE(word.has_value());
        // A negative x means the left edge is not fixed. The month starts wherever the day's
        // digits end, so its place is checked against the day further down.
        if (e.x >= 0) {
            EXPECT_NEAR(word->xMin, kLeftMargin + e.x, kTolerance);
        }
        EXPECT_NEAR(word->yMin, e.y, kTolerance);
    }
    // The month follows the day on the same line, inside the date's column.
    const auto day = findText(*text, "15");
    const auto month = findText(*text, "สิงหาคม");
    ASSERT_TRUE(day && month);
    EXPECT_GT(month->xMin, day->xMax);
    // 60.1 is where the year's column begins, so the month must end before it.
    EXPECT_LT(month->xMax, kLeftMargin + 60.1);

    // The time is centred in its 8.3 mm box at 38.6 and "น." follows at 46.9.
    const auto time = findText(*text, "13:30");
    ASSERT_TRUE(time.has_value());
    // The left edge of a centred text moves with its width, so its middle is compared: 0.254 +
    // 38.6 + 4.15 = 43.004 mm.
    EXPECT_NEAR((time->xMin + time->xMax) / 2, kLeftMargin + 38.6 + 8.3 / 2, kTolerance);
    EXPECT_NEAR(time->yMin, 29.6, kTolerance);
    const auto unit = findText(*text, "น.");
    ASSERT_TRUE(unit.has_value());
    EXPECT_NEAR(unit->xMin, kLeftMargin + 46.9, kTolerance);
}

TEST(AppointmentSlip, PatientWithoutSlipDataPrintsTheCaptionsOnly) {
    // The centre's name is passed apart from the row, so it is printed even when the row is empty.
    const auto pages = layoutReport(appointmentSlip(QVariantMap(), kCentre));
    ASSERT_EQ(pages.size(), 1u);
    int captions = 0;
    for (const PlacedElement& p : pages[0].elements) {
        SCOPED_TRACE(p.element.name.toStdString());
        switch (p.element.kind) {
        case ElementKind::Label:
            EXPECT_FALSE(p.lines.empty());
            ++captions;
            break;
        case ElementKind::Field:
        case ElementKind::Memo:
            // Missing values must leave nothing behind, not even an empty line to draw.
            EXPECT_TRUE(p.text.isEmpty());
            EXPECT_TRUE(p.lines.empty());
            break;
        default:
            break;
        }
    }
    // Ten fixed captions and the centre's name.
    EXPECT_EQ(captions, 11);
}

TEST(AppointmentSlip, LongReasonWrapsInsideTheFrame) {
    const QString longReason =
        kReason + QStringLiteral(" และนำผลการตรวจครั้งก่อน ยาเดิมที่เหลือ และสมุดประจำตัวผู้ป่วยโรคเรื้อรังมาด้วยทุกครั้ง");
    const Report r = appointmentSlip(slipRow(longReason), kCentre);
    const auto pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 1u);
    const PlacedElement& frame = element(pages[0], "noteFrame");
    const PlacedElement& note = element(pages[0], "note");
    // Without a second line the checks below would say nothing about wrapping.
    ASSERT_GE(note.lines.size(), 2u);
    EXPECT_TRUE(note.clipped); // what does not fit is cut at a whole line, inside the frame
    const double pen = frame.element.penWidth;
    const QRectF inside = frame.rect.adjusted(pen, pen, -pen, -pen);
    // Each line is checked by itself, as the size of the box alone would not show a line running
    // out of it.
    for (const PlacedLine& line : note.lines) {
        EXPECT_TRUE(inside.contains(line.rect)) << line.text.toStdString();
        EXPECT_LT(line.rect.bottom(), element(pages[0], "reminder").rect.top());
    }

    QTemporaryDir dir;
    const QString pdf = dir.filePath("long.pdf");
    ASSERT_TRUE(renderReportToPdf(r, pdf));
    if (!pexa::test::havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    // Every printed line of the reason is found inside the frame.
    for (const PlacedLine& line : note.lines) {
        // Lines are searched one at a time because the reason is broken up in the PDF just as the
        // layout broke it.
        SCOPED_TRACE(line.text.toStdString());
        const auto word = findText(*text, line.text);
        ASSERT_TRUE(word.has_value());
        EXPECT_GE(word->xMin, inside.left());
        EXPECT_LE(word->xMax, inside.right());
        EXPECT_LE(word->yMax, inside.bottom());
        // The top is held to the frame's outer edge with 0.1 mm to spare, while the sides and the
        // bottom must stay within the stroke.
        EXPECT_GE(word->yMin, frame.rect.top() - 0.1);
    }
}
