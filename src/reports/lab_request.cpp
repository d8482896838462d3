/*
 * Builds two reports from lab request rows: a ruled register of the day and a roll of tube
 * stickers. The register's column edges come from the lab_register constants in the header, and
 * the header band, the row band and their rulings use the same edges, so moving a constant moves
 * caption, line and data together. Each register band is filled by its own helper, which also sets
 * the band's height. The sticker report calls one helper twice in the same detail band, so that a
 * single row prints two stickers.
 */
#include "reports/lab_request.h"

namespace pexa::reports {

namespace {

Font angsana(double pointSize, bool bold = false) {
    return Font{QStringLiteral("Angsana New"), pointSize, bold};
}

namespace col = lab_register;

// Left edges of every ruled column, the right edge last.
const double columnEdges[] = {col::number,    col::name, col::age,   col::hn,     col::cid,  col::address,
                              col::collected, col::sent, col::bun,   col::cre,    col::chol, col::tg,
                              col::hdl,       col::ldl,  col::hba1c, col::clinic, col::fbs,  col::right};

// Stroke width in mm of the rulings. Lines that close an area are moved in by this much so that
// their stroke does not stick out.
constexpr double pen = 0.25;
constexpr double headerHeight = 43.66;
// The space above this holds the title and the centre's line, which ends at 9.5 + 8.0 = 17.5 mm.
constexpr double headerTop = 18.79;
// The lab results' caption spans its seven columns above the line that opens them.
constexpr double headerMiddle = headerTop + (headerHeight - headerTop) / 2;
constexpr double rowHeight = 16.93;
constexpr double padding = 0.5; // between a ruling and the text beside it

// A vertical ruling at a column edge; the right edge's stroke lies inside the ruled area.
void rule(Band& b, double x, double top, double bottom) {
    // The last edge is drawn at 290.37 - 0.25 = 290.12 mm. Other edges keep their x, with the
    // stroke starting there.
    b.vline(x >= col::right ? col::right - pen : x, top, bottom - top, pen);
}

// A caption centred in the column between two edges, within the given height.
Element& caption(Band& b, double left, double right, double top, double bottom, const QString& text, const Font& font) {
    // Returns the element itself, so the caller can go on to name it.
    return b.label({left, top, right - left, bottom - top}, text, font).aligned(HAlign::Centre, VAlign::VCentre);
}

// Draws the title lines first, then the grid, then the captions. The header is cut at
// headerMiddle, 18.79 + 24.87 / 2 = 31.225 mm: some columns have one caption over the full height,
// others one above and one below that level.
void dayRegisterHeader(Band& b, const QString& healthCentreLine) {
    b.height = headerHeight;
    b.label({120.12, 1.0, col::right - 120.12, 8.0}, QStringLiteral("ใบนำส่งตรวจ LAB  ในผู้ป่วย DM และ HT"),
            angsana(16, true))
        .named(QStringLiteral("title"));
    b.label({0, 9.5, col::right, 8.0}, healthCentreLine, angsana(16, true))
        .aligned(HAlign::Centre)
        .named(QStringLiteral("centre"));

    b.hline(0, headerTop, col::right, pen).named(QStringLiteral("headerTop"));
    // Runs from BUN to the clinic column only. The other columns with two captions have no line
    // between them, so their captions read as one text on two lines.
    b.hline(col::bun, headerMiddle, col::clinic - col::bun, pen).named(QStringLiteral("resultsRule"));
    b.hline(0, headerHeight - pen, col::right, pen).named(QStringLiteral("headerBottom"));
    for (const double x : columnEdges) {
        // Both comparisons are strict, so the lines at bun and clinic keep the full height and
        // close the group at its sides. The six edges between them start at headerMiddle and leave
        // the shared caption uncut.
        const bool underResults = x > col::bun && x < col::clinic;
        rule(b, x, underResults ? headerMiddle : headerTop, headerHeight);
    }

    const Font big = angsana(14, true);
    const Font small = angsana(12, true);
    // The three helpers differ only in the height they fill: all of the grid, its upper half or
    // its lower half. The name passed in is for the element and is not printed.
    const auto whole = [&](double left, double right, const QString& text, const char* name) {
        caption(b, left, right, headerTop, headerHeight, text, big).named(QString::fromLatin1(name));
    };
    const auto upper = [&](double left, double right, const QString& text, const char* name, const Font& font) {
        caption(b, left, right, headerTop, headerMiddle, text, font).named(QString::fromLatin1(name));
    };
    const auto lower = [&](double left, double right, const QString& text, const char* name, const Font& font) {
        caption(b, left, right, headerMiddle, headerHeight, text, font).named(QString::fromLatin1(name));
    };
    whole(col::number, col::name, QStringLiteral("ลำดับ"), "numberCaption");
    whole(col::name, col::age, QStringLiteral("ชื่อ - สกุล"), "nameCaption");
    whole(col::age, col::hn, QStringLiteral("อายุ"), "ageCaption");
    whole(col::hn, col::cid, QStringLiteral("HN"), "hnCaption");
    whole(col::cid, col::address, QStringLiteral("บัตรประชาชน"), "cidCaption");
    whole(col::address, col::collected, QStringLiteral("ที่อยู่"), "addressCaption");
    upper(col::collected, col::sent, QStringLiteral("ว/ด/ป"), "collectedCaption", big);
    lower(col::collected, col::sent, QStringLiteral("เก็บตัวอย่าง"), "collectedCaption2", big);
    upper(col::sent, col::bun, QStringLiteral("ว/ด/ป"), "sentCaption", big);
    lower(col::sent, col::bun, QStringLiteral("ส่งตัวอย่าง"), "sentCaption2", big);
    // One caption across seven columns, 184.09 to 251.02 mm. Its right edge must stay the clinic
    // column if a result column is added.
    upper(col::bun, col::clinic, QStringLiteral("ผลการตรวจทางห้องปฏิบัติการ"), "resultsCaption", big);
    const struct {
        double left, right;
        const char* text;
    } results[] = {{col::bun, col::cre, "BUN"},       {col::cre, col::chol, "Cre"}, {col::chol, col::tg, "Chol"},
                   {col::tg, col::hdl, "TG"},         {col::hdl, col::ldl, "HDL"},  {col::ldl, col::hba1c, "LDL"},
                   {col::hba1c, col::clinic, "HbA1C"}};
    // The printed text doubles as the element's name, so the texts must differ from one another
    // and stay Latin-1.
    for (const auto& r : results)
        lower(r.left, r.right, QString::fromLatin1(r.text), r.text, small);
    upper(col::clinic, col::fbs, QStringLiteral("กรุณาระบุ"), "clinicCaption", big);
    lower(col::clinic, col::fbs, QStringLiteral("DM/HT"), "clinicCaption2", big);
    whole(col::fbs, col::right, QStringLiteral("FBS"), "fbsCaption");
}

// Repeats the header's edges at full row height, so the grid runs on from the header. The seven
// result columns get lines but no fields.
void dayRegisterRow(Band& b) {
    b.height = rowHeight;
    for (const double x : columnEdges)
        rule(b, x, 0, rowHeight);
    b.hline(0, rowHeight - pen, col::right, pen).named(QStringLiteral("rowRule"));

    // The return type is spelled out because a lambda would otherwise return a copy of the
    // element, and the formatted() and named() calls made on the result would be lost.
    const auto centred = [&](double left, double right, const QString& column, const Font& font) -> Element& {
        return b.field({left + padding, 0, right - left - 2 * padding, rowHeight}, column, font)
            .aligned(HAlign::Centre, VAlign::VCentre)
            .named(column);
    };
    centred(col::number, col::name, QStringLiteral("number_in_date"), angsana(14));

    // The name over a line, the latest weight and height under it.
    const double nameLeft = col::name + padding;
    b.field({nameLeft, 0.8, col::age - nameLeft - padding, 7.0}, labPersonName, angsana(14))
        .named(QStringLiteral("name"));
    b.hline(col::name, 8.2, col::age - col::name, pen).named(QStringLiteral("nameRule"));
    b.label({nameLeft, 9.4, 7.4, 6.0}, QStringLiteral("นน. ::"), angsana(12, true)).named(QStringLiteral("bwLabel"));
    b.field({nameLeft + 7.6, 9.4, 11.6, 6.0}, QStringLiteral("bw_"), angsana(12)).named(QStringLiteral("bw_"));
    b.label({nameLeft + 19.4, 9.4, 7.4, 6.0}, QStringLiteral("สส. ::"), angsana(12, true))
        .named(QStringLiteral("heightLabel"));
    // Takes what is left of the name column: 51.93 - 10.65 - 27.0 - 0.5 = 13.78 mm. A narrower
    // name column therefore shrinks the name and this field, while the captions and the weight
    // keep their widths.
    b.field({nameLeft + 27.0, 9.4, col::age - nameLeft - 27.0 - padding, 6.0}, QStringLiteral("height_"), angsana(12))
        .named(QStringLiteral("height_"));

    centred(col::age, col::hn, QStringLiteral("age_y"), angsana(14));
    centred(col::cid, col::address, QStringLiteral("cid"), angsana(13));
    // A memo, as an address may need several lines. The 0.3 mm at top and bottom keeps it off the
    // row's rulings.
    b.memo({col::address + padding, 0.3, col::collected - col::address - 2 * padding, rowHeight - 0.6},
           QStringLiteral("addr"), angsana(12))
        .aligned(HAlign::Centre, VAlign::VCentre)
        .named(QStringLiteral("addr"));
    const DisplayFormat thaiDate = DisplayFormat::dateTime(QStringLiteral("dd/mm/bbbb"));
    // Collected and sent both print vstdate. centred() names an element after its column, so each
    // is named again here to tell the two apart.
    centred(col::collected, col::sent, QStringLiteral("vstdate"), angsana(13))
        .formatted(thaiDate)
        .named(QStringLiteral("collectedDate"));
    centred(col::sent, col::bun, QStringLiteral("vstdate"), angsana(13))
        .formatted(thaiDate)
        .named(QStringLiteral("sentDate"));

    // Two fields share the clinic column, one from 0.8 to 7.8 mm and the other from 8.6 to 15.6
    // mm, so both fit in the 16.93 mm row without a line between them.
    const double clinicLeft = col::clinic + padding;
    const double clinicWidth = col::fbs - col::clinic - 2 * padding;
    b.field({clinicLeft, 0.8, clinicWidth, 7.0}, QStringLiteral("clinic_ncd"), angsana(14))
        .named(QStringLiteral("clinic_ncd"));
    b.field({clinicLeft, 8.6, clinicWidth, 7.0}, QStringLiteral("other_clinic"), angsana(12))
        .named(QStringLiteral("other_clinic"));
    centred(col::fbs, col::right, QStringLiteral("fbs"), angsana(12));
}

// "Request by" on the left, "Report by" on the right, each with its dotted lines.
void signatures(Band& b) {
    // The lowest line ends at 21.0 + 7.0 = 28.0 mm, which leaves a little space below it.
    b.height = 31.75;
    const QString dots = QStringLiteral("..................................................");
    const Font font = angsana(14);
    const struct {
        double left;
        const char* title;
        const char* name;
    } blocks[] = {{20.0, "Request by", "request"}, {175.0, "Report by", "report"}};
    // Both blocks use the same offsets from their left edge, so they stay alike. The widest line,
    // the name in brackets, spans 17 to 81 mm from it: 37 to 101 mm for the first block and 192 to
    // 256 mm for the second.
    for (const auto& s : blocks) {
        const QString name = QString::fromLatin1(s.name);
        b.label({s.left, 3.0, 19.0, 7.0}, QString::fromLatin1(s.title), font).named(name + QStringLiteral("By"));
        b.label({s.left + 19.0, 3.0, 60.0, 7.0}, dots, font).named(name + QStringLiteral("Signature"));
        b.label({s.left + 17.0, 12.0, 64.0, 7.0}, QStringLiteral("(") + dots + QStringLiteral(")"), font)
            .named(name + QStringLiteral("Name"));
        b.label({s.left + 4.0, 21.0, 15.0, 7.0}, QStringLiteral("ตำแหน่ง"), font)
            .named(name + QStringLiteral("Position"));
        b.label({s.left + 19.0, 21.0, 60.0, 7.0}, dots, font).named(name + QStringLiteral("PositionLine"));
    }
}

// One sticker, its top `top` mm down the band.
void sticker(Band& b, double top, double height, double width) {
    // Vertical positions are counted from `top`, which is what lets the same code draw both
    // stickers. Element names are the same in both, so a name alone does not tell which sticker an
    // element belongs to.
    b.label({1.0, top + 1.0, 10.0, 5.5}, QStringLiteral("ชื่อ สกุล"), angsana(10, true))
        .named(QStringLiteral("nameLabel"));
    b.field({11.5, top + 0.6, 50.2, 6.0}, labPersonName, angsana(12, true)).named(QStringLiteral("name"));
    b.label({1.0, top + 7.0, 8.0, 5.0}, QStringLiteral("ที่อยู่"), angsana(10, true)).named(QStringLiteral("addrLabel"));
    // Ends 0.5 mm above the sticker's lower edge and at 9.0 + 52.7 = 61.7 mm across, just short of
    // the divider at 62.18 mm.
    b.memo({9.0, top + 7.0, 52.7, height - 7.5}, QStringLiteral("addr"), angsana(10)).named(QStringLiteral("addr"));

    b.vline(62.18, top, height, pen).named(QStringLiteral("divider"));
    const QRectF box(64.2, top + 2.0, 13.5, height - 4.0);
    b.rect(box, pen).named(QStringLiteral("numberBox"));
    b.label({box.left(), box.top() + 0.5, box.width(), 5.0}, QStringLiteral("ลำดับ"), angsana(10))
        .aligned(HAlign::Centre)
        .named(QStringLiteral("numberLabel"));
    // Set in by the pen on both sides so that the number does not cover the box's stroke. It
    // starts under the caption and stops 0.5 mm above the bottom of the box.
    b.field({box.left() + pen, box.top() + 5.5, box.width() - 2 * pen, box.height() - 6.0},
            QStringLiteral("number_in_date"), angsana(14))
        .aligned(HAlign::Centre, VAlign::VCentre)
        .named(QStringLiteral("number_in_date"));
    // For the upper sticker this line separates the two; for the lower one it closes the band.
    b.hline(0, top + height - pen, width, pen).named(QStringLiteral("rule"));
}

} // namespace

Report labDayRegister(const QList<QVariantMap>& rows, const QString& healthCentreLine) {
    Report r;
    r.documentName = QStringLiteral("ใบนำส่งตรวจ LAB");
    // Leaves 297 - 2 * 1.27 = 294.46 mm across, enough for the ruling's 290.37 mm.
    r.paper = Paper::a4(Orientation::Landscape, Margins{1.27, 0, 1.27, 0});
    r.rows = rows;
    dayRegisterHeader(r.pageHeader, healthCentreLine);
    dayRegisterRow(r.detail);
    // The signatures go in the summary band and not in the page footer, so they belong to the end
    // of the register and not to each page.
    signatures(r.summary);
    return r;
}

Report labTubeStickers(const QList<QVariantMap>& rows) {
    Report r;
    r.documentName = QStringLiteral("สติกเกอร์ LAB");
    r.paper.width = 81.28;
    r.paper.height = 62.48;
    r.paper.orientation = Orientation::Portrait;
    r.paper.margins = Margins{1.27, 0, 1.27, 0};
    r.rows = rows;
    Band& b = r.detail;
    // Two stickers of 19.445 mm each. The page is 62.48 mm high, so a second band of 38.89 mm does
    // not fit on it and one page holds one row.
    b.height = 38.89;
    const double half = b.height / 2;
    // Both calls draw into the same band and so read the same row; that is what makes the stickers
    // identical.
    sticker(b, 0, half, r.bandWidth());
    sticker(b, half, half, r.bandWidth());
    return r;
}

} // namespace pexa::reports
