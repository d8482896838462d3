/*
 * Lays a report out into pages and paints them on a printer, PDF file or other paged device. The
 * paginator goes down the page in millimetres, placing bands, resolving their texts and breaking
 * memos into lines; footers come last, when the page count is known. The painting functions then
 * draw these placed elements without measuring or wrapping again, scaling from layout dots to the
 * device. Rendering therefore lays out every page before the device is opened.
 */
#include "reports/report_engine.h"

#include "reports/report_fonts.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

namespace pexa::reports {

namespace {

// Slack in millimetres for sums of doubles, so that a band or line that fills its space exactly is
// not turned away by a rounding error.
constexpr double kEpsilon = 1e-6;
constexpr double kDotPitch = 0.8; // mm between the starts of two dots of a dotted line

struct LineMetrics {
    double ascent;  // mm
    double descent; // mm
    double height() const { return ascent + descent; }
};

// Leading is left out, so memo lines follow each other at ascent plus descent.
LineMetrics metricsOf(const QFont& font) {
    const QFontMetricsF fm(font);
    return {fm.ascent() / kDotsPerMm, fm.descent() / kDotsPerMm};
}

// Text wider than its box sticks out: 30 mm of text in a box from 10 to 30 starts at 5 when
// centred and at 0 when right-aligned.
double alignedLeft(HAlign align, const QRectF& box, double width) {
    switch (align) {
    case HAlign::Left:
        break;
    case HAlign::Centre:
        return box.left() + (box.width() - width) / 2;
    case HAlign::Right:
        return box.right() - width;
    }
    return box.left();
}

double alignedTop(VAlign align, const QRectF& box, double height) {
    switch (align) {
    case VAlign::Top:
        break;
    case VAlign::VCentre:
        return box.top() + (box.height() - height) / 2;
    case VAlign::Bottom:
        return box.bottom() - height;
    }
    return box.top();
}

// A column present in the row wins even when its value is null; the report's values are read only
// when the row lacks the column. Prefix and suffix depend on the formatted text, so an empty
// result prints nothing at all.
QString resolvedText(const Element& e, const QVariantMap& row, const QVariantMap& values) {
    if (e.kind == ElementKind::Label || (e.kind == ElementKind::Memo && e.column.isEmpty())) return e.text;
    const auto own = row.constFind(e.column);
    const QString value = formatValue(own != row.constEnd() ? *own : values.value(e.column), e.format);
    if (value.isEmpty()) return {};
    return e.prefix + value + e.suffix;
}

void placeSingleLine(PlacedElement& p) {
    const Element& e = p.element;
    QString text = p.text;
    // The pair goes first, so that a Windows line break becomes one space and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    if (text.isEmpty()) return;
    const QFont font = printFont(e.font);
    const LineMetrics m = metricsOf(font);
    const double width = QFontMetricsF(font).horizontalAdvance(text) / kDotsPerMm;
    const double top = alignedTop(e.vAlign, p.rect, m.height());
    const double left = alignedLeft(e.hAlign, p.rect, width);
    p.lines.push_back({text, QRectF(left, top, width, m.height()), top + m.ascent});
}

// Wraps with QTextLayout in layout dots, keeps the lines that fit and stores each with its own
// position and baseline, so painting needs no further line breaking.
void placeMemo(PlacedElement& p) {
    const Element& e = p.element;
    QString text = p.text;
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    if (text.trimmed().isEmpty()) return;

    const QFont font = printFont(e.font);
    const LineMetrics m = metricsOf(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Thai runs words together; a word longer than the box still breaks rather than spilling out.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);

    struct Piece {
        QString text;
        double width;
    };
    std::vector<Piece> pieces;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Setting the width is what breaks the line; its start and length can be read only after
        // this.
        line.setLineWidth(e.box.width() * kDotsPerMm);
        // Trailing spaces and the break character are cut from the text to be drawn. A blank line
        // stays in the list as an empty piece and so keeps its height.
        QString piece = text.mid(line.textStart(), line.textLength());
        while (!piece.isEmpty() && (piece.back().isSpace() || piece.back() == QChar::LineSeparator))
            piece.chop(1);
        pieces.push_back({piece, line.naturalTextWidth() / kDotsPerMm});
    }
    layout.endLayout();

