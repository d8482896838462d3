#pragma once

#include "support/test_db.h"

#include <QString>

namespace pexa::test {

// The hospital's rows of one person (CID 1100000000011, HN H01) with twelve visits on 1 to 12
// January 2024 (VN 6701DD080000):
//   12th  paracetamol (usage with a code), a herbal drug (usage without a row), a non-drug item;
//         diagnoses Z000 (type 2, written first) and E119 (type 1); lab order 1001 with a result
//         for the blood sugar and none for HbA1c
//   11th  only the non-drug item, no diagnosis
//   1st to 10th  paracetamol, diagnosis J00
// A second person (CID 1100000000029) has no visit.
inline const QString personCid = QStringLiteral("1100000000011");
inline const QString personName = QStringLiteral("นายสมชาย ใจดี");

inline QString hospitalRowsSql() {
    QString sql = QStringLiteral(
        "INSERT INTO thaiaddress (addressid, name, full_name, chwpart, amppart, tmbpart, codetype) VALUES "
        "('100101', 'ในเมือง', 'ต.ในเมือง อ.เมือง จ.ทดสอบ', '10', '01', '01', '3');"
        "INSERT INTO patient (hos_guid, hn, cid, pname, fname, lname, addrpart, moopart, chwpart, amppart, tmbpart) "
        "VALUES ('{P1}', 'H01', '1100000000011', 'นาย', 'สมชาย', 'ใจดี', '12', '3', '10', '01', '01'),"
        "('{P2}', 'H02', '1100000000029', 'นาง', 'สมศรี', 'มีสุข', '4', '5', '10', '01', '01');"
        "INSERT INTO drugitems (icode, name, strength) VALUES ('1000001', 'Paracetamol', '500 mg'),"
        "('1000002', 'ฟ้าทะลายโจร', '500 mg');"
        "INSERT INTO drugusage (drugusage, code) VALUES ('U1', '1x3pc');"
        "INSERT INTO icd101 (code, name) VALUES ('E119', 'Type 2 diabetes mellitus'), "
        "('Z000', 'General medical examination'), ('J00', 'Acute nasopharyngitis');"
        "INSERT INTO lab_items (lab_items_code, lab_items_name, lab_items_normal_value) VALUES "
        "(1, 'น้ำตาลในเลือด', '70-110'), (2, 'HbA1c', '<6.5');"
        "INSERT INTO lab_head (lab_order_number, vn, hn, order_date) VALUES (1001, '670112080000', 'H01', "
        "'2024-01-12');"
        "INSERT INTO lab_order (lab_order_number, lab_items_code, lab_order_result) VALUES "
        "(1001, 1, 'ปกติ 95'), (1001, 2, NULL);"
        "INSERT INTO opitemrece (hos_guid, vn, hn, icode, qty, drugusage, vstdate) VALUES "
        "('{I1}', '670112080000', 'H01', '1000001', 20, 'U1', '2024-01-12'),"
        "('{I2}', '670112080000', 'H01', '1000002', 30, 'UX', '2024-01-12'),"
        "('{I3}', '670112080000', 'H01', '3000001', 1, NULL, '2024-01-12'),"
        "('{I4}', '670111080000', 'H01', '3000001', 1, NULL, '2024-01-11');"
        "INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate, diagtype) VALUES "
        "(1, '670112080000', 'Z000', 'H01', '2024-01-12', '2'), (2, '670112080000', 'E119', 'H01', '2024-01-12', "
        "'1');");
    for (int day = 1; day <= 12; ++day) {
        const QString vn = QStringLiteral("6701%1").arg(day, 2, 10, QLatin1Char('0')) + QStringLiteral("080000");
        const QString date = QStringLiteral("2024-01-%1").arg(day, 2, 10, QLatin1Char('0'));
        sql += QStringLiteral("INSERT INTO opdscreen (hos_guid, vn, hn, vstdate) VALUES ('{S%1}', '%2', 'H01', '%3');")
                   .arg(day)
                   .arg(vn, date);
        if (day <= 10)
            sql += QStringLiteral("INSERT INTO opitemrece (hos_guid, vn, hn, icode, qty, drugusage, vstdate) VALUES "
                                  "('{D%1}', '%2', 'H01', '1000001', 10, 'U1', '%3');"
                                  "INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate, diagtype) VALUES "
                                  "(%4, '%2', 'J00', 'H01', '%3', '1');")
                       .arg(day)
                       .arg(vn, date)
                       .arg(100 + day);
    }
    return sql;
}

} // namespace pexa::test
