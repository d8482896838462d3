/*
 * Prints an outpatient card with its lab results on one half of an A4 sheet. The layout is drawn
 * in millimetres at full size, and opdCardScale() gives one factor for heights, y positions and
 * font sizes, so that the patient block, the table header and a set number of lab rows fill the
 * half; x positions are not scaled. opdCard() sets the margins and the data, then hands the factor
 * to four builders, one per band. The title and continuation builders write through
 * CardBand::Line, a cursor that moves right with each caption or value, so the order of calls
 * decides where things stand.
 */
#include "reports/opd_card.h"

#include "reports/report_fonts.h"

#include <QFontMetricsF>
#include <iterator>

namespace pexa::reports {

namespace {

// The card as drawn for a whole A4 page: millimetres from the top-left of the printable area.
constexpr double kHalfSheet = 297.0 / 2;
constexpr double kMargin = 6.35;
// Measured from the printable area's left edge: (210 - 12.7) / 2 = 98.65 mm. The side margins are
// equal, so this is also the middle of the paper.
constexpr double kPageCentre = (210.0 - 2 * kMargin) / 2;
// This height, the table header's and the row height together set the scale, so raising one of
// them makes the whole card smaller.
constexpr double kTitleHeight = 78.0;    // the patient block, down to the diagnosis line
constexpr double kLabHeaderHeight = 9.0; // the grey header of the lab table
constexpr double kLabRowHeight = 7.0;
constexpr double kContinuationHeight = 8.0; // the name, HN and date above the table on a further sheet

// The frame of the general data; the lab table shares its left and right edges.
constexpr double kFrameLeft = 4.9;
constexpr double kFrameWidth = 186.5;
constexpr double kFrameRight = kFrameLeft + kFrameWidth;
constexpr double kTextLeft = 8.2;
// 189.4 mm, which is 2 mm inside the frame's right edge at 191.4.
constexpr double kTextRight = kFrameRight - 2.0; // where lines written on inside the frame end
constexpr double kLabColumn2 = 58.2;
constexpr double kLabColumn3 = 131.0;
constexpr double kCellPadding = 1.5;

constexpr double kGap = 1.2;     // between a caption and its value
constexpr double kItemGap = 3.0; // between two items on one line
constexpr double kDotPen = 0.2;

const QString kFamily = QStringLiteral("Angsana New");

// Measures with the print font, whose metrics are in printer dots, and turns the result into mm.
// The font must be the one the text is printed in, already scaled, or captions and the values
// after them would drift apart.
double printedWidth(const QString& text, const Font& font) {
    return QFontMetricsF(printFont(font)).horizontalAdvance(text) / kDotsPerMm;
}

// Places the card's elements: x as drawn, y and font sizes scaled to the half sheet.
class CardBand {
public:
    CardBand(Band& band, double scale) : band_(band), scale_(scale) {}

    // Fonts for the card should come from here: a Font built directly would keep its full size
    // while the lines around it move closer together.
    Font font(double pointSize, bool bold = false) const { return Font{kFamily, pointSize * scale_, bold}; }
    double y(double designed) const { return designed * scale_; }

    // Ascent plus descent without the leading between lines. The font passed in is already scaled,
    // so the result must not go through y() again.
    double lineHeight(const Font& f) const {
        const QFontMetricsF fm(printFont(f));
        return (fm.ascent() + fm.descent()) / kDotsPerMm;
    }

    // A line of captions and values starting at x on the designed line y.
    class Line {
    public:
        // designedY is a full-size position and is scaled here, so callers pass it unscaled. x is
        // used as it stands.
        Line(CardBand& card, double x, double designedY, const Font& font)
            : card_(card), x_(x), top_(card.y(designedY)), font_(font) {}

        double x() const { return x_; }
        // Jumps to a fixed x, so that an item starts in its place however wide the text before it
        // came out.
        Line& at(double x) {
            x_ = x;
            return *this;
        }
        // Affects what is added afterwards. The top stays, so text in the smaller font starts at
        // the same height as the larger text before it.
        Line& withFont(const Font& f) {
            font_ = f;
            return *this;
        }

