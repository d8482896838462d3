#include "data/helper_tables.h"

#include "data/settings.h"
#include "data/sql.h"
#include "kit/ini_file.h"

#include <QHash>

namespace pexa {

namespace helper_table {
const QStringList& drugSetTables() {
    static const QStringList names = {drugCommonCold, drugMuscleStrain, drugDyspepsia,
                                      drugDizziness,  drugHeadache,     drugScleritis};
    return names;
}

bool isDrugSetTable(const QString& name) { return drugSetTables().contains(name); }
} // namespace helper_table

namespace {
const QString drugSetColumns = QStringLiteral(
    "(`drug_id` int(11) NOT NULL AUTO_INCREMENT, `icode` varchar(255) NOT NULL, `qty` int(11) NOT NULL, "
    "`drugusage` varchar(255) NOT NULL, `unitprice` double NOT NULL, `income` varchar(255) NOT NULL, "
    "`sum_price` double NOT NULL, `cost` double NOT NULL, `hos_guid` varchar(38) NOT NULL, "
    "PRIMARY KEY (`drug_id`, `hos_guid`))");

const QHash<QString, QString>& definitions() {
    static const QHash<QString, QString> defs = [] {
        QHash<QString, QString> d;
        d[helper_table::tovoOapp] = QStringLiteral(
            "CREATE TABLE `tovo_oapp` (`oapp_id` int(11) NOT NULL AUTO_INCREMENT, `hn` varchar(9) NOT NULL, "
            "`vstdate` date NOT NULL, `nextdate` date NOT NULL, `nexttime` time NOT NULL, `note` varchar(200), "
            "PRIMARY KEY (`oapp_id`))");
        for (const QString& t : helper_table::drugSetTables())
            d[t] = QStringLiteral("CREATE TABLE `%1` %2").arg(t, drugSetColumns);
        d[helper_table::mappingDrugCupVardola] = QStringLiteral(
            "CREATE TABLE `mapping_drug_cup_vardola_tovo` (`mapping_drug_cup_vardola_tovo_id` int(11) NOT NULL "
            "AUTO_INCREMENT, `drugaccount` varchar(20), `unit_cost` double, `unit_price` double NOT NULL, "
            "`did` varchar(27), `last_update` datetime NOT NULL, PRIMARY KEY (`mapping_drug_cup_vardola_tovo_id`))");
        d[helper_table::checkUpdateDrugs] = QStringLiteral(
            "CREATE TABLE `check_update_d_nd_dttm_tovo` (`code_name` varchar(150) NOT NULL, `last_update` datetime, "
            "PRIMARY KEY (`code_name`))");
        d[helper_table::labHosxpPexa] = QStringLiteral(
            "CREATE TABLE `lab_hosxp_pexa` (`cid` varchar(13), `vstdate` date, `lab_items_code` varchar(8), "
            "`lab_items_name` varchar(100), `lab_order_result` varchar(200), `lab_order_number` int(11))");
        d[helper_table::labItemMatching] = QStringLiteral(
            "CREATE TABLE `lab_item_matching_pexa` (`lab_item_vardola_hos_code` int(11), "
            "`lab_item_vardola_hos_name` varchar(250), `lab_item_code` int(11), `lab_item_name` varchar(250), "
            "`hos_guid_lab_form` varchar(38), `lab_opdscreen` varchar(100))");
        d[helper_table::ppSpecialTypeCollect] =
            QStringLiteral("CREATE TABLE `pp_special_type_colect_sphosxp` (`pp_special_type_id` int(11))");
        return d;
    }();
    return defs;
}
} // namespace

QString helperTableDefinition(const QString& table) {
    const auto it = definitions().constFind(table);
    if (it == definitions().constEnd()) throw DbError(QStringLiteral("Unknown helper table %1").arg(table));
    return *it;
}

QString helperTableDatabase(const QString& defaultDatabase) {
    return IniFile::read(mySettingPath(), QString::fromLatin1(connectSection), QStringLiteral("DB"), defaultDatabase);
}

bool ensureHelperTable(const QString& table, const QString& defaultDatabase) {
    const QString database = helperTableDatabase(defaultDatabase);
    helperTableDefinition(table); // refuses names that are not the program's own tables
    // The prepared form of SHOW TABLES FROM <db> LIKE <table>.
    const int found = sql::scalar(conn::healthCentre,
                                  QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                                 "WHERE table_schema = ? AND table_name = ?"),
                                  {database, table})
                          .toInt();
    if (found > 0) return false;

    QStringList group = {table};
    if (table == helper_table::drugSetTables().first()) group = helper_table::drugSetTables();
    for (const QString& t : group) {
        // Created in the database that was checked, which may differ from the connection's own.
        QString create = helperTableDefinition(t);
        create.replace(QStringLiteral("CREATE TABLE `%1`").arg(t),
                       QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2").arg(sql::quoteIdentifier(database), sql::quoteIdentifier(t)));
        sql::exec(conn::healthCentre, create);
    }
    return true;
}

} // namespace pexa
