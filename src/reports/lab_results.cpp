/*
 * Builds a lab result sheet in three bands: a title with the person's frame, a grey caption row
 * and one framed row per lab item. The divider and text positions are shared constants, so
 * captions and results stay in line although different bands draw them. The heading's fields name
 * columns just as the item rows do, and all the data is in the report's rows, so the person's
 * details must be carried by the rows themselves. Nothing here sorts or groups: items are handed
 * over in the order received.
 */
#include "reports/lab_results.h"

namespace pexa::reports {

namespace {
Font angsana(double pointSize, bool bold = false) {
    return Font{QStringLiteral("Angsana New"), pointSize, bold};
}

// The table's column dividers, and where each column's text starts (mm from the band's left).
constexpr double firstDivider = 58.21;
// The dividers split the table into name, result and normal value. Text starts some way after the
// divider on its left: the result at 62.97, which is 4.76 mm past the first one.
constexpr double secondDivider = 130.97;
constexpr double nameLeft = 11.38;
constexpr double resultLeft = 62.97;
// The caption starts 3.18 mm to the right of the values below it, so the two need their own
// constants.
constexpr double normalCaptionLeft = 139.44;
constexpr double normalLeft = 136.26;

// The outline of a table row with its two dividers.
void frameRow(Band& b, double width, double height, const QString& name) {
    // `name` is a prefix: "row" gives rowFrame, rowDivider1 and rowDivider2.
    b.rect({0, 0, width, height}).named(name + QStringLiteral("Frame"));
    b.vline(firstDivider, 0, height).named(name + QStringLiteral("Divider1"));
    b.vline(secondDivider, 0, height).named(name + QStringLiteral("Divider2"));
}
} // namespace

Report labResults(const QList<QVariantMap>& rows, const QString& hospitalName) {
    Report r;
    r.documentName = QStringLiteral("ผล LAB");
    r.paper = Paper::a4(Orientation::Portrait, Margins{6.35, 6.35, 6.35, 6.35});
    r.rows = rows;
    const double w = r.bandWidth();

    // Heading: the title over a frame holding the person.
    Band& t = r.title;
    t.height = 28.31;
    // Ends at 191.15 mm across and 27.52 mm down, inside the 28.31 mm band. The lines in it are
    // placed from its edges, so they follow when it moves.
    const QRectF frame(4.50, 7.31, 186.65, 20.21);
    // Fills the space above the frame and is aligned to the bottom, so the title sits right on the
    // frame.
    t.label({frame.left(), 0, frame.width(), frame.top()}, QStringLiteral("ผล LAB โรงพยาบาล") + hospitalName,
            angsana(18, true))
        .aligned(HAlign::Centre, VAlign::Bottom)
        .named(QStringLiteral("title"));
    t.rect(frame).named(QStringLiteral("personFrame"));
    // The two lines take 8.81 to 16.81 mm and 17.91 to 25.91 mm, both inside the frame.
    const double line1 = frame.top() + 1.5;
    const double line2 = frame.top() + 10.6;
    const double lineHeight = 8.0;
    // The last field of each line runs up to here, 189.65 mm, which is 1.5 mm inside the frame.
    // The date gets 38.65 mm of it and full_name 64.65 mm.
    const double right = frame.right() - 1.5;
    t.label({8.0, line1, 17.0, lineHeight}, QStringLiteral("NAME :"), angsana(16, true))
        .named(QStringLiteral("nameLabel"));
    t.field({25.0, line1, 95.0, lineHeight}, QStringLiteral("patient_name"), angsana(16))
        .named(QStringLiteral("patient_name"));
    t.label({121.0, line1, 30.0, lineHeight}, QStringLiteral("Request Date :"), angsana(16, true))
        .named(QStringLiteral("dateLabel"));
    // A date prints as yyyy-mm-dd.
    t.field({151.0, line1, right - 151.0, lineHeight}, QStringLiteral("order_date"), angsana(16))
        .named(QStringLiteral("order_date"));
    t.label({8.0, line2, 14.0, lineHeight}, QStringLiteral("CID ::"), angsana(16, true))
        .named(QStringLiteral("cidLabel"));
    t.field({22.0, line2, 40.0, lineHeight}, QStringLiteral("cid"), angsana(16)).named(QStringLiteral("cid"));
    t.label({63.0, line2, 20.0, lineHeight}, QStringLiteral("Address :"), angsana(16, true))
        .named(QStringLiteral("addressLabel"));
    // From here the boxes touch: 83 to 103, 103 to 116, 116 to 125 and then full_name. Widening
    // one means moving those after it, or they overlap.
    t.field({83.0, line2, 20.0, lineHeight}, QStringLiteral("addrpart"), angsana(16)).named(QStringLiteral("addrpart"));
    t.label({103.0, line2, 13.0, lineHeight}, QStringLiteral("หมู่ที่ "), angsana(16)).named(QStringLiteral("mooLabel"));
    t.field({116.0, line2, 9.0, lineHeight}, QStringLiteral("moopart"), angsana(16)).named(QStringLiteral("moopart"));
    t.field({125.0, line2, right - 125.0, lineHeight}, QStringLiteral("full_name"), angsana(16))
        .named(QStringLiteral("full_name"));

    // Column captions on a silver box over the full width.
    Band& h = r.pageHeader;
    h.height = 9.79;
    // The caption row draws its own box because it is filled; its dividers use the same positions
    // as frameRow().
    h.rect({0, 0, w, h.height}).filledWith(QColor(0xC0, 0xC0, 0xC0)).named(QStringLiteral("headerBox"));
    h.vline(firstDivider, 0, h.height).named(QStringLiteral("headerDivider1"));
    h.vline(secondDivider, 0, h.height).named(QStringLiteral("headerDivider2"));
    const Font caption = angsana(18, true);
    h.label({nameLeft, 0, firstDivider - nameLeft, h.height}, QStringLiteral("ชื่อ LAB"), caption)
        .aligned(HAlign::Left, VAlign::VCentre)
        .named(QStringLiteral("nameCaption"));
    h.label({resultLeft, 0, secondDivider - resultLeft, h.height}, QStringLiteral("ผลการตรวจ"), caption)
        .aligned(HAlign::Left, VAlign::VCentre)
        .named(QStringLiteral("resultCaption"));
    h.label({normalCaptionLeft, 0, w - normalCaptionLeft, h.height}, QStringLiteral("ค่าปกติ"), caption)
        .aligned(HAlign::Left, VAlign::VCentre)
        .named(QStringLiteral("normalCaption"));

    // One framed row per lab item.
    Band& d = r.detail;
    d.height = 7.67;
    // The frame takes its height from the band, so a change of d.height carries over to the frame
    // and the fields.
    frameRow(d, w, d.height, QStringLiteral("row"));
    // The 0.5 mm taken off keeps text from touching the divider: the name ends at 57.71 mm, before
    // the line at 58.21. The result and normal value fields stop short of their right edge in the
    // same way.
    d.field({nameLeft, 0, firstDivider - nameLeft - 0.5, d.height}, QStringLiteral("lab_items_name"), angsana(16, true))
        .aligned(HAlign::Left, VAlign::VCentre)
        .named(QStringLiteral("lab_items_name"));
    d.field({resultLeft, 0, secondDivider - resultLeft - 0.5, d.height}, QStringLiteral("lab_order_result"),
            angsana(16))
        .aligned(HAlign::Left, VAlign::VCentre)
        .named(QStringLiteral("lab_order_result"));
    d.field({normalLeft, 0, w - normalLeft - 0.5, d.height}, QStringLiteral("lab_items_normal_value"), angsana(16))
        .aligned(HAlign::Left, VAlign::VCentre)
        .named(QStringLiteral("lab_items_normal_value"));
    return r;
}

} // namespace pexa::reports
