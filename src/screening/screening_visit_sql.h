#pragma once

#include "data/sql.h"
#include "data/visit.h"
#include "data/vn.h"

#include <QDateTime>
#include <QString>

namespace pexa::screening_visit {

// What a screening visit stored: its VN and the number of special-service (pp_special) rows.
struct Recorded {
    VisitNumber number;
    int specials = 0;
};

// The breast self-examination screen's write: under writeWithVisitNumber (the VN of `moment` or a
// later free one), a visit with the breast-examination options (p.vn is set) and one special-service
// row of the given type, done by p.doctor at p.stamp for the health facility `destHospcode`, all in
// one transaction.
Recorded recordBreastExamination(const QDateTime& moment, VisitParams p, int ppSpecialTypeId,
                                 const QString& destHospcode, const QString& connection = conn::healthCentre);

// The child development screen's write: the same with the child-development options and one
// special-service row for each code of the screen's code set (pp_special_type_colect_sphosxp) as it
// stands when the visit is written.
Recorded recordChildDevelopment(const QDateTime& moment, VisitParams p, const QString& destHospcode,
                                const QString& connection = conn::healthCentre);

} // namespace pexa::screening_visit