    // Only whole lines are printed; the first one always is, even in a box too low for it (the
    // painter then clips it to the box).
    std::size_t fitting = 1;
    // With 5 mm lines in a 12 mm box, two lines need 10 and fit, a third would need 15, so the
    // loop stops at 2.
    while (fitting < pieces.size() && (fitting + 1) * m.height() <= p.rect.height() + kEpsilon)
        ++fitting;
    // Tells that whole lines were dropped; a single line taller than its box does not set it.
    p.clipped = fitting < pieces.size();
    pieces.resize(fitting);

    // The lines are aligned as one block: two 5 mm lines centred in a 20 mm box start 5 mm below
    // its top.
    const double blockTop = alignedTop(e.vAlign, p.rect, double(pieces.size()) * m.height());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const double top = blockTop + double(i) * m.height();
        const double left = alignedLeft(e.hAlign, p.rect, pieces[i].width);
        if (!pieces[i].text.isEmpty())
            p.lines.push_back({pieces[i].text, QRectF(left, top, pieces[i].width, m.height()), top + m.ascent});
    }
}

// Holds the report by reference, so the report must outlive it. One object serves one run, since
// run() moves the pages out.
class Paginator {
public:
    explicit Paginator(const Report& report) : report_(report) {}

    std::vector<PlacedPage> run() {
        startPage();
        for (int i = 0; i < report_.rows.size(); ++i) {
            // Set before placing, because the row may open a new page whose header has to read
            // this very row.
            nextRow_ = i;
            placeFlowing(report_.detail, BandKind::Detail, i);
        }
        // A summary that moves to a new page gets a header with the last row's values. Without
        // rows this is -1, which place() turns into an empty row.
        nextRow_ = int(report_.rows.size()) - 1;
        placeFlowing(report_.summary, BandKind::Summary, -1);
        placeFooters();
        return std::move(pages_);
    }

private:
    // Each place() moves y_ down by the band's height, so the order of the calls is the order on
    // the paper.
    void startPage() {
        pages_.emplace_back();
        y_ = report_.paper.margins.top;
        if (pages_.size() == 1)
            place(report_.title, BandKind::Title, -1);
        else
            place(report_.continuationHeader, BandKind::PageHeader, -1);
        place(report_.pageHeader, BandKind::PageHeader, -1);
        // Where the headers end. While y_ is still here the page holds no height of detail or
        // summary, and another new page would gain nothing.
        bodyTop_ = y_;
    }

    // A band that does not fit under what the page holds goes to a new page; one that would not
    // fit on any page is printed on a fresh page as far as it goes.
    void placeFlowing(const Band& band, BandKind kind, int row) {
        if (!band.isPresent()) return;
        const double bottom = report_.paper.height - report_.paper.margins.bottom - report_.pageFooter.height;
        // On A4 portrait with a 10 mm bottom margin and a 7 mm footer the bottom is 280: a 10 mm
        // band at 270 stays, at 271 it moves. The second test keeps a band too tall for any page
        // from leaving an empty page behind.
        if (y_ + band.height > bottom + kEpsilon && y_ > bodyTop_ + kEpsilon) startPage();
        place(band, kind, row);
    }

    // The page numbers are known once every page is laid out.
    void placeFooters() {
        if (!report_.pageFooter.isPresent()) return;
        const int count = int(pages_.size());
        for (int i = 0; i < count; ++i) {
            QVariantMap values = report_.values;
            values.insert(QStringLiteral("page_number"), i + 1);
            values.insert(QStringLiteral("page_count"), count);
            // Reset for each page, since place() moves it on. The flow position is lost from here,
            // so footers must come after all other bands.
            y_ = report_.paper.height - report_.paper.margins.bottom - report_.pageFooter.height;
            place(report_.pageFooter, BandKind::PageFooter, -1, &values, &pages_[std::size_t(i)]);
        }
    }

