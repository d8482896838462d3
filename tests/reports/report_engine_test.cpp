/*
 * Tests the report engine in three steps: the layout computed by layoutReport, the pixels drawn by
 * paintPage and the PDF written by renderReportToPdf. The tests build small Reports from bands
 * with known heights, so the expected positions in mm follow by adding margins and band heights.
 * Drawn output is checked by rasterising a page and probing or counting dark pixels, and the PDF
 * by reading its text back and comparing it with the computed layout. Further tests cover how
 * fields look up their values and how print fonts are chosen. Where pdftotext is not installed,
 * the comparison with the PDF's text is skipped.
 */
#include "support/pdf_text.h"
#include "reports/report_engine.h"
#include "reports/report_fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pexa::reports;
using pexa::test::findText;
using pexa::test::readPdfText;

namespace {

// How far a word read back from the PDF may lie from its computed place.
constexpr double kTolerance = 0.5; // mm

const Font kSans{QStringLiteral("Angsana New"), 14};

// A one-page report with text in every band kind, used by several tests.
Report sampleReport() {
    // The bands stack from the 4 mm top margin: title 4-16, page header 16-24, rows 24-33 and
    // 33-42, summary 42-52. That ends well above the bottom margin at 86, so everything stays on
    // one page. Changing a height here shifts the positions expected by the first test.
    Report r;
    r.documentName = QStringLiteral("sample");
    r.paper.width = 120;
    r.paper.height = 90;
    r.paper.margins = Margins{5, 4, 5, 4};
    r.title.height = 12;
    r.title.label({2, 1, 60, 8}, QStringLiteral("Monthly register"), Font{QStringLiteral("Angsana New"), 18, true})
        .named("heading");
    r.pageHeader.height = 8;
    r.pageHeader.label({0, 0, 30, 8}, QStringLiteral("Code"), kSans).named("codeCaption");
    r.pageHeader.hline(0, 7.5, 110, 0.3).named("headerRule");
    r.detail.height = 9;
    r.detail.field({0, 1, 30, 7}, QStringLiteral("code"), kSans).named("code");
    // Two decimals with digit grouping: 1500.5 prints as "1,500.50 THB" and the integer 20 as
    // "20.00 THB". The suffix is part of the text that is right-aligned.
    r.detail.field({40, 1, 30, 7}, QStringLiteral("amount"), kSans, DisplayFormat::number(2, true))
        .aligned(HAlign::Right)
        .withSuffix(QStringLiteral(" THB"))
        .named("amount");
    r.summary.height = 10;
    r.summary.label({0, 2, 50, 7}, QStringLiteral("End of register"), kSans).named("end");
    r.rows = {{{"code", "A17"}, {"amount", 1500.5}}, {{"code", "B22"}, {"amount", 20}}};
    return r;
}

QImage rasterise(const Paper& paper, const PlacedPage& page, double dpi) {
    // Pixels per mm: 300 dpi gives about 11.8. The same factor is passed for both directions, so a
    // place in mm can be turned into a pixel by one multiplication.
    const double dpmm = dpi / 25.4;
    QImage image(int(paper.width * dpmm), int(paper.height * dpmm), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it must be filled before ink can be told from paper.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, page, dpmm, dpmm);
    // Ends the painting before the image is handed to the caller.
    painter.end();
    return image;
}

// Counts inked pixels inside (or outside) a rectangle given in mm.
int inkedPixels(const QImage& image, double dpi, const QRectF& mm, bool inside) {
    const double dpmm = dpi / 25.4;
    const QRectF px(mm.left() * dpmm, mm.top() * dpmm, mm.width() * dpmm, mm.height() * dpmm);
    // A pixel belongs to the rectangle if its centre lies in it, and counts as ink below grey 160.
    // Faint antialiased edges are therefore ignored, and so would be a light fill such as grey
    // 192. Comparing with inside lets one loop count either side of the border.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160 && px.contains(QPointF(x + 0.5, y + 0.5)) == inside) ++count;
    return count;
}

} // namespace

