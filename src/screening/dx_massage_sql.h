#pragma once

#include "data/sql.h"

#include <QString>

namespace pexa::thai_medicine {

// What the screen tells when a diagnosis cannot be added: a choice is missing, or the visit has no
// diagnosis row to copy.
inline const QString missingMessage = QStringLiteral("กรุณากรอกให้ครบถ้วน อย่าให้มี ... หรือ VN มีค่าว่าง");

// Adds a Thai traditional medicine diagnosis (a U code) to a visit: a further diagnosis row (diagtype
// 4) copied from the visit's principal row (the lowest diagtype), with a number of its own from the
// ovst_diag_id counter. Runs in one transaction that settles a lost commit, so a row told added is
// stored once and one told not added is not stored. False, with nothing written, when the visit has
// no diagnosis row to copy (it may have gone since it was shown). Database errors throw DbError.
bool addDiagnosis(const QString& vn, const QString& code, const QString& connection = conn::healthCentre);

} // namespace pexa::thai_medicine