        // A caption as wide as its printed text.
        Element& caption(const QString& text, const QString& name) {
            const double width = printedWidth(text, font_);
            Element& e = card_.band_.label({x_, top_, width, card_.lineHeight(font_)}, text, font_).named(name);
            // The cursor is left one gap past the text, ready for the value. Code that fills the
            // rest of a line must read x() after this call.
            x_ += width + kGap;
            return e;
        }

        // A value on a dotted line of the given width; the value keeps to it.
        Element& value(const QString& column, double width, const QString& name, const DisplayFormat& format = {}) {
            // The dots are placed before the cursor moves, so that they and the field start at the
            // same x. They get the value's name with "Dots" added.
            dots(width, name + QStringLiteral("Dots"));
            Element& e =
                card_.band_.field({x_, top_, width, card_.lineHeight(font_)}, column, font_, format).named(name);
            // Centred unless the caller aligns the returned element again, as is done for names,
            // addresses and other long texts.
            e.aligned(HAlign::Centre);
            x_ += width + kGap;
            return e;
        }

        // A dotted line to write on.
        Element& blank(double width, const QString& name) {
            Element& e = dots(width, name);
            x_ += width + kGap;
            return e;
        }

        // Moves on to the next item of the line.
        Line& next() {
            // A caption or value has already left kGap behind it, so only the difference is added:
            // 1.2 + 1.8 = 3.0 mm between items.
            x_ += kItemGap - kGap;
            return *this;
        }

    private:
        Element& dots(double width, const QString& name) {
            // Under the text's baseline, through the lower vowels as on a hand-filled form.
            const QFontMetricsF fm(printFont(font_));
            // Just under halfway from the baseline to the bottom of the descent. It is measured
            // from the current font, so the line follows the text when the scale changes.
            const double under = top_ + (fm.ascent() + 0.45 * fm.descent()) / kDotsPerMm;
            return card_.band_.hline(x_, under, width, kDotPen).asDotted().named(name);
        }

        CardBand& card_;
        double x_;
        double top_;
        Font font_;
    };

