/*
 * Checks that a database has the tables, columns, unique keys and stored functions each screen
 * needs, and tells which tiles a difference touches. Two hand-written tables, one of column types
 * and one of uses per screen, become a Manifest on first use. checkStatements() turns a Manifest
 * into information_schema queries, their rows become Facts, and compare() sets the two side by
 * side without touching the database. check() runs the whole path and keeps its reports for the
 * run, keyed by a hash of server, object names and change times plus the strict mode. Names are
 * lower-cased on both sides before lookup, so a new lookup must do the same.
 */
#include "data/schema_manifest.h"

#include "data/sql.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMap>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace pexa::schema {

namespace {

// The literal form of one table's use by one screen. build() splits its strings and turns it into
// an entry of the screen's table list, so a mistake here shows up when the manifest is built or
// compared, not when it is compiled.
struct UseDef {
    const char* table;
    // Column names separated by spaces. Where a list runs over several string literals, each piece
    // but the last must end in a space, or the two names at the joint melt into one.
    const char* read;
    // Listing a column here rather than under read has two effects in compare(): a text column
    // must then be wide enough for the declared length, and the column counts as filled when the
    // screen adds rows.
    const char* written;
    // Rows makes compare() look for columns the server insists on having in a new row. With Values
    // or None that test is skipped, as no row is added that could lack them.
    Writes writes = Writes::None;
};

// The literal form of one screen's needs. The order of the entries matters: blockedTiles() lists
// tiles in this order.
struct ScreenDef {
    // The key by which problems refer to a screen and tileCaption() finds its caption. It must be
    // unique, since the caption lookup stops at the first match.
    const char* tile;
    // Shown to the user inside Problem::text(), so it is the wording of the tile and not a key.
    const char* caption;
    // Stored function names separated by spaces, or an empty string when the screen calls none.
    const char* functions;
    // No space may stand inside the parentheses, because build() first splits the string at
    // spaces. The order of the columns counts too: compare() wants a unique key with the same
    // columns in the same order.
    const char* keys; // "table(column,column) ..."
    std::vector<UseDef> uses;
};

// The widths are those of the fixture's HIS declarations, which the program never writes past (a VN
// is 12 characters, a hos_guid 38); a long free text (cc, note) is written up to 255.
// Every column a screen reads or writes: name, family (t text, i integer, n number, d date, tm time, dt
// date and time) and, for text, the longest value a screen writes into it.
const char* const columnTypes[][2] = {
    {"chor_11_person_signature_tovo",
     "chor_11_person_signature_id:i fname:t100 lname:t100 pname:t25 position:t150 signature_position:t100"},
    {"chor_11_person_tovo", "address:t255 chor_11_person_id:i cid:t13 fname:t100 lname:t100 money_bill:n money_by:t255 "
                            "month_bill:t20 pname:t25 position:t150 year_bill:t4"},
    {"clinic", "clinic:t3 name:t200"},
    {"clinicmember", "clinic:t3 hn:t9 with_hypertension:t1"},
    {"doctor", "active:t1 code:t7 name:t250"},
    {"drugitems", "did:t30 drugaccount:t20 icode:t7 income:t2 istatus:t1 last_update:dt name:t150 strength:t100 "
                  "unitcost:n unitprice:n"},
    {"drugusage", "code:t50 drugusage:t7"},
    {"dt_list", "vn:t13"},
    {"dttm", "code:t10 name:t200 opd_price1:n"},
    {"er_oper_code", "er_oper_code:i name:t200 price:n"},
    {"health_med_operation_item", "health_med_operation_item_id:i health_med_operation_item_name:t200 price:n"},
    {"hospcode", "hospcode:t5 hosptype:t100 name:t200"},
    {"house", "address:t50 house_id:i village_id:i"},
    {"house_regist_type", "house_regist_type_id:i"},
    {"icd101", "code:t9 name:t300"},
    {"icd10_health_med", "icd10:t9 name:t250"},
    {"icd10_sss", "code:t9 name:t300"},
    {"lab_form", "component_caption:t200 form_name:t150 hos_guid:t38 lab_items_code:i"},
    {"lab_head", "appointment:t1 confirm_charge_money:t1 confirm_report:t1 department:t10 doctor_code:t7 "
                 "finance_lab_confirm:t1 form_name:t150 hn:t9 lab_order_number:i lab_perform_status_id:i order_date:d "
                 "order_time:tm report_date:d report_lock:t1 report_time:tm spclty:t2 vn:t13"},
    {"lab_items",
     "icode:t7 lab_items_code:i lab_items_name:t200 lab_items_normal_value:t200 service_price:n specimen_code:t10"},
    {"lab_ncd_corvelin",
     "dm:t5 elyte:t5 fbs:n gout:t5 ht:t5 lopid:t5 number_in_date:i order_number:i other:t250 person_id:i vstdate:d"},
    {"lab_order", "confirm:t1 lab_items_code:i lab_items_name_ref:t200 lab_items_normal_value_ref:t200 "
                  "lab_order_number:i lab_order_result:t250 order_type:t1 specimen_code:t10 staff_lock_result:t1"},
    {"lab_order_service", "department:t10 icode:t7 lab_code:i lab_name:t200 lab_order_number:i lab_order_service_id:i "
                          "lab_order_type:t10 price:n vn:t13"},
    {"nondrugitems", "icode:t7 income:t2 istatus:t1 name:t150 price:n unitcost:n"},
    {"oapp", "clinic:t3 date_count:i doctor:t7 hn:t9 nextdate:d nexttime:tm note:t255 oapp_id:i vn:t13 vstdate:d"},
    {"opdconfig", "hospitalcode:t5"},
    {"opdscreen", "bpd:n bps:n bw:n cc:t255 height:n hn:t9 hos_guid:t38 hr:n pulse:n rr:n temperature:n vn:t13 "
                  "vstdate:d vsttime:tm waist:n"},
    {"opdscreen_fbs", "dtx1:n dtx2:n vn:t13"},
    {"opduser", "doctorcode:t7 loginname:t100 name:t250 passweb:t64"},
    {"opitemrece", "cost:n doctor:t7 drugusage:t7 hn:t9 hos_guid:t38 icode:t7 income:t2 last_modified:dt paidst:t2 "
                   "pttype:t2 qty:i rxdate:d sub_type:t1 sum_price:n unitprice:n vn:t13 vstdate:d vsttime:tm"},
    {"ovst", "cur_dep:t3 doctor:t7 hn:t9 hos_guid:t38 hospmain:t5 hospsub:t5 ovstost:t4 pt_subtype:i pttype:t2 "
             "pttypeno:t50 spclty:t2 visit_type:t1 vn:t13 vstdate:d vsttime:tm"},
    {"ovst_nhso_send", "data_ok:t1 nhso_error_code:t50 reply_error:t250 send_done:t1 vn:t13"},
    {"ovst_seq", "hos_guid:t38 last_check_datetime:dt nhso_seq_id:i pcu_person_id:t10 promote_visit:t1 seq_id:i "
                 "service_cost:n update_datetime:dt vn:t13"},
    {"ovstdiag", "diagtype:t1 doctor:t7 hn:t9 hos_guid:t38 icd10:t9 ovst_diag_id:i vn:t13 vstdate:d vsttime:tm"},
    {"ovstost", "name:t200 ovstost:t4"},
    {"patient", "addrpart:t50 amppart:t2 chwpart:t2 cid:t13 fname:t100 hn:t9 hos_guid:t38 lname:t100 moopart:t3 "
                "pname:t25 tmbpart:t2"},
    {"person", "age_d:i age_m:i age_y:i birthdate:d cid:t13 death:t1 fname:t100 house_id:i house_regist_type_id:i "
               "lname:t100 nationality:t3 patient_hn:t9 person_id:i pname:t25 pttype:t2 pttype_begin_date:d "
               "pttype_expire_date:d pttype_hospmain:t5 pttype_hospsub:t5 pttype_no:t50 sex:t1 village_id:i"},
    {"person_bc_correct_type", "person_bc_correct_type_id:i person_bc_correct_type_name:t150"},
    {"person_bc_examination_type", "person_bc_examination_type_id:i person_bc_examination_type_name:t150"},
    {"person_bc_result_type", "person_bc_result_type_id:i person_bc_result_type_name:t150"},
    {"person_bc_self_examination",
     "examination_date:d hos_guid:t38 person_bc_correct_type_id:i person_bc_examination_type_id:i "
     "person_bc_result_note:t250 person_bc_result_type_id:i person_bc_self_examination_id:i person_id:i"},
    {"person_bc_target", "person_id:i"},
    {"pexa_update_pttype",
     "birthdate:d card_id:t50 expdate:d fname:t100 hmain:t5 hmain_op:t5 hsub:t5 lname:t100 maininscl:t10 "
     "mastercup_id:t10 nation:t3 new_date_register:d new_expdate:d new_hmain:t5 new_hmain_op:t5 new_hsub:t5 "
     "new_maininscl:t10 new_paid_model:t10 new_purchaseprovince:t4 new_staffname:t150 new_startdate:d new_subinscl:t10 "
     "new_type_register:t10 paid_model:t10 person_id:t13 primaryprovince:t4 purchaseprovince:t4 sex:t1 startdate:d "
     "status:t10 subinscl:t10 title:t50"},
    {"pname", "name:t25"},
    {"pp_special", "dest_hospcode:t5 doctor:t7 entry_datetime:dt hn:t9 pp_special_id:i "
                   "pp_special_service_place_type_id:i pp_special_type_id:i vn:t13"},
    {"pp_special_type", "hos_guid:t38 pp_special_code:t10 pp_special_type_id:i pp_special_type_name:t250"},
    {"pttype", "name:t200 pttype:t2"},
    {"serial", "name:t150 serial_no:i"},
    {"spclty", "name:t200 spclty:t2"},
    {"sys_var", "sys_name:t100 sys_value:t250"},
    {"thaiaddress", "addressid:t6 amppart:t2 chwpart:t2 codetype:t1 full_name:t250 hos_guid:t38 hos_guid_ext:t64 "
                    "name:t150 pocode:t5 tmbpart:t2"},
    {"village", "village_id:i village_moo:t3 village_name:t150"},
    {"vn_insert", "vn:t13"},
    {"vn_stat", "dx0:t9 dx_doctor:t7 hn:t9 hospmain:t5 hospsub:t5 income:n main_pdx:t3 pdx:t9 pttype:t2 "
                "pttype_in_chwpart:t1 pttype_in_region:t1 pttypeno:t50 sex:t1 spclty:t2 vn:t13 vstdate:d"},
};

// What each tile's screens use: table, columns only read, columns written, and how they write.
const ScreenDef screenDefs[] = {
    // The login reads the users; it has no tile.
    {"", "หน้าเข้าสู่ระบบ", "", "", {{"opduser", "loginname passweb", ""}}},
    {"cxButton1",
     "ลงคิวผู้ป่วย",
     "get_serialnumber",
     "",
     {
         {"clinic", "clinic name", ""},
         {"clinicmember", "clinic hn with_hypertension", ""},
         {"doctor", "active code name", ""},
         {"dt_list", "", "vn", Writes::Rows},
         {"house", "address house_id village_id", ""},
         {"icd101", "code name", ""},
         {"oapp", "", "clinic date_count doctor hn nextdate nexttime note oapp_id vn vstdate", Writes::Rows},
         {"opdscreen", "bpd bps bw cc height hn hos_guid hr pulse rr temperature vn vstdate vsttime waist", ""},
         {"opdscreen_fbs", "dtx1 vn", ""},
         {"ovst", "doctor hn ovstost pt_subtype pttype pttypeno spclty vn vstdate vsttime", ""},
         {"ovst_nhso_send", "data_ok nhso_error_code reply_error send_done vn", ""},
         {"ovst_seq", "promote_visit seq_id vn", ""},
         {"ovstost", "name ovstost", ""},
         {"patient", "addrpart amppart chwpart cid hn hos_guid moopart tmbpart", ""},
         {"person", "cid death fname house_id lname patient_hn pname village_id", ""},
         {"pttype", "name pttype", ""},
         {"spclty", "name spclty", ""},
         {"thaiaddress", "amppart chwpart full_name hos_guid name tmbpart", ""},
         {"village", "village_id village_moo village_name", ""},
         {"vn_insert", "vn", ""},
         {"vn_stat", "hn income main_pdx pdx pttype pttypeno spclty vn vstdate", ""},
     }},
    {"cxButton4",
     "คัดกรองมะเร็งเต้านม",
     "get_serialnumber",
     "vn_insert(vn) serial(name)",
     {
         {"doctor", "code name", ""},
         {"dt_list", "", "vn", Writes::Rows},
         {"hospcode", "hospcode hosptype name", ""},
         {"house", "address house_id village_id", ""},
         {"icd101", "code name", ""},
         {"icd10_sss", "code name", ""},
         {"opdscreen", "", "bpd bps bw cc height hn hos_guid hr pulse rr temperature vn vstdate vsttime waist",
          Writes::Rows},
         {"opduser", "doctorcode name", ""},
         {"ovst", "",
          "cur_dep doctor hn hos_guid hospmain hospsub ovstost pt_subtype pttype pttypeno spclty visit_type vn vstdate "
          "vsttime",
          Writes::Rows},
         {"ovst_nhso_send", "data_ok nhso_error_code reply_error send_done vn", ""},
         {"ovst_seq", "",
          "hos_guid last_check_datetime nhso_seq_id pcu_person_id promote_visit seq_id service_cost update_datetime vn",
          Writes::Rows},
         {"ovstdiag", "doctor", "diagtype hn hos_guid icd10 ovst_diag_id vn vstdate vsttime", Writes::Rows},
         {"ovstost", "name ovstost", ""},
         {"patient", "addrpart cid hn moopart", ""},
         {"person",
          "age_y birthdate cid death fname house_id house_regist_type_id lname nationality patient_hn person_id pname "
          "pttype pttype_hospmain pttype_hospsub pttype_no sex village_id",
          ""},
         {"person_bc_correct_type", "person_bc_correct_type_id person_bc_correct_type_name", ""},
         {"person_bc_examination_type", "person_bc_examination_type_id person_bc_examination_type_name", ""},
         {"person_bc_result_type", "person_bc_result_type_id person_bc_result_type_name", ""},
         {"person_bc_self_examination", "",
          "examination_date hos_guid person_bc_correct_type_id person_bc_examination_type_id person_bc_result_note "
          "person_bc_result_type_id person_bc_self_examination_id person_id",
          Writes::Rows},
         {"person_bc_target", "person_id", ""},
         {"pp_special", "",
          "dest_hospcode doctor entry_datetime hn pp_special_id pp_special_service_place_type_id pp_special_type_id vn",
          Writes::Rows},
         {"pp_special_type", "hos_guid pp_special_code pp_special_type_id pp_special_type_name", ""},
         {"pttype", "name pttype", ""},
         {"serial", "", "name serial_no", Writes::Rows},
         {"spclty", "name spclty", ""},
         {"sys_var", "sys_name sys_value", ""},
         {"village", "village_id village_moo village_name", ""},
         {"vn_insert", "", "vn", Writes::Rows},
         {"vn_stat", "income",
          "dx0 dx_doctor hn hospmain hospsub main_pdx pdx pttype pttype_in_chwpart pttype_in_region pttypeno sex "
          "spclty vn vstdate",
          Writes::Rows},
     }},
    // The service history reads the hospital's own database, and the password gate the central one:
    // neither counts here.
    {"cxButton6",
     "Online service CUP Vardola",
     "get_serialnumber",
     "vn_insert(vn)",
     {
         {"doctor", "active code name", ""},
         {"drugitems", "icode istatus name strength", "did drugaccount last_update unitcost unitprice", Writes::Values},
         {"dt_list", "", "vn", Writes::Rows},
         {"dttm", "code name", "opd_price1", Writes::Values},
         {"er_oper_code", "er_oper_code name", "price", Writes::Values},
         {"health_med_operation_item", "health_med_operation_item_id health_med_operation_item_name", "price",
          Writes::Values},
         {"hospcode", "hospcode hosptype name", ""},
         {"lab_form", "component_caption form_name lab_items_code", "hos_guid", Writes::Values},
         {"lab_head", "",
          "appointment confirm_charge_money confirm_report department doctor_code finance_lab_confirm form_name hn "
          "lab_order_number lab_perform_status_id order_date order_time report_date report_lock report_time spclty vn",
          Writes::Rows},
         {"lab_items", "icode lab_items_code lab_items_name lab_items_normal_value service_price specimen_code", ""},
         {"lab_order", "",
          "confirm lab_items_code lab_items_name_ref lab_items_normal_value_ref lab_order_number lab_order_result "
          "order_type specimen_code staff_lock_result",
          Writes::Rows},
         {"lab_order_service", "",
          "department icode lab_code lab_name lab_order_number lab_order_service_id lab_order_type price vn",
          Writes::Rows},
         {"nondrugitems", "icode istatus name unitcost", "price", Writes::Values},
         {"opdconfig", "hospitalcode", ""},
         {"opdscreen", "", "bpd bps bw cc height hn hos_guid hr pulse rr temperature vn vstdate vsttime waist",
          Writes::Rows},
         {"ovst", "spclty",
          "cur_dep doctor hn hos_guid hospmain hospsub ovstost pt_subtype pttype pttypeno visit_type vn vstdate "
          "vsttime",
          Writes::Rows},
         {"ovst_seq", "",
          "hos_guid last_check_datetime nhso_seq_id pcu_person_id promote_visit seq_id service_cost update_datetime vn",
          Writes::Rows},
         {"ovstdiag", "doctor", "diagtype hn hos_guid icd10 ovst_diag_id vn vstdate vsttime", Writes::Rows},
         {"patient", "addrpart amppart chwpart cid hn hos_guid moopart tmbpart", ""},
         {"person", "cid patient_hn person_id pttype pttype_hospmain pttype_hospsub pttype_no sex", ""},
         {"spclty", "spclty", ""},
         {"thaiaddress", "addressid amppart chwpart codetype full_name hos_guid hos_guid_ext name pocode tmbpart", ""},
         {"vn_insert", "", "vn", Writes::Rows},
         {"vn_stat", "income spclty",
          "dx0 dx_doctor hn hospmain hospsub main_pdx pdx pttype pttype_in_chwpart pttype_in_region pttypeno sex vn "
          "vstdate",
          Writes::Rows},
     }},
    {"cxButton7",
     "พัฒนาการเด็ก 9,18,30,42,60 เดือน",
     "get_serialnumber",
     "vn_insert(vn)",
     {
         {"doctor", "active code name", ""},
         {"dt_list", "vn", ""},
         {"hospcode", "hospcode hosptype name", ""},
         {"opdscreen", "", "bpd bps bw cc height hn hos_guid hr pulse rr temperature vn vstdate vsttime waist",
          Writes::Rows},
         {"ovst", "",
          "cur_dep doctor hn hos_guid hospmain hospsub ovstost pt_subtype pttype pttypeno spclty visit_type vn vstdate "
          "vsttime",
          Writes::Rows},
         {"ovst_seq", "",
          "hos_guid last_check_datetime nhso_seq_id pcu_person_id promote_visit seq_id service_cost update_datetime vn",
          Writes::Rows},
         {"ovstdiag", "doctor", "diagtype hn hos_guid icd10 ovst_diag_id vn vstdate vsttime", Writes::Rows},
         {"person",
          "age_m age_y birthdate cid patient_hn person_id pttype pttype_hospmain pttype_hospsub pttype_no sex", ""},
         {"pp_special", "",
          "dest_hospcode doctor entry_datetime hn pp_special_id pp_special_service_place_type_id pp_special_type_id vn",
          Writes::Rows},
         {"pp_special_type", "hos_guid pp_special_code pp_special_type_id pp_special_type_name", ""},
         {"spclty", "name spclty", ""},
         {"sys_var", "sys_name sys_value", ""},
         {"vn_insert", "", "vn", Writes::Rows},
         {"vn_stat", "income",
          "dx0 dx_doctor hn hospmain hospsub main_pdx pdx pttype pttype_in_chwpart pttype_in_region pttypeno sex "
          "spclty vn vstdate",
          Writes::Rows},
     }},
    {"cxButton8",
     "ฟอร์มส่ง LAB",
     "",
     "",
     {
         {"drugitems", "icode name", ""},
         {"hospcode", "hospcode name", ""},
         {"lab_ncd_corvelin", "order_number", "dm elyte fbs gout ht lopid number_in_date other person_id vstdate",
          Writes::Rows},
         {"opdscreen", "bw height hn vn vstdate vsttime", ""},
         {"opitemrece", "hn icode pttype vn vstdate", ""},
         {"patient", "addrpart amppart chwpart cid hn moopart tmbpart", ""},
         {"person",
          "age_y cid fname lname patient_hn person_id pname pttype pttype_begin_date pttype_expire_date "
          "pttype_hospmain pttype_hospsub pttype_no",
          ""},
         {"pttype", "name pttype", ""},
         {"thaiaddress", "amppart chwpart full_name name tmbpart", ""},
     }},
    {"cxButton9",
     "OPD card",
     "",
     "",
     {
         {"doctor", "code name", ""},
         {"icd101", "code name", ""},
         {"lab_head", "hn lab_order_number vn", ""},
         {"lab_items", "lab_items_code lab_items_name lab_items_normal_value", ""},
         {"lab_order", "lab_items_code lab_items_name_ref lab_items_normal_value_ref lab_order_number lab_order_result",
          ""},
         {"opdscreen", "bpd bps bw cc height hn hos_guid hr pulse rr temperature vn vstdate vsttime waist", ""},
         {"opdscreen_fbs", "dtx1 dtx2 vn", ""},
         {"ovst", "doctor hn hos_guid ovstost pt_subtype pttype pttypeno spclty vn vstdate vsttime", ""},
         {"ovst_nhso_send", "data_ok nhso_error_code reply_error send_done vn", ""},
         {"ovst_seq", "promote_visit seq_id vn", ""},
         {"ovstost", "name ovstost", ""},
         {"patient", "addrpart amppart chwpart cid hn hos_guid moopart tmbpart", ""},
         {"person", "age_y cid patient_hn person_id pttype", ""},
         {"pttype", "name pttype", ""},
         {"spclty", "name spclty", ""},
         {"thaiaddress", "addressid amppart chwpart full_name hos_guid name tmbpart", ""},
         {"vn_stat", "hn income main_pdx pdx pttype pttypeno spclty vn vstdate", ""},
     }},
    {"cxButton10",
     "ออกใบนัดผู้ป่วย",
     "",
     "",
     {
         {"house", "address house_id village_id", ""},
         {"patient", "addrpart amppart chwpart hn moopart tmbpart", ""},
         {"person", "cid death fname house_id lname patient_hn person_id pname village_id", ""},
         {"thaiaddress", "addressid amppart chwpart full_name name tmbpart", ""},
         {"village", "village_id village_moo village_name", ""},
     }},
    {"cxButton11",
     "เพิ่ม Visit คนไข้",
     "get_serialnumber",
     "vn_insert(vn)",
     {
         {"doctor", "active code name", ""},
         {"drugitems", "icode income istatus name strength unitcost unitprice", ""},
         {"drugusage", "code drugusage", ""},
         {"dt_list", "", "vn", Writes::Rows},
         {"hospcode", "hospcode hosptype name", ""},
         {"house", "address house_id village_id", ""},
         {"icd10_sss", "code name", ""},
         {"nondrugitems", "icode income istatus name price unitcost", ""},
         {"opdscreen", "", "bpd bps bw cc height hn hos_guid hr pulse rr temperature vn vstdate vsttime waist",
          Writes::Rows},
         {"opitemrece", "",
          "cost doctor drugusage hn hos_guid icode income last_modified paidst pttype qty rxdate sub_type sum_price "
          "unitprice vn vstdate vsttime",
          Writes::Rows},
         {"ovst", "",
          "cur_dep doctor hn hos_guid hospmain hospsub ovstost pt_subtype pttype pttypeno spclty visit_type vn vstdate "
          "vsttime",
          Writes::Rows},
         {"ovst_seq", "",
          "hos_guid last_check_datetime nhso_seq_id pcu_person_id promote_visit seq_id service_cost update_datetime vn",
          Writes::Rows},
         {"ovstdiag", "", "diagtype doctor hn hos_guid icd10 ovst_diag_id vn vstdate vsttime", Writes::Rows},
         {"person",
          "cid death fname house_id lname patient_hn person_id pname pttype pttype_hospmain pttype_hospsub pttype_no "
          "sex village_id",
          ""},
         {"pttype", "name pttype", ""},
         {"spclty", "name spclty", ""},
         {"village", "village_id village_moo village_name", ""},
         {"vn_insert", "", "vn", Writes::Rows},
         {"vn_stat", "income",
          "dx0 dx_doctor hn hospmain hospsub main_pdx pdx pttype pttype_in_chwpart pttype_in_region pttypeno sex "
          "spclty vn vstdate",
          Writes::Rows},
     }},
    {"cxButton12",
     "Dx แผนไทย",
     "get_serialnumber",
     "",
     {
         {"drugitems", "did icode name strength", ""},
         {"icd10_health_med", "icd10 name", ""},
         {"icd10_sss", "code name", ""},
         {"opdscreen", "hn vn vstdate", ""},
         {"opitemrece", "hn icode vn vstdate", ""},
         {"ovstdiag", "", "diagtype doctor hn hos_guid icd10 ovst_diag_id vn vstdate vsttime", Writes::Rows},
         {"patient", "addrpart amppart chwpart hn moopart tmbpart", ""},
         {"thaiaddress", "amppart chwpart full_name name tmbpart", ""},
     }},
    {"cxButton13",
     "เอกสารการเงิน",
     "",
     "",
     {
         {"chor_11_person_signature_tovo", "",
          "chor_11_person_signature_id fname lname pname position signature_position", Writes::Rows},
         {"chor_11_person_tovo", "",
          "address chor_11_person_id cid fname lname money_bill money_by month_bill pname position year_bill",
          Writes::Rows},
         {"pname", "name", ""},
     }},
    {"cxButton14",
     "Matching ราคา Cup ต่างๆ",
     "",
     "",
     {
         {"drugitems", "icode istatus name strength", "did drugaccount last_update unitcost unitprice", Writes::Values},
         {"dttm", "code name", "opd_price1", Writes::Values},
         {"er_oper_code", "er_oper_code name", "price", Writes::Values},
         {"health_med_operation_item", "health_med_operation_item_id health_med_operation_item_name", "price",
          Writes::Values},
         {"nondrugitems", "icode istatus name unitcost", "price", Writes::Values},
     }},
    {"cxButton16",
     "ได้รับวัคซีน Covid-19 CUP Vardola",
     "",
     "",
     {
         {"house_regist_type", "house_regist_type_id", ""},
         {"patient", "addrpart amppart chwpart cid fname hn lname moopart pname tmbpart", ""},
         {"person", "age_d age_m age_y birthdate cid fname house_regist_type_id lname patient_hn pname sex", ""},
         {"thaiaddress", "amppart chwpart full_name tmbpart", ""},
     }},
    {"cxButton17",
     "Update สิทธิประชากร",
     "",
     "",
     {
         {"pexa_update_pttype", "",
          "birthdate card_id expdate fname hmain hmain_op hsub lname maininscl mastercup_id nation new_date_register "
          "new_expdate new_hmain new_hmain_op new_hsub new_maininscl new_paid_model new_purchaseprovince new_staffname "
          "new_startdate new_subinscl new_type_register paid_model person_id primaryprovince purchaseprovince sex "
          "startdate status subinscl title",
          Writes::Rows},
     }},
    {"coverageTile",
     "ภาพรวมความครอบคลุมการคัดกรอง",
     "",
     "",
     {
         {"house", "address house_id village_id", ""},
         {"opdscreen", "hn vn vstdate", ""},
         {"ovst", "hn vn vstdate", ""},
         {"ovstdiag", "hn vn vstdate", ""},
         {"person", "birthdate house_id patient_hn person_id village_id", ""},
         {"person_bc_self_examination", "examination_date person_id", ""},
         {"person_bc_target", "person_id", ""},
         {"pp_special", "hn pp_special_type_id vn", ""},
         {"pp_special_type", "pp_special_code pp_special_type_id", ""},
         {"village", "village_id village_moo village_name", ""},
     }},
};

// Splits the space-separated lists of the tables above. Skipping empty parts lets an empty string
// give an empty list instead of a list with one empty name, and makes doubled or trailing spaces
// harmless.
QStringList words(const char* text) {
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// Reads one "name:type" item of columnTypes. For "cid:t13" the colon is at 3, so the name is "cid"
// and the type "t13", which gives Family::Text and width 13. Each item needs its colon, as both
// halves are cut by its position.
ColumnNeed parseColumn(const QString& item) {
    const qsizetype colon = item.indexOf(u':');
    ColumnNeed c{item.left(colon)};
    const QString type = item.mid(colon + 1);
    // The two-letter codes must stand before the one-letter ones, because the loop takes the first
    // code the type starts with. With "d" ahead of "dt", a "dt" column would be taken for a plain
    // date, and with "t" ahead of "tm" a time would be taken for text.
    static const std::pair<const char*, Family> codes[] = {{"dt", Family::DateTime}, {"tm", Family::Time},
                                                           {"t", Family::Text},      {"i", Family::Integer},
                                                           {"n", Family::Number},    {"d", Family::Date}};
    for (const auto& [code, family] : codes) {
        if (type.startsWith(QLatin1String(code))) {
            c.family = family;
            // What follows the code is the width: "t255" leaves "255". The types without digits
            // leave an empty string, which toInt() turns into 0; compare() looks at the width of
            // text columns alone, so that 0 has no effect.
            c.width = type.mid(int(std::strlen(code))).toInt();
            return c;
        }
    }
    // Reached when no code fits, which means a typing error in columnTypes and nothing about the
    // user's database. It surfaces at the first call of manifest().
    throw std::logic_error("unknown column type in the schema manifest");
}

// Turns the literal tables into a Manifest: first the type of every column by table and name, then
// the needs of every screen in the order they are written. It does not check that the two agree;
// compare() finds a used column without a type when it meets one.
Manifest build() {
    Manifest m;
    for (const auto& [table, columns] : columnTypes)
        for (const QString& item : words(columns)) {
            // The entry keeps the name as written, while both keys of the map are lower-cased for
            // Manifest::column(). If a table or column were written twice, the later entry would
            // replace the earlier one.
            const ColumnNeed c = parseColumn(item);
            m.columns[QString::fromUtf8(table).toLower()][c.name.toLower()] = c;
        }
    for (const ScreenDef& def : screenDefs) {
        // The two empty lists are the tables and the unique keys, which the loops below fill. The
        // tile and caption go through fromUtf8() because the captions are Thai text in UTF-8
        // literals.
        ScreenNeeds s{QString::fromUtf8(def.tile), QString::fromUtf8(def.caption), {}, words(def.functions), {}};
        for (const UseDef& u : def.uses)
            s.tables.append({QString::fromUtf8(u.table), words(u.read), words(u.written), u.writes});
        for (const QString& key : words(def.keys)) {
            // For "vn_insert(vn)" the parenthesis is at 9: left(9) gives the table "vn_insert",
            // mid(10) gives "vn)", and chopped(1) drops the closing parenthesis. A key over two
            // columns, "a(b,c)", gives the list b, c in that order.
            const qsizetype open = key.indexOf(u'(');
            s.uniqueKeys.append({key.left(open), key.mid(open + 1).chopped(1).split(u',')});
        }
        m.screens.append(s);
    }
    return m;
}

// Makes the list of screens that ends a problem's text. The captions come from the built-in
// manifest(), even when the problem was found by comparing with another Manifest; a tile unknown
// there shows up under its own key.
QString joinedCaptions(const QStringList& tiles) {
    QStringList captions;
    for (const QString& t : tiles)
        captions << tileCaption(t);
    return captions.join(QStringLiteral(", "));
}

// Bound placeholders for a list of names.
QString marks(qsizetype n) {
    // For 3 the result is "?, ?, ?". For 0 it is empty, and MySQL does not accept "IN ()", so the
    // list behind it must hold at least one name. checkStatements() leaves out the key query for
    // that reason when no screen asks for a key.
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m << QStringLiteral("?");
    return m.join(QStringLiteral(", "));
}

// Puts the database first and the names after it, the order in which the queries have their marks:
// "table_schema = ?" and then "IN (?, ?, ...)". The names must be the same list whose size went to
// marks(), or marks and values no longer pair up.
Params namesParams(const QString& database, const QStringList& names) {
    Params p{database};
    for (const QString& n : names)
        p << n;
    return p;
}

// Runs the first of the check statements, which gives the existing tables and functions with the
// time each was created or last altered. This one result serves twice: hashOf() makes the
// fingerprint from it and addFunctions() takes the function names.
QList<Row> identityRows(const QString& connection, const QString& database, const Manifest& m) {
    const Statement st = checkStatements(database, m).at(0);
    return sql::select(connection, st.text, st.params);
}

// Reduces the identity rows to 32 raw SHA-256 bytes. Each object gives one line such as
// "table|ovst|2024-01-31T08:00:00"; a table or function that does not exist gives no line, so its
// appearing or vanishing changes the hash as well as a new time does. A null time leaves the last
// field empty.
QByteArray hashOf(const QString& connection, const QString& database, const QList<Row>& rows) {
    QStringList parts;
    for (const Row& r : rows)
        parts << r.text(QStringLiteral("kind")) + u'|' + r.text(QStringLiteral("name")).toLower() + u'|' +
                     r.value(QStringLiteral("changed")).toDateTime().toString(Qt::ISODate);
    // The query has no ORDER BY, so the server may return the rows in another order next time.
    // Sorting makes the same schema give the same hash.
    parts.sort();
    // Host, port and database name go in front, so that two servers holding databases of the same
    // name and the same tables do not share a fingerprint. The line is put in after the sort,
    // which keeps it first whatever it contains.
    const QSqlDatabase db = sql::database(connection);
    parts.prepend(QStringLiteral("%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(database));
    return QCryptographicHash::hash(parts.join(u'\n').toUtf8(), QCryptographicHash::Sha256);
}

// The columns and unique keys of the manifest's tables.
void readColumnsAndKeys(const QString& connection, const QString& database, const Manifest& m, Facts& facts) {
    // Relies on the order checkStatements() gives its list: columns at 1, unique keys at 2. A
    // statement added there must go to the end, or the positions used here and in identityRows()
    // must change with it.
    const QList<Statement> statements = checkStatements(database, m);
    const auto columns = sql::select(connection, statements.at(1).text, statements.at(1).params);
    // A table enters facts.tables through its column rows and in no other way, so one that gives
    // no column rows is what compare() reports as missing. The width is read as 64 bits because a
    // longtext column reports 4294967295, which does not fit an int. must_fill is true for a NOT
    // NULL column that has no default and is neither auto_increment nor generated.
    for (const Row& r : columns)
        facts.tables[r.text(QStringLiteral("t")).toLower()][r.text(QStringLiteral("c")).toLower()] = {
            r.text(QStringLiteral("type")), r.value(QStringLiteral("width")).toLongLong(),
            r.value(QStringLiteral("must_fill")).toInt() != 0};

    // There is no third statement when no screen of the manifest asks for a unique key.
    // facts.uniqueKeys then stays empty, and compare() has nothing to look up in it.
    if (statements.size() < 3) return;
    const auto keys = sql::select(connection, statements.at(2).text, statements.at(2).params);
    // The query gives one row per column of an index, so the rows are gathered by table and index
    // name. Its ORDER BY ends in seq_in_index, hence a key over (a, b) arrives as a and then b and
    // the list keeps the order of the key. Primary keys are included, as their non_unique is 0
    // too.
    QMap<std::pair<QString, QString>, QStringList> byIndex;
    for (const Row& r : keys)
        byIndex[{r.text(QStringLiteral("t")).toLower(), r.text(QStringLiteral("i"))}]
            << r.text(QStringLiteral("c")).toLower();
    // The index name was needed just to tell the keys of one table apart. What goes into the facts
    // is each key's list of columns, so compare() does not depend on how a hospital named its
    // indexes.
    for (auto it = byIndex.cbegin(); it != byIndex.cend(); ++it)
        facts.uniqueKeys[it.key().first].append(it.value());
}

// Takes the function rows of the identity result and passes over the table rows, which matter to
// the fingerprint but not to the facts. Names are stored in lower case, the form compare() asks
// for.
void addFunctions(const QList<Row>& identity, Facts& facts) {
    for (const Row& r : identity)
        if (r.text(QStringLiteral("kind")) == QLatin1String("function"))
            facts.functions.insert(r.text(QStringLiteral("name")).toLower());
}

} // namespace

// Builds the queries without running them. The list holds the identity query, then the columns
// query, then the unique keys query if some screen needs a key; the callers pick them by position.
// The short aliases t, c and i are the names readColumnsAndKeys() reads the rows by.
QList<Statement> checkStatements(const QString& database, const Manifest& m) {
    const QStringList tables = m.tables(), functions = m.functions();
    // Each table is taken once, however many screens ask for a key on it: vn_insert(vn) stands in
    // several screens but needs one mark.
    QStringList keyTables;
    for (const ScreenNeeds& s : m.screens)
        for (const KeyNeed& k : s.uniqueKeys)
            if (!keyTables.contains(k.table)) keyTables << k.table;
    keyTables.sort();
    // The values must follow the marks through both halves of the UNION. For tables a and b and a
    // function f the text has five marks, filled by database, a, b, database, f. That is why the
    // database name goes in twice.
    Params identity = namesParams(database, tables);
    identity << namesParams(database, functions);
    // Each names the manifest's tables: the server then reads the definitions of those alone, however
    // many tables the database holds.
    QList<Statement> statements{
        {QStringLiteral("SELECT 'table' AS kind, table_name AS name, create_time AS changed "
                        "FROM information_schema.tables WHERE table_schema = ? AND table_name IN (%1) "
                        "UNION ALL SELECT 'function', routine_name, last_altered FROM information_schema.routines "
                        "WHERE routine_schema = ? AND routine_type = 'FUNCTION' AND routine_name IN (%2)")
             .arg(marks(tables.size()), marks(functions.size())),
         identity},
        {QStringLiteral("SELECT table_name AS t, column_name AS c, lower(data_type) AS type, "
                        "ifnull(character_maximum_length, 0) AS width, "
                        "(is_nullable = 'NO' AND column_default IS NULL AND extra NOT LIKE '%auto_increment%' "
                        "AND extra NOT LIKE '%GENERATED%') AS must_fill "
                        "FROM information_schema.columns WHERE table_schema = ? AND table_name IN (%1)")
             .arg(marks(tables.size())),
         namesParams(database, tables)}};
    // Without key tables the IN list would be empty and the statement invalid, so it is left out
    // and the list has two entries. readColumnsAndKeys() looks at the size before it reads the
    // third.
    if (!keyTables.isEmpty())
        statements.append(
            {QStringLiteral(
                 "SELECT table_name AS t, index_name AS i, column_name AS c FROM information_schema.statistics "
                 "WHERE table_schema = ? AND table_name IN (%1) AND non_unique = 0 "
                 "ORDER BY t, i, seq_in_index")
                 .arg(marks(keyTables.size())),
             namesParams(database, keyTables)});
    return statements;
}

// Every table some screen uses, once and sorted. The sorted list does not depend on the order of
// the screens, so moving a screen leaves the queries as they were. Names are told apart by case
// here, so a table should be spelt the same way in each screen.
QStringList Manifest::tables() const {
    QStringList t;
    for (const ScreenNeeds& s : screens)
        for (const TableUse& u : s.tables)
            if (!t.contains(u.table)) t << u.table;
    t.sort();
    return t;
}

// Collected like tables(). In the built-in manifest several screens name get_serialnumber, which
// comes out as a single entry.
QStringList Manifest::functions() const {
    QStringList f;
    for (const ScreenNeeds& s : screens)
        for (const QString& name : s.functions)
            if (!f.contains(name)) f << name;
    f.sort();
    return f;
}

// Gives the declared type of a column, or null when columnTypes has no such table or column. The
// pointer leads into this Manifest: the caller does not own it, and it holds no longer than the
// Manifest stays alive and unchanged.
const ColumnNeed* Manifest::column(const QString& table, const QString& column) const {
    const auto t = columns.constFind(table.toLower());
    if (t == columns.cend()) return nullptr;
    // The outer and inner keys were lower-cased by build(), so the lookup lower-cases its
    // arguments and the caller may use any case.
    const auto c = t->constFind(column.toLower());
    return c == t->cend() ? nullptr : &*c;
}

// Answers from the uses of the screens, not from the declared types as column() does: a column
// that has a type but is used by no screen gives false here and a pointer there. It walks through
// the screens on each call and ignores case in both names.
bool Manifest::lists(const QString& table, const QString& column) const {
    for (const ScreenNeeds& s : screens)
        for (const TableUse& u : s.tables)
            if (u.table.compare(table, Qt::CaseInsensitive) == 0)
                for (const QString& c : u.columns())
                    if (c.compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Builds the manifest at the first call and returns the same object from then on, so references
// and pointers into it stay good. The language lets one thread build it while others wait. If
// build() throws, nothing is kept and the next call tries again.
const Manifest& manifest() {
    static const Manifest m = build();
    return m;
}

// The Thai word that Problem::text() shows as the wanted type when a column has the wrong one.
// Leaving out a default case lets compilers warn when a Family is added without a word for it.
QString familyName(Family f) {
    switch (f) {
    case Family::Text:
        return QStringLiteral("ข้อความ");
    case Family::Integer:
        return QStringLiteral("จำนวนเต็ม");
    case Family::Number:
        return QStringLiteral("ตัวเลข");
    case Family::Date:
        return QStringLiteral("วันที่");
    case Family::Time:
        return QStringLiteral("เวลา");
    case Family::DateTime:
        return QStringLiteral("วันที่และเวลา");
    }
    // Reached just for a value outside the enumeration; the text is then empty.
    return {};
}

// Sorts a MySQL type into the family the manifest speaks of. It expects the bare data_type,
// "varchar" and not "varchar(12)". A type outside the list, such as enum or blob, gives nullopt,
// which equals no family, so compare() reports the column as having the wrong type.
std::optional<Family> familyOf(const QString& dataType) {
    static const QHash<QString, Family> families = {
        {QStringLiteral("char"), Family::Text},         {QStringLiteral("varchar"), Family::Text},
        {QStringLiteral("tinytext"), Family::Text},     {QStringLiteral("text"), Family::Text},
        {QStringLiteral("mediumtext"), Family::Text},   {QStringLiteral("longtext"), Family::Text},
        {QStringLiteral("tinyint"), Family::Integer},   {QStringLiteral("smallint"), Family::Integer},
        {QStringLiteral("mediumint"), Family::Integer}, {QStringLiteral("int"), Family::Integer},
        {QStringLiteral("bigint"), Family::Integer},    {QStringLiteral("decimal"), Family::Number},
        {QStringLiteral("float"), Family::Number},      {QStringLiteral("double"), Family::Number},
        {QStringLiteral("date"), Family::Date},         {QStringLiteral("time"), Family::Time},
        {QStringLiteral("datetime"), Family::DateTime}, {QStringLiteral("timestamp"), Family::DateTime},
    };
    const auto it = families.constFind(dataType.toLower());
    if (it == families.cend()) return std::nullopt;
    return *it;
}

// Looks in the built-in manifest and gives back the key itself when no screen has it, so a message
// still names something.
QString tileCaption(const QString& tile) {
    for (const ScreenNeeds& s : manifest().screens)
        if (s.tile == tile) return s.caption;
    return tile;
}

// Makes the sentence shown to the user: what is wrong, then in parentheses the captions of all
// screens it touches. What table, column, found and wanted hold depends on the kind, as compare()
// filled them in.
QString Problem::text() const {
    QString what;
    switch (kind) {
    case ProblemKind::MissingTable:
        what = QStringLiteral("ไม่มีตาราง %1").arg(table);
        break;
    case ProblemKind::MissingColumn:
        what = QStringLiteral("ตาราง %1 ไม่มีคอลัมน์ %2").arg(table, column);
        break;
    case ProblemKind::WrongType:
        // found is the server's own type name, such as "int", while wanted is already the Thai
        // word from familyName(). All values go into one arg() call, so a "%1" inside a value
        // would not be replaced in turn.
        what = QStringLiteral("คอลัมน์ %1.%2 เป็นชนิด %3 แต่ต้องเป็น%4").arg(table, column, found, wanted);
        break;
    case ProblemKind::TooNarrow:
        // Here found and wanted are numbers of characters written as text: the width the column
        // has and the longest value the manifest declares for it.
        what =
            QStringLiteral("คอลัมน์ %1.%2 เก็บได้ %3 ตัวอักษร แต่ Pexa บันทึกได้ถึง %4 ตัวอักษร").arg(table, column, found, wanted);
        break;
    case ProblemKind::UnfilledNotNull:
        what = QStringLiteral("คอลัมน์ %1.%2 ห้ามว่างและไม่มีค่าเริ่มต้น แต่ Pexa ไม่ได้ใส่ค่านี้").arg(table, column);
        break;
    case ProblemKind::MissingFunction:
        // For this kind the table field carries the function's name and column is empty.
        what = QStringLiteral("ไม่มีฟังก์ชัน %1").arg(table);
        break;
    case ProblemKind::MissingKey:
        // The column field holds all columns of the key, joined with commas.
        what = QStringLiteral("ตาราง %1 ไม่มีคีย์ห้ามซ้ำ (unique) บนคอลัมน์ %2").arg(table, column);
        break;
    }
    return QStringLiteral("%1 (ใช้ไม่ได้: %2)").arg(what, joinedCaptions(tiles));
}

// The screens are the outer loop, so the tiles come out in the order of the manifest and not in
// that of the problems, each once. The login has no tile to block: a problem that touches nothing
// else stays in problems but adds nothing to this list.
QStringList Report::blockedTiles() const {
    QStringList tiles;
    for (const ScreenNeeds& s : manifest().screens)
        for (const Problem& p : problems)
            if (!s.tile.isEmpty() && p.tiles.contains(s.tile) && !tiles.contains(s.tile)) tiles << s.tile;
    return tiles;
}

// The texts follow the order of problems, by table and column. Each text names every screen its
// problem touches, not just the tile asked about.
QStringList Report::reasonsFor(const QString& tile) const {
    QStringList reasons;
    for (const Problem& p : problems)
        if (p.tiles.contains(tile)) reasons << p.text();
    return reasons;
}

// Sets the facts of a database against the manifest and returns every difference. It works on its
// two arguments alone apart from the fixed type names, so hand-made Facts are enough to try it
// out.
Report compare(const Facts& facts, const Manifest& m) {
    // One problem per difference, with every tile it touches; kept in the order of table and column.
    QMap<std::tuple<QString, QString, int>, Problem> found;
    // Records a difference, or adds one more tile to a difference already known. If doctor.code is
    // missing, cxButton1 and cxButton4 both report it, and the result is one Problem with two
    // tiles. The kind is part of the key, so different faults of one column stay apart.
    const auto add = [&](ProblemKind kind, const QString& table, const QString& column, const QString& tile,
                         const QString& has = {}, const QString& wanted = {}) {
        Problem& p = found[{table.toLower(), column.toLower(), int(kind)}];
        // Looking up an absent key creates an empty Problem. Since every call ends with a tile in
        // the list, an empty list marks a new entry, which is filled in once; later calls for the
        // same key leave its texts alone.
        if (p.tiles.isEmpty()) p = {kind, table, column, has, wanted, {}};
        if (!p.tiles.contains(tile)) p.tiles << tile;
    };
    for (const ScreenNeeds& s : m.screens) {
        for (const TableUse& u : s.tables) {
            const auto table = facts.tables.constFind(u.table.toLower());
            if (table == facts.tables.cend()) {
                add(ProblemKind::MissingTable, u.table, {}, s.tile);
                // Without the table there are no columns to compare. Going on would add a
                // missing-column problem for each column the screen uses and bury the real cause.
                continue;
            }
            for (const QString& name : u.columns()) {
                // The facts hold lower-case names while the manifest's spelling is kept for the
                // message.
                const auto fact = table->constFind(name.toLower());
                if (fact == table->cend()) {
                    add(ProblemKind::MissingColumn, u.table, name, s.tile);
                    continue;
                }
                const ColumnNeed* need = m.column(u.table, name);
                // The use list and columnTypes disagree: a screen names a column that was given no
                // type. This is an error in the manifest, but it comes up only against a database
                // that has the column, because a missing table or column has already led to the
                // next round.
                if (!need) throw std::logic_error("a column of the schema manifest has no type");
                const std::optional<Family> family = familyOf(fact->dataType);
                // The families must match exactly. An int column does not satisfy a declared "n",
                // nor a datetime column a declared "d". An unknown type compares as unequal to
                // every family and ends here too.
                if (family != need->family) {
                    add(ProblemKind::WrongType, u.table, name, s.tile, fact->dataType, familyName(need->family));
                } else if (need->family == Family::Text && u.written.contains(name) && fact->width < need->width) {
                    // The width counts for text this screen writes; reading from a narrower column
                    // loses nothing. With opdscreen.cc declared as t255 and found as varchar(200),
                    // cxButton4, which writes it, gets a problem with 200 and 255, while
                    // cxButton9, which just reads it, gets none.
                    add(ProblemKind::TooNarrow, u.table, name, s.tile, QString::number(fact->width),
                        QString::number(need->width));
                }
            }
            // In strict mode MySQL refuses a new row that leaves out a NOT NULL column without a
            // default; otherwise it puts in an implicit value such as 0 or an empty string and
            // goes on. So the test applies to screens that add rows, and just when the session is
            // strict.
            if (u.writes == Writes::Rows && facts.strict) {
                // Goes through the columns the database really has, not those of the manifest,
                // since the ones that stop an insert may be local additions the manifest does not
                // know.
                for (auto c = table->cbegin(); c != table->cend(); ++c) {
                    if (!c->mustFill) continue;
                    // A column listed under read does not count as filled. cxButton6 has
                    // ovst.spclty under read, so a database where that column must be filled gives
                    // a problem for cxButton6, though not for cxButton4, which writes it.
                    const bool filled = std::any_of(u.written.cbegin(), u.written.cend(), [&](const QString& w) {
                        return w.compare(c.key(), Qt::CaseInsensitive) == 0;
                    });
                    if (!filled) add(ProblemKind::UnfilledNotNull, u.table, c.key(), s.tile);
                }
            }
        }
        for (const QString& f : s.functions)
            if (!facts.functions.contains(f.toLower())) add(ProblemKind::MissingFunction, f, {}, s.tile);
        for (const KeyNeed& k : s.uniqueKeys) {
            if (!facts.tables.contains(k.table.toLower())) continue; // told as a missing table
            QStringList wanted;
            for (const QString& c : k.columns)
                wanted << c.toLower();
            // A table without unique keys is absent from the map, and value() then gives an empty
            // list, which leads to the missing-key problem below.
            const QList<QStringList> have = facts.uniqueKeys.value(k.table.toLower());
            // The whole list must be equal, in order and length. For vn_insert(vn) a unique key on
            // vn alone passes; one on vn and a second column does not, because it would let the
            // same vn in twice.
            if (!have.contains(wanted))
                add(ProblemKind::MissingKey, k.table, k.columns.join(QStringLiteral(", ")), s.tile);
        }
    }
    Report r;
    // The map is sorted by table, column and kind, and values() follows that order.
    r.problems = found.values();
    return r;
}

namespace {
// Asks for the mode of this connection's own session, which may differ from the server's global
// setting. sql_mode is a comma-separated list of names, and either of the two strict ones is
// enough.
bool strictMode(const QString& connection) {
    const QString mode = sql::scalar(connection, QStringLiteral("SELECT @@SESSION.sql_mode")).toString();
    return mode.contains(QLatin1String("STRICT_TRANS_TABLES")) || mode.contains(QLatin1String("STRICT_ALL_TABLES"));
}
} // namespace

// Reads everything compare() needs, afresh on each call: the sql_mode, the identity rows for the
// functions, then columns and unique keys. check() does the same steps itself, because it needs
// the first two results earlier for its key.
Facts readFacts(const QString& connection, const QString& database, const Manifest& m) {
    Facts facts;
    facts.strict = strictMode(connection);
    addFunctions(identityRows(connection, database, m), facts);
    readColumnsAndKeys(connection, database, m, facts);
    return facts;
}

// Costs a single query and changes when one of the manifest's tables or functions appears,
// vanishes or gets a new time. The strict mode is not part of it, so it differs from the key
// check() stores its reports under.
QByteArray fingerprint(const QString& connection, const QString& database, const Manifest& m) {
    return hashOf(connection, database, identityRows(connection, database, m));
}

// Compares a database with the built-in manifest and returns the report, from memory if the same
// state was met before. The stored reports are shared by all calls and have no lock, so two
// threads must not be in here at once.
Report check(const QString& connection, const QString& database) {
    // Reports of this run by fingerprint: a second login (or a log out and in) costs one statement.
    static QHash<QByteArray, Report> reports;
    const Manifest& m = manifest();
    const QList<Row> identity = identityRows(connection, database, m);
    // Part of the key because compare() reports unfilled columns in strict mode alone: the same
    // schema can give two different reports. Both this and the identity rows are therefore read on
    // every call, also when the report is already known.
    const bool strict = strictMode(connection);
    const QByteArray key = hashOf(connection, database, identity) + (strict ? "/strict" : "/loose");
    // A hit skips the queries for columns and unique keys as well as the comparison. The manifest
    // need not be in the key, as it stays the same for the whole run.
    if (const auto it = reports.constFind(key); it != reports.cend()) return *it;
    // Filled by hand rather than through readFacts(), which would ask again for the mode and the
    // identity rows already at hand.
    Facts facts;
    facts.strict = strict;
    addFunctions(identity, facts);
    readColumnsAndKeys(connection, database, m, facts);
    const Report r = compare(facts, m);
    // Stored after the comparison is done, so an exception on the way leaves no entry and the next
    // call starts over. Entries are not removed: a changed schema gets a new key, and the old
    // report stays in memory until the program ends.
    reports.insert(key, r);
    return r;
}

} // namespace pexa::schema
