#pragma once

#include "reports/report.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace pexa::reports {

// The people a screening programme has still to reach in one village, for the staff to take on
// their rounds: A4 portrait, a heading with the programme, the village and the period on every
// page, one ruled row per person and "หน้า n / m" at the foot of each page.
struct CoverageListHeading {
    QString healthCentre;     // the health centre's printed name
    QString programme;        // e.g. "คัดกรองมะเร็งเต้านม"
    QString village;          // "หมู่ 1 บ้านหนึ่ง"
    QString period;           // "1 ต.ค. 2566 - 31 ม.ค. 2567"
    bool withLastDay = false; // the children's list has a column for the window's last day
};

// Each row holds number, name, age, house and (for children) last_day, all as printed texts.
Report coverageToReachList(const CoverageListHeading& heading, const QList<QVariantMap>& rows);

} // namespace pexa::reports
