/*
 * Supplies the query for a list of visits and the grid columns that display its result. The two
 * are tied by name: a grid column refers to a result column or alias of the query, so a rename has
 * to be made in both.
 */
#include "visit/visit_list.h"

#include "data/sql.h"

namespace pexa {

// Built on the first call and kept, so the returned reference stays valid while the program runs.
// The two placeholders take the first date, then the last. The left joins keep a visit whose
// patient, doctor or diagnosis row is missing, with nulls in those fields. A visit with a null
// pt_subtype is left out, as null does not equal 0.
const QString& visitListSql() {
    static const QString statement =
        QStringLiteral("SELECT ovst.vstdate, patient.cid, ovst_seq.seq_id, ovst.hn, ovst.vsttime, ovst.vn, ") +
        sql::personNameSql(QStringLiteral("patient")) +
        QStringLiteral(
            " AS ptname, pttype.name AS pttype_name, ovst.pttypeno, doctor.name AS doctor_name, vn_stat.pdx, "
            "icd101.name AS pdx_name, spclty.name AS spclty_name, ovstost.name AS ost_name, vn_stat.income, "
            "ovst_nhso_send.data_ok, ovst_nhso_send.send_done, ovst_nhso_send.reply_error, "
            "ovst_nhso_send.nhso_error_code, ovst_seq.promote_visit "
            "FROM ovst LEFT JOIN vn_stat ON vn_stat.vn = ovst.vn "
            "LEFT JOIN patient ON patient.hn = ovst.hn "
            "LEFT JOIN pttype ON pttype.pttype = ovst.pttype "
            "LEFT JOIN doctor ON doctor.code = ovst.doctor "
            "LEFT JOIN icd101 ON icd101.code = vn_stat.main_pdx "
            "LEFT JOIN spclty ON spclty.spclty = ovst.spclty "
            "LEFT JOIN ovstost ON ovstost.ovstost = ovst.ovstost "
            "LEFT JOIN ovst_seq ON ovst_seq.vn = ovst.vn "
            "LEFT JOIN ovst_nhso_send ON ovst_nhso_send.vn = ovst.vn "
            "WHERE ovst.vstdate BETWEEN ? AND ? AND ovst.pt_subtype = 0 "
            "ORDER BY ovst.vn");
    return statement;
}

// The query returns more than is shown here; vn and income, for example, have no grid column.
QList<GridColumn> visitListColumns() {
    return {{QStringLiteral("ลำดับ"), QString()},
            {QStringLiteral("วันที่"), QStringLiteral("vstdate")},
            {QStringLiteral("CID"), QStringLiteral("cid")},
            {QStringLiteral("seqID"), QStringLiteral("seq_id")},
            {QStringLiteral("HN"), QStringLiteral("hn")},
            {QStringLiteral("เวลา"), QStringLiteral("vsttime")},
            {QStringLiteral("ชื่อผู้ป่วย"), QStringLiteral("ptname")},
            {QStringLiteral("แพทย์ผู้ตรวจ"), QStringLiteral("doctor_name")},
            {QStringLiteral("รหัสโรค"), QStringLiteral("pdx")},
            {QStringLiteral("ผลการวินิจฉัย"), QStringLiteral("pdx_name")}};
}

} // namespace pexa
