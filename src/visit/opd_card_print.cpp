/*
 * Prints the card of a single visit on the half of the sheet the user picks. The caller sets
 * VN_by_opd_card_U_ before showing the screen, and each of the two picture buttons calls printCard
 * with its half. printCard reads the card row and then the lab rows, builds a heading from the
 * site settings and passes the finished report to showCard. Nothing is queried until a button is
 * pressed, and nothing is written to the database.
 */
#include "visit/opd_card_print.h"

#include "data/settings.h"
#include "data/sql.h"
#include "ui/guard.h"
#include "ui/message.h"
#include "ui/report_preview.h"
#include "ui_opd_card_print.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSqlRecord>

namespace pexa {

namespace {

// Our own refusal: the visit was removed (or never chosen) between the list and the print.
const QString noVisitMessage = QStringLiteral("ไม่พบข้อมูล Visit ที่เลือก กรุณาเลือก Visit ใหม่");

// The card of one visit. The visit leads and the rest is joined where it exists, so a visit without
// a screening row or an address still prints its card. Vital signs recorded as 0 mean "not taken"
// and print as an empty line to write on.
const QString cardSql =
    QStringLiteral("SELECT IF(patient.hn IS NULL, NULL, ") + sql::personNameSql(QStringLiteral("patient")) +
    QStringLiteral(") AS name_, person.age_y, person.cid, ovst.hn, "
                   "coalesce(opdscreen.vstdate, ovst.vstdate) AS vstdate, "
                   "coalesce(opdscreen.vsttime, ovst.vsttime) AS vsttime, ovst.vn, person.pttype, "
                   "pttype.name AS pttype_name, "
                   "IF(thaiaddress.addressid IS NULL, NULL, concat(ifnull(patient.addrpart, ''), ' ม.', "
                   "ifnull(patient.moopart, ''), ' ', ifnull(thaiaddress.full_name, ''))) AS address_, "
                   "nullif(opdscreen.bw, 0) AS bw, nullif(opdscreen.height, 0) AS height, "
                   "nullif(opdscreen.bps, 0) AS bps, nullif(opdscreen.bpd, 0) AS bpd, "
                   "nullif(opdscreen.temperature, 0) AS temperature, nullif(opdscreen.hr, 0) AS hr, "
                   "nullif(opdscreen.pulse, 0) AS pulse, nullif(opdscreen.rr, 0) AS rr, "
                   "nullif(opdscreen.waist, 0) AS waist, opdscreen.cc, "
                   "nullif(opdscreen_fbs.dtx1, 0) AS dtx1, nullif(opdscreen_fbs.dtx2, 0) AS dtx2 "
                   "FROM ovst LEFT JOIN opdscreen ON opdscreen.vn = ovst.vn "
                   "LEFT JOIN patient ON patient.hn = ovst.hn "
                   "LEFT JOIN thaiaddress ON thaiaddress.chwpart = patient.chwpart "
                   "AND thaiaddress.amppart = patient.amppart AND thaiaddress.tmbpart = patient.tmbpart "
                   "LEFT JOIN person ON person.patient_hn = ovst.hn "
                   "LEFT JOIN pttype ON pttype.pttype = person.pttype "
                   "LEFT JOIN opdscreen_fbs ON opdscreen_fbs.vn = ovst.vn "
                   "WHERE ovst.vn = ? ORDER BY person.person_id, opdscreen.hos_guid LIMIT 1");

// The visit's lab results. The item's name and normal value come from the lab item list, or from
// what the order kept of them when the item is gone from the list.
const QString labsSql =
    QStringLiteral("SELECT coalesce(nullif(lab_items.lab_items_name, ''), lab_order.lab_items_name_ref) "
                   "AS lab_items_name, lab_order.lab_order_result, "
                   "coalesce(nullif(lab_items.lab_items_normal_value, ''), lab_order.lab_items_normal_value_ref) "
                   "AS lab_items_normal_value "
                   "FROM lab_head INNER JOIN lab_order ON lab_order.lab_order_number = lab_head.lab_order_number "
                   "LEFT JOIN lab_items ON lab_items.lab_items_code = lab_order.lab_items_code "
                   "WHERE lab_head.vn = ? ORDER BY lab_head.lab_order_number, lab_order.lab_items_code");


// A sheet with the card's half shaded: the picture of each position button.
QIcon halfSheetIcon(reports::SheetHalf half) {
    QPixmap pixmap(120, 160);
    // A new pixmap has undefined content, so it is made transparent first; the margin around the
    // sheet stays see-through on the button.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(6, 4, 108, 152);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 2));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    const double halfHeight = sheet.height() / 2;
    // The card keeps 6 pixels clear of the sheet's edge and of the middle line. With a sheet from
    // y 4 to 156 and a half of 76, the upper card runs from 10 to 74 and the lower one from 86 to
    // 150.
    const QRectF card(sheet.left() + 6, sheet.top() + (half == reports::SheetHalf::Upper ? 6 : halfHeight + 6),
                      sheet.width() - 12, halfHeight - 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd2, 0x4d));
    p.drawRect(card);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
    // Five strokes stand for lines of writing, every second one 14 pixels shorter. On the upper
    // card they lie at y 20, 32, 44, 56 and 68, so the last still fits above the card's end at 74.
    for (int i = 0; i < 5; ++i) {
        const double y = card.top() + 10 + i * 12;
        p.drawLine(QPointF(card.left() + 6, y), QPointF(card.right() - (i % 2 ? 20 : 6), y));
    }
    // The dashed line marks the middle of the sheet, at y 80, between the two card positions.
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine));
    p.drawLine(QPointF(sheet.left(), sheet.top() + halfHeight), QPointF(sheet.right(), sheet.top() + halfHeight));
    return QIcon(pixmap);
}

} // namespace