    // Puts a band at y_ on the last page and moves y_ below it. Only the footers pass their own
    // values and page, because they go back to pages already laid out.
    void place(const Band& band, BandKind kind, int row, const QVariantMap* values = nullptr,
               PlacedPage* page = nullptr) {
        if (!band.isPresent()) return;
        // Fields outside the detail band read the first row (title), the row that opens the page
        // (page header) or the last row (summary).
        static const QVariantMap noRow;
        int dataRow = row;
        if (kind == BandKind::Title) dataRow = 0;
        if (kind == BandKind::PageHeader) dataRow = nextRow_;
        if (kind == BandKind::Summary || kind == BandKind::PageFooter) dataRow = int(report_.rows.size()) - 1;
        // The range check covers a report without rows. The empty row is static so that this
        // reference stays valid.
        const QVariantMap& data = dataRow >= 0 && dataRow < report_.rows.size() ? report_.rows.at(dataRow) : noRow;
        const QPointF origin(report_.paper.margins.left, y_);
        for (const Element& e : band.elements) {
            PlacedElement p;
            p.element = e;
            p.band = kind;
            // Keeps the caller's row, -1 outside the detail, even where the values come from
            // another row.
            p.row = row;
            // The placed rectangle is in page millimetres; the copied element keeps its box
            // relative to the band.
            p.rect = e.box.translated(origin);
            switch (e.kind) {
            case ElementKind::Label:
            case ElementKind::Field:
                p.text = resolvedText(e, data, values ? *values : report_.values);
                placeSingleLine(p);
                break;
            case ElementKind::Memo:
                p.text = resolvedText(e, data, values ? *values : report_.values);
                placeMemo(p);
                break;
            case ElementKind::HLine:
            case ElementKind::VLine:
            case ElementKind::Rect:
                break;
            }
            (page ? *page : pages_.back()).elements.push_back(std::move(p));
        }
        // Moves by the declared height, not by what the elements cover: an element reaching below
        // it overlaps the next band.
        y_ += band.height;
    }

    const Report& report_;
    std::vector<PlacedPage> pages_;
    double y_ = 0;
    double bodyTop_ = 0;
    int nextRow_ = 0;
};

QRectF toDots(const QRectF& mm) {
    return QRectF(mm.left() * kDotsPerMm, mm.top() * kDotsPerMm, mm.width() * kDotsPerMm, mm.height() * kDotsPerMm);
}

void paintText(QPainter& painter, const PlacedElement& p) {
    if (p.lines.empty()) return;
    const Element& e = p.element;
    painter.save();
    QRectF clip = p.rect;
    if (e.kind == ElementKind::Field) {
        // A one-line field keeps to its columns but may use the height its font needs.
        const double extra = p.lines.front().rect.height();
        clip.adjust(0, -extra, 0, extra);
    }
    // Intersecting keeps a clip the caller has already set on the painter.
    if (e.kind != ElementKind::Label) painter.setClipRect(toDots(clip), Qt::IntersectClip);
    painter.setFont(printFont(e.font));
    painter.setPen(e.colour);
    for (const PlacedLine& line : p.lines)
        painter.drawText(QPointF(line.rect.left() * kDotsPerMm, line.baseline * kDotsPerMm), line.text);
    painter.restore();
}

void paintShape(QPainter& painter, const PlacedElement& p) {
    const Element& e = p.element;
    const QRectF r = toDots(p.rect);
    switch (e.kind) {
    case ElementKind::HLine:
    case ElementKind::VLine: {
        if (!e.dotted) {
            painter.fillRect(r, e.penColour);
            break;
        }
        // Square dots of the pen's width, one every kDotPitch along the line.
        const bool across = e.kind == ElementKind::HLine;
        const double dot = across ? r.height() : r.width();
        const double length = across ? r.width() : r.height();
        // The gap is never narrower than a dot: a 0.25 mm pen gets the usual 0.8 mm pitch, a 0.5
        // mm pen gets 1 mm.
        const double pitch = std::max(kDotPitch * kDotsPerMm, 2 * dot);
        for (double at = 0; at + dot <= length + 0.5; at += pitch)
            painter.fillRect(across ? QRectF(r.left() + at, r.top(), dot, dot)
                                    : QRectF(r.left(), r.top() + at, dot, dot),
                             e.penColour);
        break;
    }
    case ElementKind::Rect: {
        if (e.filled) painter.fillRect(r, e.fillColour);
        if (!e.framed || e.penWidth <= 0) break;
        const double pen = e.penWidth * kDotsPerMm;
        painter.save();
        QPen framePen(e.penColour, pen);
        framePen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(framePen);
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the path is moved in by half the pen to keep the
        // frame inside the box. A 10 mm wide box with a 0.5 mm pen gets a path 9.5 mm wide.
        painter.drawRect(r.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
        painter.restore();
        break;
    }
    default:
        break;
    }
}

} // namespace

