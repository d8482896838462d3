#pragma once

#include "reports/report.h"

#include <QString>
#include <QVariantMap>

namespace pexa::reports {

// The appointment slip: a card of 83 x 60 mm printed on the label printer's roll, one per
// appointment. `row` is the slip data of the appointment just written (columns name_, hn, address_,
// nextdate, nextdate_thai_, nexttime, note, vstdate); an empty row prints the card with its captions
// and no data. The health centre's printed name comes from the site settings.
Report appointmentSlip(const QVariantMap& row, const QString& healthCentreName);

} // namespace pexa::reports