TEST(ReportEngine, BandsArePlacedFromTheMarginsAndThePdfMatchesTheComputedLayout) {
    const Report r = sampleReport();
    const auto pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 1u);
    const PlacedPage& page = pages[0];

    // Title at the top margin, page header under it, one detail band per row, summary last.
    struct Expect {
        const char* name;
        int nth;
        QPointF topLeft;
        QString text;
    };
    // nth picks among elements that share a name, because a detail element is placed once per row.
    // Each position is written as band origin plus offset in the band.
    const Expect expected[] = {
        {"heading", 0, {5 + 2, 4 + 1}, "Monthly register"},
        {"codeCaption", 0, {5, 16}, "Code"},
        {"headerRule", 0, {5, 16 + 7.5}, ""},
        {"code", 0, {5, 24 + 1}, "A17"},
        {"amount", 0, {5 + 40, 24 + 1}, "1,500.50 THB"},
        {"code", 1, {5, 33 + 1}, "B22"},
        {"amount", 1, {5 + 40, 33 + 1}, "20.00 THB"},
        {"end", 0, {5, 42 + 2}, "End of register"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        const auto found = page.findAll(e.name);
        ASSERT_GT(found.size(), std::size_t(e.nth));
        const PlacedElement* p = found[e.nth];
        EXPECT_NEAR(p->rect.left(), e.topLeft.x(), 1e-9);
        EXPECT_NEAR(p->rect.top(), e.topLeft.y(), 1e-9);
        EXPECT_EQ(p->text, e.text);
    }
    // Rows are numbered from 0, so the second detail band carries 1.
    EXPECT_EQ(page.findAll("code")[1]->row, 1);
    EXPECT_NEAR(page.find("headerRule")->rect.height(), 0.3, 1e-9);

    // Right alignment: the text ends on the box's right edge.
    const PlacedElement* amount = page.find("amount");
    ASSERT_EQ(amount->lines.size(), 1u);
    // The box ends at 5 + 40 + 30 = 75 mm, and the text including its suffix has to end there.
    EXPECT_NEAR(amount->lines[0].rect.right(), amount->rect.right(), 1e-6);

    QTemporaryDir dir;
    const QString pdf = dir.filePath("sample.pdf");
    QString error;
    ASSERT_TRUE(renderReportToPdf(r, pdf, &error)) << error.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));

    // The skip leaves the test at this point, after the layout and the creation of the PDF have
    // been checked, so those results count on a machine without the tool.
    if (!pexa::test::havePdfToText()) GTEST_SKIP() << "pdftotext is not installed";
    const auto text = readPdfText(pdf);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->pages.size(), 1);
    // Qt writes the page box in whole points: within half a point of the paper.
    EXPECT_NEAR(text->pages[0].width(), r.paper.width, 0.18);
    // Half a point is 0.5 * 25.4 / 72 = 0.176 mm. The 90 mm height is 255.12 points, written as
    // 255, which reads back as 89.96 mm.
    EXPECT_NEAR(text->pages[0].height(), r.paper.height, 0.18);
    for (const PlacedElement& p : page.elements) {
        // Rules have no text to search for. The remaining texts on the page all differ, so looking
        // one up by its words identifies its element.
        if (p.lines.empty()) continue;
        SCOPED_TRACE(p.text.toStdString());
        const auto word = findText(*text, p.lines[0].text);
        ASSERT_TRUE(word.has_value());
        EXPECT_NEAR(word->xMin, p.lines[0].rect.left(), kTolerance);
        EXPECT_NEAR(word->yMin, p.lines[0].rect.top(), kTolerance);
    }
}