// Gives the first match in placing order, or null. The pointer belongs to the page and lasts only
// as long as its elements are not changed.
const PlacedElement* PlacedPage::find(const QString& name) const {
    for (const PlacedElement& e : elements)
        if (e.element.name == name) return &e;
    return nullptr;
}

// A named detail element is placed once per row, so this finds its copy for each row on the page.
std::vector<const PlacedElement*> PlacedPage::findAll(const QString& name) const {
    std::vector<const PlacedElement*> found;
    for (const PlacedElement& e : elements)
        if (e.element.name == name) found.push_back(&e);
    return found;
}

std::vector<PlacedPage> layoutReport(const Report& report) {
    return Paginator(report).run();
}

void paintPage(QPainter& painter, const PlacedPage& page, double dotsPerMmX, double dotsPerMmY) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Everything below is drawn in layout dots. Scaling text and shapes together keeps the line
    // breaks chosen in the layout at any device resolution.
    painter.scale(dotsPerMmX / kDotsPerMm, dotsPerMmY / kDotsPerMm);
    // Shapes first, so that a filled box never hides the text printed on it.
    for (const PlacedElement& p : page.elements)
        if (p.element.kind == ElementKind::Rect || p.element.kind == ElementKind::HLine ||
            p.element.kind == ElementKind::VLine)
            paintShape(painter, p);
    for (const PlacedElement& p : page.elements)
        paintText(painter, p);
    painter.restore();
}

// A4 landscape, 297 x 210, goes in as 210 x 297 and is turned back by the orientation. The margins
// are zero because the placed positions already include them.
QPageLayout pageLayoutFor(const Paper& paper) {
    const bool landscape = paper.orientation == Orientation::Landscape;
    // QPageLayout turns the page size for landscape, so the size goes in as the portrait sheet.
    const QSizeF sheet = landscape ? QSizeF(paper.height, paper.width) : QSizeF(paper.width, paper.height);
    const QPageSize size(sheet, QPageSize::Millimeter, paper.name, QPageSize::ExactMatch);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter, QMarginsF());
}

bool renderReport(const Report& report, QPagedPaintDevice& device, QString* error) {
    const std::vector<PlacedPage> pages = layoutReport(report);
    if (auto* printer = dynamic_cast<QPrinter*>(&device)) {
        printer->setFullPage(true);
        if (!report.documentName.isEmpty()) printer->setDocName(report.documentName);
    }
    // The page setup has to come before the painter begins, so that the first page already has the
    // right size.
    device.setPageLayout(pageLayoutFor(report.paper));
    QPainter painter;
    if (!painter.begin(&device)) {
        if (error) *error = QStringLiteral("The printer or file cannot be opened for printing.");
        return false;
    }
    // Dots per inch to dots per millimetre: 300 dpi gives about 11.81.
    const double dpmmX = device.logicalDpiX() / 25.4;
    const double dpmmY = device.logicalDpiY() / 25.4;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The painter begins on the first page, so three pages ask for a new one twice.
        if (i > 0 && !device.newPage()) {
            if (error) *error = QStringLiteral("The printer refused a new page.");
            painter.end();
            return false;
        }
        paintPage(painter, pages[i], dpmmX, dpmmY);
    }
    if (!painter.end()) {
        if (error) *error = QStringLiteral("Printing did not finish.");
        return false;
    }
    return true;
}

bool renderReportToPdf(const Report& report, const QString& filePath, QString* error) {
    QPdfWriter writer(filePath);
    writer.setResolution(int(kLayoutDpi));
    writer.setCreator(QStringLiteral("Pexa"));
    writer.setTitle(report.documentName);
    QString why;
    // The reason is collected locally, so that it can be joined with the path; the caller's error
    // may be null and is left alone on success.
    if (!renderReport(report, writer, &why)) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(filePath, why);
        return false;
    }
    return true;
}

} // namespace pexa::reports
