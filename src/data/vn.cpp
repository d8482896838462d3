/*
 * Derives both texts of a visit number: 2024-03-05 14:07:09 gives 240305140709 and 670305140709.
 */
#include "data/vn.h"

namespace pexa {

VisitNumber makeVisitNumber(const QDateTime& moment) {
    VisitNumber v;
    v.vn_eng_ = moment.toString(QStringLiteral("yyMMddHHmmss"));
    v.vn_thai_ = QString::number(v.vn_eng_.toLongLong() + 430000000000LL);
    return v;
}

} // namespace pexa
