/*
 * Creates the program's own helper tables in the health-centre database when they are missing.
 * definitions() holds the CREATE statement of each table, and a name outside it is refused.
 * ensureHelperTableIn asks information_schema which tables exist and creates the rest, while
 * ensureHelperTable calls it for the configured database. remakeMissingHelperTable starts from the
 * other end: it reads the table's name out of a server error and passes it to the same function.
 * None of this runs inside an open transaction.
 */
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

bool isDrugSetTable(const QString& name) {
    return drugSetTables().contains(name);
}
} // namespace helper_table

namespace {
// Shared by the six drug-set tables, which differ only in name.
const QString drugSetColumns =
    QStringLiteral("(`drug_id` int(11) NOT NULL AUTO_INCREMENT, `icode` varchar(255) NOT NULL, `qty` int(11) NOT NULL, "
                   "`drugusage` varchar(255) NOT NULL, `unitprice` double NOT NULL, `income` varchar(255) NOT NULL, "
                   "`sum_price` double NOT NULL, `cost` double NOT NULL, `hos_guid` varchar(38) NOT NULL, "
                   "PRIMARY KEY (`drug_id`, `hos_guid`))");

// Built once, on the first call, and shared from then on.
const QHash<QString, QString>& definitions() {
    static const QHash<QString, QString> defs = [] {
        QHash<QString, QString> d;
        d[helper_table::tovoOapp] = QStringLiteral(
            "CREATE TABLE `tovo_oapp` (`oapp_id` int(11) NOT NULL AUTO_INCREMENT, `hn` varchar(9) NOT NULL, "
            "`vstdate` date NOT NULL, `nextdate` date NOT NULL, `nexttime` time NOT NULL, `note` varchar(200), "
            "PRIMARY KEY (`oapp_id`))");
        // Each statement has to begin with exactly CREATE TABLE and the name in backticks, because
        // ensureHelperTableIn replaces that beginning. One written differently would run
        // unchanged, in whatever database the connection is using.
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
        // The engine is named so that rows written here commit or roll back with their
        // transaction, whatever the server's default engine is.
        d[helper_table::commitCheck] = QStringLiteral(
            "CREATE TABLE `commit_check_pexa` (`token` varchar(38) NOT NULL, `written` datetime NOT NULL, "
            "PRIMARY KEY (`token`)) ENGINE=InnoDB");
        d[helper_table::ppSpecialTypeCollect] =
            QStringLiteral("CREATE TABLE `pp_special_type_colect_sphosxp` (`pp_special_type_id` int(11))");
        // Every price a match or an undo changes: the values before and after, who and where. The value
        // columns have the types of the columns they copy, so an undo puts back exactly what was there.
        d[helper_table::priceChange] = QStringLiteral(
            "CREATE TABLE `price_change_pexa` (`price_change_pexa_id` int(11) NOT NULL AUTO_INCREMENT, "
            "`item_kind` varchar(30) NOT NULL, `item_code` varchar(30) NOT NULL, `item_name` varchar(250), "
            "`code_name` varchar(150), `old_drugaccount` varchar(50), `new_drugaccount` varchar(50), "
            "`old_unitcost` double, `new_unitcost` double, `old_price` double, `new_price` double, "
            "`old_did` varchar(50), `new_did` varchar(50), `old_last_update` datetime, `new_last_update` datetime, "
            "`changed_at` datetime NOT NULL, `pexa_user` varchar(50), `workstation` varchar(100), "
            "`undo_of` int(11), `undone_by` int(11), PRIMARY KEY (`price_change_pexa_id`), "
            "KEY `ix_price_change_pexa_item` (`item_kind`, `item_code`), KEY `ix_price_change_pexa_at` "
            "(`changed_at`))");
        return d;
    }();
    return defs;
}
} // namespace

QString helperTableDefinition(const QString& table) {
    // The look-up is exact, including upper and lower case.
    const auto it = definitions().constFind(table);
    if (it == definitions().constEnd()) throw DbError(QStringLiteral("Unknown helper table %1").arg(table));
    return *it;
}

QString helperTableDatabase(const QString& defaultDatabase) {
    return IniFile::read(mySettingPath(), QString::fromLatin1(connectSection), QStringLiteral("DB"), defaultDatabase);
}