TOPD_card_printFrm::TOPD_card_printFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TOPD_card_printFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TOPD_card_printFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    ui->cxButton8->setIcon(halfSheetIcon(reports::SheetHalf::Upper));
    ui->cxButton1->setIcon(halfSheetIcon(reports::SheetHalf::Lower));
    initScreen(winColor(6820100), 245);

    // Must always hold a callable: printCard calls it unchecked, and an empty std::function
    // throws.
    showCard = [](const reports::Report& card, QWidget* owner) { reports::previewReport(card, owner); };

    connect(ui->cxButton8, &QToolButton::clicked, this, guarded([this]() { printCard(reports::SheetHalf::Upper); }));
    connect(ui->cxButton1, &QToolButton::clicked, this, guarded([this]() { printCard(reports::SheetHalf::Lower); }));
}

TOPD_card_printFrm::~TOPD_card_printFrm() = default;

// Only displays the number; printCard reads VN_by_opd_card_U_ itself, not this box.
void TOPD_card_printFrm::formShow() {
    ui->vnBox->setText(VN_by_opd_card_U_);
}

void TOPD_card_printFrm::printCard(reports::SheetHalf half) {
    const QString vn = VN_by_opd_card_U_.trimmed();
    // A blank number skips the query and ends in the same message as a number without a row.
    // Several person or screening rows may match one visit; the query's ORDER BY and LIMIT 1 then
    // settle on a single row.
    const auto card = vn.isEmpty() ? std::nullopt : sql::first(conn::healthCentre, cardSql, {vn});
    // The visit table leads the joins, so an empty result means that the visit itself was not
    // found, not that its patient or screening is missing.
    if (!card) {
        showMessage(noVisitMessage, this);
        return;
    }
    // A visit without lab results leaves this list empty and its card is still shown.
    QList<QVariantMap> labs;
    for (const Row& row : sql::select(conn::healthCentre, labsSql, {vn}))
        labs.append(row.toMap());
    const QString heading =
        reports::opdCardHeading(site::value(QStringLiteral("health_centre"), QStringLiteral("name")),
                                site::value(QStringLiteral("health_centre"), QStringLiteral("district")),
                                site::value(QStringLiteral("health_centre"), QStringLiteral("province")));
    showCard(reports::opdCard(card->toMap(), labs, heading, half), this);
}

} // namespace pexa