TEST(ReportEngine, DetailRepeatsPerRowAndBreaksPagesWhenTheNextBandDoesNotFit) {
    Report r;
    r.paper.width = 100;
    r.paper.height = 100;
    r.paper.margins = Margins{0, 10, 0, 10}; // 80 mm of height for bands
    r.title.height = 20;
    r.title.label({0, 0, 50, 8}, QStringLiteral("title"), kSans).named("title");
    r.pageHeader.height = 10;
    r.pageHeader.label({0, 0, 50, 8}, QStringLiteral("header"), kSans).named("header");
    r.detail.height = 15;
    r.detail.field({0, 0, 50, 8}, QStringLiteral("n"), kSans).named("n");
    r.summary.height = 30;
    r.summary.label({0, 0, 50, 8}, QStringLiteral("summary"), kSans).named("summary");
    for (int i = 0; i < 10; ++i)
        r.rows.append({{"n", i}});

    const auto pages = layoutReport(r);
    // Page 1: title 10-30, header 30-40, rows 0-2 (the fourth would end at 100 > 90).
    // Pages 2 and 3: header 10-20 and rows from 20. The summary needs 30 mm after row 9 (ends at
    // 65): it moves to page 4 under that page's header.
    struct Expect {
        int row;
        int page;
        double top;
    };
    // The columns are row, page counted from 0, and top. Without the title a later page holds four
    // rows: 20 + 4 * 15 = 80, while a fifth would end at 95, past the limit of 90.
    const Expect expected[] = {{0, 0, 40}, {1, 0, 55}, {2, 0, 70}, {3, 1, 20}, {4, 1, 35},
                               {5, 1, 50}, {6, 1, 65}, {7, 2, 20}, {8, 2, 35}, {9, 2, 50}};
    ASSERT_EQ(pages.size(), 4u);
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.row);
        const PlacedElement* found = nullptr;
        // Row numbers run through the whole report and do not restart on a new page, so row 3 is
        // looked for as the first one on page index 1.
        for (const PlacedElement* p : pages[e.page].findAll("n"))
            if (p->row == e.row) found = p;
        ASSERT_NE(found, nullptr);
        EXPECT_NEAR(found->rect.top(), e.top, 1e-9);
        EXPECT_EQ(found->text, QString::number(e.row));
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].findAll("title").size(), i == 0 ? 1u : 0u);
        ASSERT_EQ(pages[i].findAll("header").size(), 1u);
        // The header sits under the title on the first page and moves up to the top margin on the
        // others.
        EXPECT_NEAR(pages[i].find("header")->rect.top(), i == 0 ? 30 : 10, 1e-9);
        EXPECT_EQ(pages[i].findAll("summary").size(), i == 3 ? 1u : 0u);
    }
    EXPECT_NEAR(pages[3].find("summary")->rect.top(), 20, 1e-9);

    // A band taller than a page still prints, once, on a page of its own.
    r.detail.height = 95;
    r.rows = {{{"n", 1}}, {{"n", 2}}};
    r.summary = Band();
    const auto tall = layoutReport(r);
    // The first band starts at 40 under the title and header and would end at 135, past 90, yet it
    // stays there. At 95 mm it fits on no page, so moving it on would gain nothing, and an engine
    // that kept breaking until it fitted would never finish. The second row then gets the next
    // page.
    ASSERT_EQ(tall.size(), 2u);
    EXPECT_EQ(tall[0].findAll("n").size(), 1u);
    EXPECT_EQ(tall[1].findAll("n").size(), 1u);

    // No rows: the title, header and summary still make one page.
    r.rows.clear();
    // A report without rows must still yield a page, so a caller gets something to print.
    EXPECT_EQ(layoutReport(r).size(), 1u);
}

TEST(ReportEngine, MemoWrapsInsideItsBoxAndNeverSpillsPastItsBottom) {
    // The box is given in band coordinates but is used as page coordinates for the pixel counts
    // below. The two agree only while the report has no margins, so a margin added here must be
    // added there as well.
    const QRectF box(10, 10, 40, 16);
    Report r;
    r.paper.width = 80;
    r.paper.height = 60;
    r.detail.height = 50;
    r.detail.memo(box, QStringLiteral("note"), kSans).named("note");

    struct Case {
        const char* what;
        QString text;
        bool clipped;
    };
    const QString words = QStringLiteral("fasting blood sugar and a kidney panel before breakfast, ");
    // Clipping is expected when the text needs more lines than 16 mm can hold. The 300 letters
    // have no space to break at, so they must be split inside the word, and "\r\n" has to count as
    // one line break.
    const Case cases[] = {
        {"short text", QStringLiteral("one line"), false},
        {"many words", words.repeated(6), true},
        {"one endless word", QString(300, QLatin1Char('W')), true},
        {"line breaks", QStringLiteral("first\nsecond\r\nthird"), false},
    };
    const double dpi = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r.rows = {{{"note", c.text}}};
        const auto pages = layoutReport(r);
        ASSERT_EQ(pages.size(), 1u);
        const PlacedElement* memo = pages[0].find("note");
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->clipped, c.clipped);
        ASSERT_FALSE(memo->lines.empty());
        // A clipped memo must still fill the box with the lines that fit and not give up after the
        // first.
        if (c.clipped) {
            EXPECT_GT(memo->lines.size(), 1u);
        }
        for (const PlacedLine& line : memo->lines) {
            EXPECT_GE(line.rect.left(), memo->rect.left() - 1e-6);
            EXPECT_LE(line.rect.right(), memo->rect.right() + 1e-6);
            EXPECT_GE(line.rect.top(), memo->rect.top() - 1e-6);
            EXPECT_LE(line.rect.bottom(), memo->rect.bottom() + 1e-6);
        }
        if (QString(c.what) == "line breaks") {
            ASSERT_EQ(memo->lines.size(), 3u);
            // The exact text also shows that the carriage return is not left at the end of the
            // line.
            EXPECT_EQ(memo->lines[1].text, "second");
        }
        // What is drawn stays in the box, and something is drawn.
        const QImage image = rasterise(r.paper, pages[0], dpi);
        // The line boxes above are computed values; counting pixels proves that the drawn letters
        // stay inside too. The second count keeps a blank image from passing.
        EXPECT_EQ(inkedPixels(image, dpi, box, false), 0);
        EXPECT_GT(inkedPixels(image, dpi, box, true), 0);
    }
}

