#pragma once

#include <QString>
#include <QStringList>

namespace pexa {

// The program's own tables in the health-centre database, created when they are missing.
namespace helper_table {
inline const QString tovoOapp = QStringLiteral("tovo_oapp");
inline const QString drugCommonCold = QStringLiteral("drug_commoncold_tovo");
inline const QString drugMuscleStrain = QStringLiteral("drug_musclestrain_tovo");
inline const QString drugDyspepsia = QStringLiteral("drug_dyspepsia_tovo");
inline const QString drugDizziness = QStringLiteral("drug_dizziness_tovo");
inline const QString drugHeadache = QStringLiteral("drug_headache_tovo");
inline const QString drugScleritis = QStringLiteral("drug_scleritis_tovo");
inline const QString mappingDrugCupVardola = QStringLiteral("mapping_drug_cup_vardola_tovo");
inline const QString checkUpdateDrugs = QStringLiteral("check_update_d_nd_dttm_tovo");
inline const QString labHosxpPexa = QStringLiteral("lab_hosxp_pexa");
inline const QString labItemMatching = QStringLiteral("lab_item_matching_pexa");
inline const QString ppSpecialTypeCollect = QStringLiteral("pp_special_type_colect_sphosxp");
inline const QString priceChange = QStringLiteral("price_change_pexa");

// The six drug-set tables, in the order they are created; the first one stands for the group.
const QStringList& drugSetTables();
// True for one of the six drug-set table names (the only names a drug set may be read from).
bool isDrugSetTable(const QString& name);
} // namespace helper_table

// The CREATE TABLE statement of one of the program's own tables (throws for an unknown name).
QString helperTableDefinition(const QString& table);

// The database the screens look for their helper tables in when Mysetting.ini names none.
inline const QString defaultHelperDatabase = QStringLiteral("hos");

// Makes sure a helper table exists in the database named by key DB of Mysetting.ini (or
// defaultDatabase when the key is absent), creating it when missing. A table of the drug-set group
// checks the whole group and creates whichever of the six are missing. Returns true when it created
// a table. Refused (DbError) inside an open transaction, which creating a table would end.
bool ensureHelperTable(const QString& table, const QString& defaultDatabase = defaultHelperDatabase);

// The database name the helper-table check looks in.
QString helperTableDatabase(const QString& defaultDatabase);

} // namespace pexa
