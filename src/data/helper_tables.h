#pragma once

#include "data/sql.h"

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
// One row per checked transaction, so a commit whose answer was lost can be looked up.
inline const QString commitCheck = QStringLiteral("commit_check_pexa");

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

// The same check on any connection and database: the table is looked up and created only when it is
// missing, never CREATEd where it exists (an account without the CREATE right works where it does).
bool ensureHelperTableIn(const QString& connection, const QString& database, const QString& table);

// When a statement failed because a table of the program's own is missing (the database was restored
// from an older dump under a running Pexa, or the table dropped), makes that table again and returns
// true: the statement may run once more. False for any other error. Never inside a transaction.
bool remakeMissingHelperTable(const QString& connection, const QString& errorMessage, const QString& nativeCode);

// How many missing tables one piece of work makes again before it gives up (a restore may have taken
// several of them; each is made once).
inline constexpr int helperTablesRemadeAtMost = 8;

// Runs `work`, which writes in a transaction of its own; when it fails because a table of the program's
// own is missing, the table is made again and `work` runs once more.
template <typename Work> auto remakingHelperTables(const QString& connection, Work&& work) -> decltype(work()) {
    for (int remade = 0;; ++remade) {
        try {
            return work();
        } catch (const DbError& e) {
            if (remade == helperTablesRemadeAtMost ||
                !remakeMissingHelperTable(connection, e.message(), e.nativeCode()))
                throw;
        }
    }
}

} // namespace pexa