TEST(ReportEngine, LinesAndRectanglesArePlacedAndDrawnInsideTheirBoxes) {
    Report r;
    r.paper.width = 60;
    r.paper.height = 40;
    r.paper.margins = Margins{2, 3, 2, 3};
    r.detail.height = 30;
    r.detail.hline(0, 5, 50, 0.5).named("h");
    r.detail.vline(25, 8, 20, 0.5).named("v");
    r.detail.rect({5, 10, 15, 10}, 0.4).named("frame");
    r.detail.rect({30, 10, 15, 10}).filledWith(QColor(192, 192, 192), false).named("grey");
    r.detail.hline(0, 26, 50, 0.3).asDotted().named("dots");
    // The detail band prints once per row, so one empty row is needed to get the shapes onto the
    // page at all.
    r.rows = {QVariantMap()};

    const auto pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 1u);
    const PlacedPage& page = pages[0];
    // The band starts at the margins, so 2 is added to x and 3 to y: the line at (0, 5) lands at
    // (2, 8).
    EXPECT_EQ(page.find("h")->rect, QRectF(2, 8, 50, 0.5));
    EXPECT_EQ(page.find("v")->rect, QRectF(27, 11, 0.5, 20));
    EXPECT_EQ(page.find("frame")->rect, QRectF(7, 13, 15, 10));
    EXPECT_EQ(page.find("grey")->rect, QRectF(32, 13, 15, 10));

    const double dpi = 400, dpmm = dpi / 25.4;
    const QImage image = rasterise(r.paper, page, dpi);
    auto grey = [&](double xMm, double yMm) { return qGray(image.pixel(int(xMm * dpmm), int(yMm * dpmm))); };
    struct Probe {
        const char* where;
        double x, y;
        bool dark;
    };
    // The probes sit in the middle of a stroke or 0.3 to 0.4 mm beside it. The frame covers 7-22
    // by 13-23 mm and its 0.4 mm stroke must lie inside that box, so its left side is dark at 7.2
    // and the paper is white at 6.6.
    const Probe probes[] = {
        {"on the horizontal line", 20, 8.25, true},
        {"just above it", 20, 7.7, false},
        {"just below it", 20, 8.8, false},
        {"on the vertical line", 27.25, 20, true},
        {"left of it", 26.7, 20, false},
        {"frame's left side", 7.2, 18, true},
        {"frame's bottom side", 14, 22.8, true},
        {"inside the frame", 14, 18, false},
        {"outside the frame", 6.6, 18, false},
        {"below the frame", 14, 23.4, false},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.where);
        EXPECT_EQ(grey(p.x, p.y) < 100, p.dark) << grey(p.x, p.y);
    }
    EXPECT_NEAR(grey(40, 18), 192, 3); // filled, without a frame
    // This point is 0.1 mm inside the left edge at 32, where a frame would show as a darker value.
    EXPECT_NEAR(grey(32.1, 18), 192, 3);

    // A dotted line: dots along its whole length with paper between them, nothing beside it.
    EXPECT_EQ(page.find("dots")->rect, QRectF(2, 29, 50, 0.3));
    int dots = 0;
    bool wasDark = false;
    // A pixel is 25.4 / 400 = 0.0635 mm wide, so steps of 0.05 mm cannot jump over one. A dot is
    // counted where light turns to dark, which counts it once however many steps it spans.
    for (double x = 2; x < 52; x += 0.05) {
        const bool dark = grey(x, 29.15) < 128;
        if (dark && !wasDark) ++dots;
        wasDark = dark;
    }
    // Dots repeat every 0.8 mm, so 50 mm holds about 62; the tolerance allows for a partial dot at
    // either end.
    EXPECT_NEAR(dots, 50 / 0.8, 2);
    EXPECT_GT(grey(20, 28.6), 200);
    EXPECT_GT(grey(20, 29.7), 200);
}

