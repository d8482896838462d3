#pragma once

// A small banded report: a paper, four bands (title, page header, detail, summary) and elements
// placed on them in millimetres. Layouts are written as code (one file per printed document) and
// the data arrives as rows of column name -> value, so this part knows nothing of SQL or screens.

#include "reports/report_format.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace pexa::reports {

enum class Orientation { Portrait, Landscape };

struct Margins {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// Width and height are the page as it is read (A4 landscape is 297 x 210). The orientation tells a
// printer how to feed it; the page the engine draws on is always width x height.
struct Paper {
    double width = 210;
    double height = 297;
    Orientation orientation = Orientation::Portrait;
    Margins margins;
    QString name; // the printer's paper name, when the layout has one

    double contentWidth() const { return width - margins.left - margins.right; }
    double contentHeight() const { return height - margins.top - margins.bottom; }

    static Paper a4(Orientation orientation, Margins margins);
};

// A font as the layouts name it; the printing substitution table turns it into an installed family.
struct Font {
    QString family = QStringLiteral("Angsana New");
    double pointSize = 10;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, VCentre, Bottom };

enum class ElementKind {
    Label, // fixed text, one line, not clipped (the layout's own captions fit their places)
    Field, // a column's value, formatted, one line, clipped to its box's left and right edges
    Memo,  // word-wrapped text clipped to its box: only whole lines that fit are printed
    HLine,
    VLine,
    Rect,
};

// One element of a band. The box is in millimetres from the band's top-left corner. Lines are drawn
// inside their box (a horizontal line's stroke runs from top to top + pen width), and so is a
// rectangle's frame.
struct Element {
    ElementKind kind = ElementKind::Label;
    QRectF box;
    QString text;   // Label: the text; Memo without a column: the text
    QString column; // Field, Memo: the row's column
    DisplayFormat format;
    QString prefix; // printed before a non-empty value
    QString suffix; // printed after a non-empty value
    Font font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    QColor colour = Qt::black;
    double penWidth = 0.25; // mm, lines and frames
    QColor penColour = Qt::black;
    bool dotted = false; // HLine, VLine: a row of dots instead of a solid stroke (a line to write on)
    bool framed = true;  // Rect: draw the frame
    bool filled = false;
    QColor fillColour = Qt::white;
    QString name; // optional, to find the element in the computed layout

    Element& aligned(HAlign h, VAlign v = VAlign::Top);
    Element& formatted(const DisplayFormat& f);
    Element& withPrefix(const QString& text);
    Element& withSuffix(const QString& text);
    Element& coloured(const QColor& c);
    Element& filledWith(const QColor& c, bool frame = true);
    Element& named(const QString& n);
    Element& asDotted();
};

struct Band {
    double height = 0; // mm; a band without height and elements is absent
    std::vector<Element> elements;

    bool isPresent() const { return height > 0 || !elements.empty(); }

    Element& label(const QRectF& box, const QString& text, const Font& font);
    Element& field(const QRectF& box, const QString& column, const Font& font, const DisplayFormat& format = {});
    Element& memo(const QRectF& box, const QString& column, const Font& font);
    Element& memoText(const QRectF& box, const QString& text, const Font& font);
    Element& hline(double left, double top, double width, double penWidth = 0.25);
    Element& vline(double left, double top, double height, double penWidth = 0.25);
    Element& rect(const QRectF& box, double penWidth = 0.25);
};

enum class BandKind { Title, PageHeader, Detail, Summary, PageFooter };

// Title prints once at the top of the first page, the page header at the top of every page (under
// the title on the first), the detail once per row, the summary once after the last row. A detail
// or summary band that does not fit below what the page already holds moves to a new page.
struct Report {
    QString documentName; // print job and PDF title
    Paper paper;
    double columnWidth = 0; // mm; 0 means the width between the margins
    Band title;
    // Printed at the top of every page but the first, above the page header: what a page that runs on
    // needs to be told apart (whose it is).
    Band continuationHeader;
    Band pageHeader;
    Band detail;
    Band summary;
    // Printed at the foot of every page, inside the bottom margin's edge; the detail never runs into
    // it. Its fields may read page_number and page_count besides the report's values.
    Band pageFooter;
    QList<QVariantMap> rows;
    // Values of the report as a whole (the record a card is printed for, over the rows of its table):
    // a field whose column the row lacks reads it here, in every band.
    QVariantMap values;

    double bandWidth() const { return columnWidth > 0 ? columnWidth : paper.contentWidth(); }
};

} // namespace pexa::reports