// Gives true when at least one table had to be created, false when all were there.
bool ensureHelperTable(const QString& table, const QString& defaultDatabase) {
    return ensureHelperTableIn(conn::healthCentre, helperTableDatabase(defaultDatabase), table);
}

bool ensureHelperTableIn(const QString& connection, const QString& database, const QString& table) {
    helperTableDefinition(table); // refuses names that are not the program's own tables
    // Creating a table ends any open transaction without a word: the check refuses to run inside one.
    if (inTransaction(connection))
        throw DbError(QStringLiteral("The helper-table check cannot run inside a transaction (%1)").arg(table));

    // A group is checked table by table, so one dropped by hand or left out by a creation that
    // stopped half way is made again.
    QStringList group = {table};
    // Asking for one drug-set table checks all six.
    if (helper_table::isDrugSetTable(table)) group = helper_table::drugSetTables();
    // The prepared form of SHOW TABLES FROM <db> LIKE <table>, for the group's names only: a real HIS
    // database holds well over a thousand tables.
    QStringList present;
    // The database comes first because its placeholder is the first in the statement. A drug-set
    // table gives seven parameters: the database and six names for the six marks in the IN list.
    Params params = {database};
    QStringList marks;
    for (const QString& t : group) {
        params << t;
        marks << QStringLiteral("?");
    }
    // The alias fixes the name the column is read by, since servers differ in the case they report
    // it in. The table names are lower-cased for the same reason before they are compared.
    for (const Row& r : sql::select(connection,
                                    QStringLiteral("SELECT table_name AS name FROM information_schema.tables "
                                                   "WHERE table_schema = ? AND table_name IN (%1)")
                                        .arg(marks.join(u',')),
                                    params))
        present << r.text(QStringLiteral("name")).toLower();
    bool created = false;
    for (const QString& t : group) {
        if (present.contains(t.toLower())) continue;
        // Created in the database that was checked, which may differ from the connection's own.
        QString create = helperTableDefinition(t);
        // IF NOT EXISTS covers another workstation creating the table between the check and this
        // statement. The result still counts as created then.
        create.replace(QStringLiteral("CREATE TABLE `%1`").arg(t),
                       QStringLiteral("CREATE TABLE IF NOT EXISTS %1.%2")
                           .arg(sql::quoteIdentifier(database), sql::quoteIdentifier(t)));
        sql::exec(connection, create);
        created = true;
    }
    return created;
}

// Gives true only when a table was created. Another error, an open transaction, a message without
// a quoted name or a table that is not the program's own gives false. Unlike ensureHelperTableIn,
// it does not throw because of an open transaction.
bool remakeMissingHelperTable(const QString& connection, const QString& errorMessage, const QString& nativeCode) {
    // "Table 'hos.price_change_pexa' doesn't exist"
    if (nativeCode != QLatin1String("1146") || inTransaction(connection)) return false;
    // For the message above, the quotes are at 6 and 28, which leaves the 21 characters of
    // hos.price_change_pexa. The dot at 3 splits them into the database hos and the table
    // price_change_pexa.
    const qsizetype open = errorMessage.indexOf(u'\'');
    const qsizetype close = open < 0 ? -1 : errorMessage.indexOf(u'\'', open + 1);
    if (close < 0) return false;
    const QString qualified = errorMessage.mid(open + 1, close - open - 1);
    // The last dot is used, so a dot inside the database name stays with the database. Without any
    // dot the whole text is the table's name.
    const qsizetype dot = qualified.lastIndexOf(u'.');
    const QString table = qualified.mid(dot + 1);
    QString database = dot < 0 ? QString() : qualified.left(dot);
    // A message that names no database means the one the connection is set to.
    if (database.isEmpty()) database = sql::database(connection).databaseName();
    bool ours = false;
    for (auto it = definitions().constBegin(); it != definitions().constEnd(); ++it)
        ours = ours || it.key().compare(table, Qt::CaseInsensitive) == 0;
    // A missing table of the hospital system itself is never created here.
    if (!ours) return false;
    // Lower-cased because helperTableDefinition needs the exact spelling, while the comparison
    // above accepts any case.
    return ensureHelperTableIn(connection, database, table.toLower());
}

} // namespace pexa
