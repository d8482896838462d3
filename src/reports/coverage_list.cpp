/*
 * Builds a ruled A4 table of people from rows whose values are already printed texts. One list of
 * columns drives both the captions in the page header and the fields in the detail band, so the
 * two stay aligned as long as both loops add up the same widths. The heading values are joined
 * into label texts when the report is built, while the row and page values are named as fields to
 * be filled in at printing.
 */
#include "reports/coverage_list.h"

namespace pexa::reports {

namespace {
Font angsana(double pointSize, bool bold = false) {
    return Font{QStringLiteral("Angsana New"), pointSize, bold};
}

constexpr double pen = 0.25;
constexpr double rowHeight = 8;
constexpr double captionTop = 24;
constexpr double captionHeight = 8;

// `field` serves three times: as the data column, as the name of the row's element and, after
// "caption_", as the name of the caption.
struct Column {
    const char* field;
    QString caption;
    double width;
    HAlign align;
};

// The name column gives up 30 mm to make room for the last day: 14 + 76 + 22 + 38 + 30 = 180, and
// without it 14 + 106 + 22 + 38 = 180. A new or wider column must be paid for in the same way, in
// both cases. The age caption changes from years to months, but no age is converted here.
QList<Column> columnsFor(bool withLastDay) {
    // 180 mm between the margins.
    QList<Column> c{{"number", QStringLiteral("ลำดับ"), 14, HAlign::Centre},
                    {"name", QStringLiteral("ชื่อ - นามสกุล"), withLastDay ? 76.0 : 106.0, HAlign::Left},
                    {"age", withLastDay ? QStringLiteral("อายุ (เดือน)") : QStringLiteral("อายุ (ปี)"), 22, HAlign::Centre},
                    {"house", QStringLiteral("บ้านเลขที่"), 38, HAlign::Left}};
    if (withLastDay) c << Column{"last_day", QStringLiteral("ตรวจได้ถึงวันที่"), 30, HAlign::Centre};
    return c;
}
} // namespace

Report coverageToReachList(const CoverageListHeading& h, const QList<QVariantMap>& rows) {
    Report r;
    r.documentName = QStringLiteral("รายชื่อที่ยังไม่ได้คัดกรอง");
    r.paper = Paper::a4(Orientation::Portrait, Margins{15, 12, 15, 12});
    r.rows = rows;
    const double width = r.paper.contentWidth();
    const QList<Column> columns = columnsFor(h.withLastDay);

    // The heading stands on every page: a page taken out of the pile still tells whose list it is.
    Band& head = r.pageHeader;
    head.height = captionTop + captionHeight;
    // The programme follows the fixed words without a space, so the two read as one phrase.
    head.label({0, 0, width, 8}, QStringLiteral("รายชื่อกลุ่มเป้าหมายที่ยังไม่ได้") + h.programme, angsana(18, true))
        .aligned(HAlign::Centre)
        .named(QStringLiteral("title"));
    head.label({0, 8, width, 7}, h.village + QStringLiteral("   ") + h.healthCentre, angsana(15, true))
        .aligned(HAlign::Centre)
        .named(QStringLiteral("village"));
    head.label({0, 15, width, 7}, QStringLiteral("ช่วงเวลา ") + h.period, angsana(15))
        .aligned(HAlign::Centre)
        .named(QStringLiteral("period"));
    head.rect({0, captionTop, width, captionHeight}, pen).filledWith(QColor(230, 230, 230));
    double x = 0;
    for (const Column& c : columns) {
        head.label({x + 1, captionTop, c.width - 2, captionHeight}, c.caption, angsana(14, true))
            .aligned(HAlign::Centre, VAlign::VCentre)
            .named(QStringLiteral("caption_") + QLatin1String(c.field));
        // The grey box already draws the left edge, so the first column gets no line.
        if (x > 0) head.vline(x, captionTop, captionHeight, pen);
        x += c.width;
    }

    Band& row = r.detail;
    row.height = rowHeight;
    x = 0;
    for (const Column& c : columns) {
        row.field({x + 1.5, 0, c.width - 3, rowHeight}, QLatin1String(c.field), angsana(14))
            .aligned(c.align, VAlign::VCentre)
            .named(QLatin1String(c.field));
        // No box surrounds the row, so here the first column gets its line too.
        row.vline(x, 0, rowHeight, pen);
        x += c.width;
    }
    // Drawn one pen width inside the edge, at 179.75 of 180 mm, so that the stroke stays within
    // the table; the bottom line is set in likewise.
    row.vline(width - pen, 0, rowHeight, pen);
    row.hline(0, rowHeight - pen, width, pen);

    Band& foot = r.pageFooter;
    foot.height = 8;
    // "หน้า 1 / 3" at the right: the number ends where the count begins.
    constexpr double countWidth = 14;
    // Right-aligned to end at 166 mm, while the count starts at 167 mm, so the pair stays together
    // however many digits the page number has.
    foot.field({0, 2, width - countWidth, 6}, QStringLiteral("page_number"), angsana(13))
        .withPrefix(QStringLiteral("หน้า "))
        .aligned(HAlign::Right)
        .named(QStringLiteral("pageNumber"));
    foot.field({width - countWidth + 1, 2, countWidth - 1, 6}, QStringLiteral("page_count"), angsana(13))
        .withPrefix(QStringLiteral("/ "))
        .named(QStringLiteral("pageCount"));
    return r;
}

} // namespace pexa::reports