    Line line(double x, double designedY, const Font& f) { return Line(*this, x, designedY, f); }

private:
    Band& band_;
    double scale_;
};

void buildTitle(Band& title, double s) {
    CardBand card(title, s);
    title.height = kTitleHeight * s;
    const Font text = card.font(16);
    const Font small = card.font(14);

    // Title and heading are centred on the page: the boxes are as the card places them, symmetric.
    const Font titleFont = card.font(18, true);
    // The width is twice the distance from the left edge to the page centre, which makes the box
    // symmetric: 64.6 to 132.7 mm here and 49.2 to 148.1 mm for the heading. Both stop before the
    // visit's date and time at 150 mm.
    title
        .label({64.6, 0, 2 * (kPageCentre - 64.6), card.lineHeight(titleFont)},
               QStringLiteral("ใบตรวจรักษาผู้ป่วยนอก (OPD CARD)"), titleFont)
        .aligned(HAlign::Centre)
        .named(QStringLiteral("title"));
    const Font headingFont = card.font(16, true);
    // `centre_` is not in the card's own data; opdCard() adds it to the report's values.
    title
        .field({49.2, card.y(7.4), 2 * (kPageCentre - 49.2), card.lineHeight(headingFont)}, QStringLiteral("centre_"),
               headingFont)
        .aligned(HAlign::Centre)
        .named(QStringLiteral("centre"));

    // The visit itself, at the right of the title: a card must tell which visit it was printed for.
    constexpr double right = 150.0;
    constexpr double rightWidth = kFrameRight - right;
    {
        auto l = card.line(right, 0, small);
        l.caption(QStringLiteral("วันที่ :"), QStringLiteral("dateLabel"));
        // Fills the rest of the line. After the caption, the width left is 191.4 - x, so the dots
        // end level with the frame below whatever the caption's width.
        l.value(QStringLiteral("vstdate"), right + rightWidth - l.x(), QStringLiteral("vstdate"),
                DisplayFormat::dateTime(QStringLiteral("d mmm bbbb")));
    }
    {
        auto l = card.line(right, 7.4, small);
        l.caption(QStringLiteral("เวลา :"), QStringLiteral("timeLabel"));
        // The unit is measured first because the value must leave room for it and for one gap. The
        // unit's text then ends exactly at 191.4 mm.
        const double unit = printedWidth(QStringLiteral("น."), small);
        l.value(QStringLiteral("vsttime"), right + rightWidth - l.x() - unit - kGap, QStringLiteral("vsttime"),
                DisplayFormat::dateTime(QStringLiteral("hh:nn")));
        l.caption(QStringLiteral("น."), QStringLiteral("timeUnit"));
    }

    // Name, age, CID and HN.
    {
        auto l = card.line(8.1, 15.8, text);
        l.caption(QStringLiteral("ชื่อ สกุล :"), QStringLiteral("nameLabel"));
        // Stops one item gap before the next item: the name's dots end at 69 mm and the age starts
        // at 72.
        l.value(QStringLiteral("name_"), 72.0 - kItemGap - l.x(), QStringLiteral("name_")).aligned(HAlign::Left);
        l.at(72.0);
        l.caption(QStringLiteral("อายุ :"), QStringLiteral("ageLabel"));
        const double unit = printedWidth(QStringLiteral("ปี"), text);
        // The same sum with a unit after the value: the unit ends at 95.3 - 3.0 = 92.3 mm.
        l.value(QStringLiteral("age_y"), 95.3 - kItemGap - l.x() - unit - kGap, QStringLiteral("age_y"));
        l.caption(QStringLiteral("ปี"), QStringLiteral("ageUnit"));
        l.at(95.3).withFont(small);
        l.caption(QStringLiteral("CID ::"), QStringLiteral("cidLabel"));
        l.value(QStringLiteral("cid"), right - kItemGap - l.x(), QStringLiteral("cid"));
        l.at(right);
        l.caption(QStringLiteral("HN :"), QStringLiteral("hnLabel"));
        l.value(QStringLiteral("hn"), right + rightWidth - l.x(), QStringLiteral("hn"));
    }
    {
        auto l = card.line(kTextLeft, 22.5, text);
        l.caption(QStringLiteral("ที่อยู่ :"), QStringLiteral("addressLabel"));
        // The address stands above the frame, so it runs to the frame's edge and not to
        // kTextRight.
        l.value(QStringLiteral("address_"), kFrameRight - l.x(), QStringLiteral("address_")).aligned(HAlign::Left);
    }

    // General data in its frame.
    title.rect({kFrameLeft, card.y(29.4), kFrameWidth, card.y(40.6)}).named(QStringLiteral("frame"));
    {
        Font heading = card.font(16, true);
        heading.underline = true;
        auto l = card.line(kTextLeft, 30.0, heading);
        l.caption(QStringLiteral("ข้อมูลทั่วไป"), QStringLiteral("generalLabel"));
    }
    {
        // An item without a unit leaves `unit` empty, and both loops then skip it.
        struct Item {
            QString caption, column, unit;
        };
        const Item items[] = {
            {QStringLiteral("น้ำหนัก :"), QStringLiteral("bw"), QStringLiteral("Kg.")},
            {QStringLiteral("ส่วนสูง :"), QStringLiteral("height"), QStringLiteral("cm.")},
            {QStringLiteral("อุณหภูมิ :"), QStringLiteral("temperature"), QStringLiteral("C.")},
            {QStringLiteral("HR :"), QStringLiteral("hr"), {}},
            {QStringLiteral("Pulse :"), QStringLiteral("pulse"), {}},
            {QStringLiteral("RR :"), QStringLiteral("rr"), {}},
            {QStringLiteral("รอบเอว :"), QStringLiteral("waist"), {}},
        };
        // The values share what the captions leave of the line.
        double fixed = 0;
        // This adds up what the loop below will place besides the values, so the two must change
        // together. An item costs its caption and two gaps, and a unit costs its width and one
        // more gap.
        for (const Item& i : items) {
            fixed += printedWidth(i.caption, text) + kGap + kGap;
            if (!i.unit.isEmpty()) fixed += printedWidth(i.unit, text) + kGap;
        }
        fixed += (std::size(items) - 1) * (kItemGap - kGap);
        // The gap after the last value is added back, as nothing follows it. If captions and units
        // took 100 mm, the gaps would add 14 * 1.2 + 3 * 1.2 + 6 * 1.8 = 31.2 mm, and a slot would
        // be (181.2 - 131.2 + 1.2) / 7 = 7.31 mm. The last dotted line then ends at kTextRight. A
        // longer caption narrows all the slots alike.
        const double slot = (kTextRight - kTextLeft - fixed + kGap) / double(std::size(items));
        auto l = card.line(kTextLeft, 36.5, text);
        for (const Item& i : items) {
            l.caption(i.caption, i.column + QStringLiteral("Label"));
            l.value(i.column, slot, i.column);
            if (!i.unit.isEmpty()) l.caption(i.unit, i.column + QStringLiteral("Unit"));
            l.next();
        }
    }
    {
        // Two blood-pressure readings, one under the other; the sugar before and after a meal beside them.
        constexpr double slot = 11.0;
        auto first = card.line(kTextLeft, 43.4, text);
        first.caption(QStringLiteral("ความดันโลหิต :"), QStringLiteral("bpLabel"));
        // Kept so that the second reading starts exactly under the first. The caption has left one
        // gap already, so this adds the rest of an item gap.
        const double readings = first.x() + kItemGap - kGap;
        first.at(readings);
        first.caption(QStringLiteral("ครั้งที่ 1 ::"), QStringLiteral("bp1Label"));
        first.value(QStringLiteral("bps"), slot, QStringLiteral("bps"));
        first.caption(QStringLiteral("/"), QStringLiteral("bp1Slash"));
        first.value(QStringLiteral("bpd"), slot, QStringLiteral("bpd"));
        auto second = card.line(readings, 49.7, text);
        second.caption(QStringLiteral("ครั้งที่ 2 ::"), QStringLiteral("bp2Label"));
        // The second reading has no data column: its two lines are left for writing by hand, as
        // wide as the printed ones above.
        second.blank(slot, QStringLiteral("bp2s"));
        second.caption(QStringLiteral("/"), QStringLiteral("bp2Slash"));
        second.blank(slot, QStringLiteral("bp2d"));

        // Built like the pressure lines: the start of the first value's caption is kept and used
        // again on the line below.
        auto before = card.line(130.4, 43.4, text);
        before.caption(QStringLiteral("DTX :"), QStringLiteral("dtxLabel"));
        const double sugar = before.x() + kItemGap - kGap;
        before.at(sugar);
        before.caption(QStringLiteral("ก่อน ::"), QStringLiteral("dtx1Label"));
        before.value(QStringLiteral("dtx1"), kTextRight - before.x(), QStringLiteral("dtx1"));
        auto after = card.line(sugar, 49.7, text);
        after.caption(QStringLiteral("หลัง ::"), QStringLiteral("dtx2Label"));
        after.value(QStringLiteral("dtx2"), kTextRight - after.x(), QStringLiteral("dtx2"));
    }
    {
        auto l = card.line(kTextLeft, 56.6, text);
        l.caption(QStringLiteral("อาการสำคัญ ::"), QStringLiteral("ccLabel"));
        l.value(QStringLiteral("cc"), kTextRight - l.x(), QStringLiteral("cc")).aligned(HAlign::Left);
    }
    {
        auto l = card.line(kTextLeft, 63.2, text);
        l.caption(QStringLiteral("ซักประวัติ/ตรวจร่างกาย ::"), QStringLiteral("historyLabel"));
        // A line to write on, without a field; the diagnosis is left open in the same way.
        l.blank(kTextRight - l.x(), QStringLiteral("historyDots"));
    }
    {
        auto l = card.line(kTextLeft, 70.9, text);
        l.caption(QStringLiteral("การวินิจฉัยโรค :"), QStringLiteral("diagnosisLabel"));
        l.blank(kTextRight - l.x(), QStringLiteral("diagnosisDots"));
    }
}

// A sheet the lab table runs on to: whose card and which visit, in one line above the table.
void buildContinuationHeader(Band& header, double s) {
    CardBand card(header, s);
    // This height is not counted in opdCardScale(), which reckons with the title band in its
    // place.
    header.height = kContinuationHeight * s;
    const Font small = card.font(14);
    auto l = card.line(kTextLeft, 0, small);
    l.caption(QStringLiteral("ชื่อ สกุล :"), QStringLiteral("continuedNameLabel"));
    // The three items have fixed starts at 8.2, 95.3 and 135.0 mm, and the values fill the space
    // between them less one item gap. The "continued" names keep these elements apart from those
    // of the title.
    l.value(QStringLiteral("name_"), 95.3 - kItemGap - l.x(), QStringLiteral("continuedName")).aligned(HAlign::Left);
    l.at(95.3);
    l.caption(QStringLiteral("HN :"), QStringLiteral("continuedHnLabel"));
    l.value(QStringLiteral("hn"), 135.0 - kItemGap - l.x(), QStringLiteral("continuedHn"));
    l.at(135.0);
    l.caption(QStringLiteral("วันที่ :"), QStringLiteral("continuedDateLabel"));
    l.value(QStringLiteral("vstdate"), kFrameRight - l.x(), QStringLiteral("continuedDate"),
            DisplayFormat::dateTime(QStringLiteral("d mmm bbbb")));
}

void buildLabHeader(Band& header, double s) {
    CardBand card(header, s);
    header.height = kLabHeaderHeight * s;
    // The band's height is scaled already, so it is used directly and not passed through y()
    // again. The lab row does the same.
    const double h = header.height;
    header.rect({kFrameLeft, 0, kFrameWidth, h})
        .filledWith(QColor(0xd9, 0xd9, 0xd9))
        .named(QStringLiteral("labHeader"));
    header.vline(kLabColumn2, 0, h).named(QStringLiteral("labHeaderRule"));
    header.vline(kLabColumn3, 0, h).named(QStringLiteral("labHeaderRule"));
    const Font f = card.font(18, true);
    // These three arrays are read by the same index, so their entries must stay in the same order.
    // The column widths are 53.3, 72.8 and 60.4 mm, together the frame's 186.5.
    const std::pair<double, double> columns[] = {
        {kFrameLeft, kLabColumn2}, {kLabColumn2, kLabColumn3}, {kLabColumn3, kFrameRight}};
    const QString captions[] = {QStringLiteral("ชื่อ LAB"), QStringLiteral("ผลการตรวจ"), QStringLiteral("ค่าปกติ")};
    const QString names[] = {QStringLiteral("labNameCaption"), QStringLiteral("labResultCaption"),
                             QStringLiteral("labNormalCaption")};
    for (int i = 0; i < 3; ++i)
        header.label({columns[i].first, 0, columns[i].second - columns[i].first, h}, captions[i], f)
            .aligned(HAlign::Centre, VAlign::VCentre)
            .named(names[i]);
}

void buildLabRow(Band& detail, double s) {
    CardBand card(detail, s);
    detail.height = kLabRowHeight * s;
    const double h = detail.height;
    // A ruled row: the header's frame or the row above draws its top.
    for (double x : {kFrameLeft, kLabColumn2, kLabColumn3, kFrameRight - 0.25})
        detail.vline(x, 0, h).named(QStringLiteral("labRule"));
    detail.hline(kFrameLeft, h - 0.25, kFrameWidth).named(QStringLiteral("labRule"));
    // Takes the padding off both sides: the first column, 4.9 to 58.2 mm, gives a text box from
    // 6.4 to 56.7 mm.
    const auto cell = [&](double left, double right) {
        return QRectF(left + kCellPadding, 0, right - left - 2 * kCellPadding, h);
    };
    detail.field(cell(kFrameLeft, kLabColumn2), QStringLiteral("lab_items_name"), card.font(16, true))
        .aligned(HAlign::Left, VAlign::VCentre)
        .named(QStringLiteral("lab_items_name"));
    detail.field(cell(kLabColumn2, kLabColumn3), QStringLiteral("lab_order_result"), card.font(16))
        .aligned(HAlign::Left, VAlign::VCentre)
        .named(QStringLiteral("lab_order_result"));
    detail.field(cell(kLabColumn3, kFrameRight), QStringLiteral("lab_items_normal_value"), card.font(16))
        .aligned(HAlign::Left, VAlign::VCentre)
        .named(QStringLiteral("lab_items_normal_value"));
}

// Puts the first prefix before the value unless it already begins with one from the list. "เมือง"
// becomes "อำเภอเมือง", while "อ.เมือง" stays as it is. The list must not be empty, as its first
// entry is used without a check. A blank value gives an empty string, so that no prefix stands
// alone.
QString withPrefix(const QString& value, const QStringList& prefixes) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return {};
    for (const QString& p : prefixes)
        if (v.startsWith(p)) return v;
    return prefixes.first() + v;
}

} // namespace

