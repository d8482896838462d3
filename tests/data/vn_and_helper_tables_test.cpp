#include "data/settings.h"
#include "data/helper_tables.h"
#include "data/sql.h"
#include "data/vn.h"
#include "data/visit.h"
#include "kit/ini_file.h"
#include "support/test_db.h"

#include <gtest/gtest.h>

using namespace pexa;

TEST(VisitNumber, FollowsTheBuddhistEraRule) {
    struct Case {
        QDateTime at;
        const char* vn;
        const char* eng;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 14), QTime(15, 30, 45)), "670314153045", "240314153045"},
        {QDateTime(QDate(2025, 1, 1), QTime(9, 5, 7)), "680101090507", "250101090507"},
        {QDateTime(QDate(2056, 12, 31), QTime(23, 59, 59)), "991231235959", "561231235959"},
        {QDateTime(QDate(2057, 1, 1), QTime(0, 0, 0)), "1000101000000", "570101000000"},
    };
    for (const Case& c : cases) {
        const VisitNumber v = makeVisitNumber(c.at);
        EXPECT_EQ(v.vn_thai_, QString::fromLatin1(c.vn));
        EXPECT_EQ(v.vn_eng_, QString::fromLatin1(c.eng));
    }
}

TEST(VisitNumber, PcuPersonIdKeepsTheRightMostSixDigits) {
    EXPECT_EQ(pcuPersonId(1234), "001234");
    EXPECT_EQ(pcuPersonId(1234567), "234567");
    EXPECT_EQ(pcuPersonId(7), "000007");
}

class HealthCentreDb : public test::DbTest {};

TEST_F(HealthCentreDb, SerialNumbersGiveOneNumberPerCall) {
    auto next = [](const QString& name) {
        return sql::scalar(conn::healthCentre, QStringLiteral("SELECT get_serialnumber(?)"), {name}).toInt();
    };
    EXPECT_EQ(next("new_counter"), 1);
    EXPECT_EQ(next("new_counter"), 2);
    EXPECT_EQ(next("new_counter"), 3);

    seed("INSERT INTO serial (name, serial_no) VALUES ('oapp_id', 100);");
    EXPECT_EQ(next("oapp_id"), 101);

    // One call inside a multi-row INSERT ... SELECT draws one number per row.
    seed("CREATE TABLE numbers (n INT); "
         "INSERT INTO numbers SELECT get_serialnumber('bulk') FROM (SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) x;");
    const auto rows = sql::select(conn::healthCentre, QStringLiteral("SELECT n FROM numbers ORDER BY n"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].value("n").toInt(), 1);
    EXPECT_EQ(rows[1].value("n").toInt(), 2);
    EXPECT_EQ(rows[2].value("n").toInt(), 3);
}

TEST_F(HealthCentreDb, ThaiTextRoundTripsThroughTis620AndTextOutsideItIsRefused) {
    const QString name = QStringLiteral("สมศรี ใจดี");
    sql::exec(conn::healthCentre, QStringLiteral("INSERT INTO person (person_id, fname) VALUES (1, ?)"), {name});
    EXPECT_EQ(sql::scalar(conn::healthCentre, QStringLiteral("SELECT fname FROM person WHERE person_id = 1")).toString(), name);
    EXPECT_EQ(sql::scalar(conn::healthCentre, QStringLiteral("SELECT CHARACTER_SET_NAME FROM information_schema.columns "
                                                             "WHERE table_schema = DATABASE() AND table_name = 'person' "
                                                             "AND column_name = 'fname'"))
                  .toString(),
              "tis620");
    // Case-insensitive, Thai-aware comparison as the real databases make it.
    EXPECT_EQ(sql::scalar(conn::healthCentre, QStringLiteral("SELECT COUNT(*) FROM person WHERE fname = ?"), {name}).toInt(), 1);
    // Strict mode refuses what TIS-620 cannot hold, and the error says so instead of storing '?'.
    EXPECT_THROW(sql::exec(conn::healthCentre, QStringLiteral("INSERT INTO person (person_id, fname) VALUES (2, ?)"),
                           {QStringLiteral("สมชาย 😀")}),
                 DbError);
    EXPECT_EQ(count("person"), 1);
}

TEST_F(HealthCentreDb, HelperTableIsCreatedOnceInTheDatabaseTheSettingsName) {
    // Mysetting.ini names the test database: the table is created there, once.
    EXPECT_TRUE(ensureHelperTable(helper_table::tovoOapp, QStringLiteral("hos")));
    EXPECT_FALSE(ensureHelperTable(helper_table::tovoOapp, QStringLiteral("hos")));
    EXPECT_EQ(count("tovo_oapp"), 0);

    // The drug-set group is created whole when its first table is missing.
    EXPECT_TRUE(ensureHelperTable(helper_table::drugCommonCold, QStringLiteral("hos")));
    for (const QString& t : helper_table::drugSetTables()) EXPECT_EQ(count(t), 0) << t.toStdString();

    // With DB naming another database the check looks there (and creates the table there).
    const QString other = test::createDatabase(QStringLiteral("other"), {});
    IniFile ini(mySettingPath());
    ini.load();
    ini.setValue(QStringLiteral("connect"), QStringLiteral("DB"), other);
    ini.save();
    EXPECT_TRUE(ensureHelperTable(helper_table::tovoOapp, QStringLiteral("hos")));
    EXPECT_EQ(sql::scalar(conn::healthCentre, QStringLiteral("SELECT COUNT(*) FROM information_schema.tables "
                                                             "WHERE table_schema = ? AND table_name = 'tovo_oapp'"),
                          {other})
                  .toInt(),
              1);
    test::dropDatabase(other);

    // Without the key the caller's default names the database.
    ini.load();
    IniFile bare(mySettingPath());
    bare.setValue(QStringLiteral("connect"), QStringLiteral("server"), QStringLiteral("x"));
    bare.save();
    EXPECT_EQ(helperTableDatabase(QStringLiteral("hosxp_pcu")), "hosxp_pcu");
    EXPECT_THROW(ensureHelperTable(QStringLiteral("person"), QStringLiteral("hos")), DbError);
}

TEST_F(HealthCentreDb, ADrugSetGroupMissingOneTableIsRepairedAndTheCheckRefusesATransaction) {
    ASSERT_TRUE(ensureHelperTable(helper_table::drugCommonCold));
    seed("INSERT INTO drug_commoncold_tovo (icode, qty, drugusage, unitprice, income, sum_price, cost, hos_guid) "
         "VALUES ('1000001', 1, 'x', 1, '03', 1, 1, '{G}'); DROP TABLE drug_headache_tovo;");
    // Any table of the group repairs the whole group; the tables that were there keep their rows.
    EXPECT_TRUE(ensureHelperTable(helper_table::drugScleritis));
    EXPECT_EQ(count(helper_table::drugHeadache), 0);
    EXPECT_EQ(count(helper_table::drugCommonCold), 1);
    EXPECT_FALSE(ensureHelperTable(helper_table::drugCommonCold));


    // Creating a table would silently commit the caller's open transaction.
    Transaction tx(conn::healthCentre);
    EXPECT_THROW(ensureHelperTable(helper_table::tovoOapp), DbError);
}

