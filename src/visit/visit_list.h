#pragma once

#include "ui/rows_model.h"

#include <QList>
#include <QString>

namespace pexa {

// The outpatient visits of a date range (two parameters, both ends included) as the one-stop list and
// the OPD-card list show them: one row per visit, visits of other kinds (pt_subtype other than 0)
// left out, in VN order.
const QString& visitListSql();
// The grid columns both lists show for it.
QList<GridColumn> visitListColumns();

} // namespace pexa