TEST(ReportEngine, FieldsReadTheReportsValuesWhenTheirRowLacksTheColumn) {
    Report r;
    r.paper.width = 100;
    r.paper.height = 60;
    r.title.height = 10;
    r.title.field({0, 0, 60, 8}, "name", kSans).named("titleName");
    r.detail.height = 10;
    r.detail.field({0, 0, 40, 8}, "name", kSans).named("rowName");
    r.detail.field({50, 0, 40, 8}, "result", kSans).named("result");
    // Both names exist at report level. "from the report" must not appear in any row, because both
    // rows bring their own result.
    r.values = {{"name", "Malai"}, {"result", "from the report"}};
    r.rows = {{{"result", "126"}}, {{"result", "5.4"}, {"name", "own name"}}};

    auto pages = layoutReport(r);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].find("titleName")->text, "Malai");
    const auto names = pages[0].findAll("rowName");
    const auto results = pages[0].findAll("result");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0]->text, "Malai");
    EXPECT_EQ(names[1]->text, "own name"); // the row's own column wins
    EXPECT_EQ(results[0]->text, "126");
    EXPECT_EQ(results[1]->text, "5.4");

    // Without rows the title still prints the report's values, and no detail band is printed.
    r.rows.clear();
    // This replaces the pages that names and results point into, so neither may be used from here
    // on.
    pages = layoutReport(r);
    EXPECT_EQ(pages[0].find("titleName")->text, "Malai");
    EXPECT_TRUE(pages[0].findAll("rowName").empty());
}

TEST(ReportEngine, AngsanaPrintsWithAnInstalledThaiFamily) {
    // The font database needs a running QGuiApplication. What is installed differs between
    // machines, so the test checks rules about the chosen family and not one fixed name.
    const QStringList installed = QFontDatabase::families();
    for (const FontSubstitution& s : printFontSubstitutions()) {
        SCOPED_TRACE(s.family.toStdString());
        ASSERT_FALSE(s.candidates.isEmpty());
        EXPECT_EQ(s.candidates.front().family, s.family); // where the font exists it is used as it is
        const FontCandidate chosen = resolvePrintFamily(s.family);
        ASSERT_TRUE(installed.contains(chosen.family)) << chosen.family.toStdString();
        EXPECT_TRUE(QFontDatabase::writingSystems(chosen.family).contains(QFontDatabase::Thai));
        // A substitute must be scaled below 1, so that text set in it takes less room than at its
        // nominal size.
        if (!installed.contains(s.family)) {
            EXPECT_LT(chosen.scale, 1.0);
        }
    }
    // Checks that printFont goes through the same substitution as resolvePrintFamily and keeps the
    // bold flag.
    const QFont f = printFont(Font{QStringLiteral("AngsanaUPC"), 18, true});
    EXPECT_TRUE(f.bold());
    EXPECT_EQ(f.family(), resolvePrintFamily(QStringLiteral("AngsanaUPC")).family);
}

TEST(ReportEngine, PdfOfAnUnwritablePathFailsWithAReason) {
    QString error;
    // The parent folder does not exist, so the file cannot be created. The caller must get false
    // together with a message it can show.
    EXPECT_FALSE(renderReportToPdf(sampleReport(), QStringLiteral("/nonexistent-folder/x/report.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
}
