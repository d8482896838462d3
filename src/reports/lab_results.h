#pragma once

#include "reports/report.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace pexa::reports {

// The network hospital's lab results of one person on one order date, on A4 portrait: a framed
// heading with the person (from the first row: patient_name, order_date, cid, addrpart, moopart,
// full_name), then one framed row per lab item (lab_items_name, lab_order_result,
// lab_items_normal_value). `hospitalName` completes the title "ผล LAB โรงพยาบาล...".
Report labResults(const QList<QVariantMap>& rows, const QString& hospitalName);

} // namespace pexa::reports