double opdCardScale() {
    // The numerator is the printable height of a half, 148.5 - 12.7 = 135.8 mm. The divisor is 87
    // mm plus 7 mm for each lab row wanted. A count of 10, for instance, would give 135.8 / 157,
    // about 0.865.
    return (kHalfSheet - 2 * kMargin) / (kTitleHeight + kLabHeaderHeight + kOpdCardLabRowsPerHalf * kLabRowHeight);
}

QString opdCardHeading(const QString& name, const QString& district, const QString& province) {
    QStringList parts;
    // The name is trimmed but gets no prefix. "กรุงเทพ" is in the province list so that the
    // capital is printed without "จังหวัด".
    for (const QString& part :
         {name.trimmed(), withPrefix(district, {QStringLiteral("อำเภอ"), QStringLiteral("อ."), QStringLiteral("เขต")}),
          withPrefix(province, {QStringLiteral("จังหวัด"), QStringLiteral("จ."), QStringLiteral("กรุงเทพ")})})
        if (!part.isEmpty()) parts << part;
    // Empty parts were left out above, so no double or trailing space appears; if all are empty,
    // so is the heading.
    return parts.join(u' ');
}

Report opdCard(const QVariantMap& card, const QList<QVariantMap>& labs, const QString& heading, SheetHalf half) {
    Report r;
    // A missing key gives an empty string, and the document is then named without a number.
    const QString hn = card.value(QStringLiteral("hn")).toString();
    r.documentName = hn.isEmpty() ? QStringLiteral("OPD card") : QStringLiteral("OPD card %1").arg(hn);
    // The other half of the sheet counts as margin, so the card and any continuation stay in its half.
    const double otherHalf = kHalfSheet + kMargin;
    r.paper =
        Paper::a4(Orientation::Portrait, half == SheetHalf::Upper ? Margins{kMargin, kMargin, kMargin, otherHalf}
                                                                  : Margins{kMargin, otherHalf, kMargin, kMargin});
    // The title and continuation bands name columns of the card, not of the lab rows, so the card
    // goes in as the report's values. The heading is inserted after the copy and so replaces a
    // `centre_` the card might carry.
    r.values = card;
    r.values.insert(QStringLiteral("centre_"), heading);
    r.rows = labs;

    // One factor for all four bands. A band built with another would no longer add up to the
    // height of the half.
    const double s = opdCardScale();
    buildTitle(r.title, s);
    buildContinuationHeader(r.continuationHeader, s);
    buildLabHeader(r.pageHeader, s);
    buildLabRow(r.detail, s);
    return r;
}

} // namespace pexa::reports
