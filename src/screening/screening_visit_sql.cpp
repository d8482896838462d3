/*
 * Stores a screening visit together with its pp_special rows. Each function hands
 * writeWithVisitNumber a callback that creates the visit under the offered number and then adds
 * the special rows. The callback may run again after a rollback, so it sets the number and the row
 * count anew on each run.
 */
#include "screening/screening_visit_sql.h"

namespace pexa::screening_visit {

namespace {
// Parameters in order: vn, type id, doctor, entry time, destination hospcode, hn. The statement
// draws the row's id itself through get_serialnumber.
const QString insertSpecial = QStringLiteral("INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, doctor, "
                                             "pp_special_service_place_type_id, entry_datetime, dest_hospcode, hn) "
                                             "VALUES (get_serialnumber('pp_special_id'), ?, ?, ?, '1', ?, ?, ?)");
} // namespace

Recorded recordBreastExamination(const QDateTime& moment, VisitParams p, int ppSpecialTypeId,
                                 const QString& destHospcode, const QString& connection) {
    Recorded recorded;
    recorded.number = writeWithVisitNumber(
        moment,
        [&](const VisitNumber& n) {
            // p is this function's own copy, so the caller's VisitParams keep their vn.
            p.vn = n.vn_thai_;
            createVisit(p, VisitOptions::breastSelfExamination(), connection);
            sql::exec(connection, insertSpecial, {n.vn_thai_, ppSpecialTypeId, p.doctor, p.stamp, destHospcode, p.hn});
            // Assigned, not added to, so a second try still leaves 1.
            recorded.specials = 1;
        },
        connection);
    return recorded;
}

Recorded recordChildDevelopment(const QDateTime& moment, VisitParams p, const QString& destHospcode,
                                const QString& connection) {
    Recorded recorded;
    recorded.number = writeWithVisitNumber(
        moment,
        [&](const VisitNumber& n) {
            p.vn = n.vn_thai_;
            // Counted afresh on every try: a try that was rolled back stored none.
            recorded.specials = 0;
            createVisit(p, VisitOptions::childDevelopment(), connection);
            const QList<Row> set = sql::select(
                connection, QStringLiteral("SELECT pp_special_type_id FROM pp_special_type_colect_sphosxp"));
            // An empty code set still stores the visit, with specials at 0.
            for (const Row& r : set) {
                sql::exec(
                    connection, insertSpecial,
                    {n.vn_thai_, r.value(QStringLiteral("pp_special_type_id")), p.doctor, p.stamp, destHospcode, p.hn});
                ++recorded.specials;
            }
        },
        connection);
    return recorded;
}

} // namespace pexa::screening_visit
