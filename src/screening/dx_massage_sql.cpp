#include "screening/dx_massage_sql.h"

namespace pexa::thai_medicine {

namespace {
// The added row copies the visit's principal diagnosis row: the lowest diagtype comes first. The row
// is picked before the counter is drawn, so one number is used per added row.
const QString insertSql = QStringLiteral(
    "INSERT INTO ovstdiag (ovst_diag_id, vn, hn, vstdate, vsttime, icd10, diagtype, doctor, hos_guid) "
    "SELECT get_serialnumber('ovst_diag_id'), p.vn, p.hn, p.vstdate, p.vsttime, ?, '4', p.doctor, "
    "upper(concat('{', uuid(), '}')) FROM (SELECT vn, hn, vstdate, vsttime, doctor FROM ovstdiag WHERE vn = ? "
    "ORDER BY diagtype, ovst_diag_id LIMIT 1) AS p");
} // namespace

bool addDiagnosis(const QString& vn, const QString& code, const QString& connection) {
    // In a transaction of its own, so a line lost while the row is written leaves nothing behind, and
    // a lost commit is looked up rather than told as a failure.
    int added = 0;
    runInTransaction(connection, [&] { added = sql::exec(connection, insertSql, {code, vn}); });
    return added > 0;
}

} // namespace pexa::thai_medicine
