#pragma once

#include "reports/report.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace pexa::reports {

// The half of an A4 portrait sheet a card is printed in: two visits share one sheet.
enum class SheetHalf { Upper, Lower };

// The outpatient card was drawn for a whole A4 page; on half a sheet its vertical positions and font
// sizes shrink by this factor (the width stays: half a sheet is as wide as a whole one), chosen so
// that the card's heading, the lab table's header and this many lab rows fill one half exactly.
inline constexpr int kOpdCardLabRowsPerHalf = 10;
double opdCardScale();

// The heading line under the card's title: the health centre's name, district and province as the
// site settings hold them. "อำเภอ" and "จังหวัด" are put in front unless the setting already has them;
// empty parts are left out.
QString opdCardHeading(const QString& name, const QString& district, const QString& province);

// The outpatient card of one visit ("ใบตรวจรักษาผู้ป่วยนอก (OPD CARD)") in the given half of an A4 sheet.
// `card` holds the visit's values: name_, age_y, cid, hn, vstdate, vsttime, address_, bw, height,
// bps, bpd, temperature, hr, pulse, rr, waist, cc, dtx1, dtx2 (a null or missing value prints as an
// empty dotted line, ready to be written on). `labs` are the visit's lab results, one table row
// each: lab_items_name, lab_order_result, lab_items_normal_value; none leaves the table empty under
// its header. Lab rows that do not fit the half continue on a further sheet, in the same half.
Report opdCard(const QVariantMap& card, const QList<QVariantMap>& labs, const QString& heading, SheetHalf half);

} // namespace pexa::reports
