/*
 * Lays out one appointment card as a report whose whole content is its detail band. Captions are
 * fixed labels, while the fields and the memo hold a column name, so their data comes from the
 * single row put in the report. Elements are placed by hand in millimetres, line by line down the
 * card, and several at the right take what is left of the column width. Changing one box therefore
 * usually means moving its neighbours too.
 */
#include "reports/appointment_slip.h"

namespace pexa::reports {

namespace {

Font angsana(double pointSize, bool bold = false) {
    return Font{QStringLiteral("AngsanaUPC"), pointSize, bold};
}

} // namespace

Report appointmentSlip(const QVariantMap& row, const QString& healthCentreName) {
    Report r;
    r.documentName = QStringLiteral("บัตรนัด");
    r.paper.width = 83;
    r.paper.height = 60;
    r.paper.orientation = Orientation::Portrait;
    r.paper.margins = Margins{0.254, 0, 1.27, 0};
    r.paper.name = QStringLiteral("ฉลากยา");
    // Slightly less than the margins leave of the paper: 83 - 0.254 - 1.27 = 81.476 mm.
    r.columnWidth = 80.46;
    // One row makes one card. An empty map still gives a list of one row, not an empty list.
    r.rows = {row};

    // Positions in mm from the band's top-left. Widths run to the next element on the same line
    // (or to the band's right edge); heights to the next line of the card.
    const double w = r.columnWidth;
    Band& b = r.detail;
    b.height = 57.15;

    b.label({1.6, 0, 13.7, 8.2}, QStringLiteral("บัตรนัด"), angsana(18, true)).named(QStringLiteral("title"));
    b.label({15.3, 1.1, w - 15.3, 7.1}, healthCentreName, angsana(15, true)).named(QStringLiteral("centre"));
    b.hline(0, 8.2, w).named(QStringLiteral("topRule"));

    b.label({2.7, 8.9, 7.9, 5.4}, QStringLiteral("ชื่อ ::"), angsana(14, true)).named(QStringLiteral("nameLabel"));
    b.field({10.6, 8.9, 49.5, 5.4}, QStringLiteral("name_"), angsana(14, true)).named(QStringLiteral("name_"));
    b.label({60.1, 9.5, 6.3, 4.8}, QStringLiteral("HN ::"), angsana(12)).named(QStringLiteral("hnLabel"));
    b.field({66.4, 9.5, w - 66.4, 4.8}, QStringLiteral("hn"), angsana(12)).named(QStringLiteral("hn"));
    b.label({6.2, 14.3, 8.1, 5.7}, QStringLiteral("ที่อยู่ ::"), angsana(12)).named(QStringLiteral("addressLabel"));
    b.field({14.3, 14.3, w - 14.3, 5.7}, QStringLiteral("address_"), angsana(12)).named(QStringLiteral("address_"));
    b.hline(0, 20.0, w).named(QStringLiteral("middleRule"));

    b.label({12.0, 20.7, 16.6, 8.9}, QStringLiteral("วันนัด ::"), angsana(18, true)).named(QStringLiteral("dateLabel"));
    // The format gives day and month without a year. The next field starts where this one ends,
    // 28.6 + 31.5 = 60.1, so the two read as one date.
    b.field({28.6, 20.7, 31.5, 8.9}, QStringLiteral("nextdate"), angsana(22, true),
            DisplayFormat::dateTime(QStringLiteral("dd mmmm")))
        .named(QStringLiteral("nextdate"));
    b.field({60.1, 20.7, w - 60.1, 8.9}, QStringLiteral("nextdate_thai_"), angsana(22, true))
        .named(QStringLiteral("nextdate_thai_"));

    b.label({22.3, 29.6, 16.3, 5.9}, QStringLiteral("เวลานัด ::"), angsana(16, true)).named(QStringLiteral("timeLabel"));
    b.field({38.6, 29.6, 8.3, 5.9}, QStringLiteral("nexttime"), angsana(16),
            DisplayFormat::dateTime(QStringLiteral("h:nn")))
        .aligned(HAlign::Centre)
        .named(QStringLiteral("nexttime"));
    b.label({46.9, 29.6, 6.0, 5.9}, QStringLiteral("น."), angsana(16)).named(QStringLiteral("timeUnit"));

    // The reason's memo keeps inside the frame's stroke, with a little air on the right, so that a
    // long reason neither touches the frame nor runs into the reminder line under it.
    b.rect({1.1, 35.5, 74.3, 15.1}).named(QStringLiteral("noteFrame"));
    b.label({2.1, 35.8, 15.1, 5.4}, QStringLiteral("เหตุที่นัด ::"), angsana(14, true)).named(QStringLiteral("noteLabel"));
    // Ends at 35.8 + 14.5 = 50.3 down and 17.2 + 57.6 = 74.8 across, against 50.6 and 75.4 for the
    // frame. Resize both together.
    b.memo({17.2, 35.8, 57.6, 14.5}, QStringLiteral("note"), angsana(14)).named(QStringLiteral("note"));

    // The last line ends at 51.3 + 5.85 = 57.15, exactly the band's height, so it cannot move down
    // unless the band grows.
    b.label({2.1, 51.3, 51.6, 5.85}, QStringLiteral("***กรุณานำใบนัดมาด้วยทุกครั้ง***"), angsana(11, true))
        .named(QStringLiteral("reminder"));
    b.label({53.7, 51.3, 10.1, 5.85}, QStringLiteral("นัดเมื่อ ::"), angsana(11)).named(QStringLiteral("madeLabel"));
    b.field({63.8, 51.3, w - 63.8, 5.85}, QStringLiteral("vstdate"), angsana(11),
            DisplayFormat::dateTime(QStringLiteral("d/m/bbbb")))
        .named(QStringLiteral("vstdate"));
    return r;
}

} // namespace pexa::reports
