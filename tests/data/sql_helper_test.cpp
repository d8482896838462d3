#include "data/sql.h"
#include "support/tcp_proxy.h"
#include "support/test_db.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

using namespace pexa;

class SqlHelper : public test::DbTest {};

TEST_F(SqlHelper, BindsValuesAndNullsAndReportsTheDatabasesMessage) {
    seed("CREATE TABLE t (id INT PRIMARY KEY, d DOUBLE, s VARCHAR(20), note VARCHAR(20));");
    // A null stays NULL whatever its type; a quoted question mark is text, not a placeholder.
    EXPECT_EQ(sql::exec(conn::healthCentre, "INSERT INTO t (id, d, s, note) VALUES (?, ?, ?, '?')",
                        {1, QVariant(QMetaType(QMetaType::Double)), sql::nullIfEmpty("  ")}),
              1);
    sql::exec(conn::healthCentre, "INSERT INTO t (id, d, s, note) VALUES (?, ?, ?, ?)", {2, 2.5, "it's", QVariant()});
    const auto rows = sql::select(conn::healthCentre, "SELECT * FROM t ORDER BY id");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].isNull("d"));
    EXPECT_TRUE(rows[0].isNull("s"));
    EXPECT_EQ(rows[0].text("note"), "?");
    EXPECT_DOUBLE_EQ(rows[1].value("d").toDouble(), 2.5);
    EXPECT_EQ(rows[1].text("s"), "it's");
    EXPECT_TRUE(rows[1].isNull("note"));
    EXPECT_THROW(rows[0].value("missing"), DbError);

    try {
        sql::exec(conn::healthCentre, "INSERT INTO t (id) VALUES (?)", {1});
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("Duplicate entry")) << e.what();
    }
    EXPECT_EQ(sql::quoteIdentifier("a`b"), "`a``b`");
}

TEST_F(SqlHelper, TransactionRollsBackUnlessCommittedAndInnerGuardsJoin) {
    seed("CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB;");
    {
        Transaction tx(conn::healthCentre);
        sql::exec(conn::healthCentre, "INSERT INTO t VALUES (1)");
    }
    EXPECT_EQ(count("t"), 0);
    try {
        Transaction outer(conn::healthCentre);
        sql::exec(conn::healthCentre, "INSERT INTO t VALUES (1)");
        {
            Transaction inner(conn::healthCentre);
            sql::exec(conn::healthCentre, "INSERT INTO t VALUES (2)");
            inner.commit(); // joins the outer one: nothing is committed yet
        }
        sql::exec(conn::healthCentre, "INSERT INTO t VALUES (2)"); // duplicate: throws
        outer.commit();
    } catch (const DbError&) {
    }
    EXPECT_EQ(count("t"), 0);
    {
        Transaction tx(conn::healthCentre);
        sql::exec(conn::healthCentre, "INSERT INTO t VALUES (3)");
        tx.commit();
    }
    EXPECT_EQ(count("t"), 1);
}

// Through a line that goes dead while a statement runs: a write the server may already have done is
// reported and never sent again; a read is run again on a fresh connection.
class SqlHelperLostLine : public test::DbTest {
protected:
    void SetUp() override {
        test::DbTest::SetUp();
        proxy = std::make_unique<test::TcpProxy>(server.host, server.port);
        QSqlDatabase db = QSqlDatabase::database(conn::healthCentre, false);
        db.close();
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(proxy->port());
    }
    void TearDown() override {
        QSqlDatabase::database(conn::healthCentre, false).close();
        proxy.reset();
        test::DbTest::TearDown();
    }
    std::unique_ptr<test::TcpProxy> proxy;
};

TEST_F(SqlHelperLostLine, AWriteIsStoredOnceOrNotAtAllAndAReadIsRepeated) {
    // The procedure's insert is committed at once; the line drops while it waits afterwards.
    seed("CREATE TABLE w (id INT) ENGINE=InnoDB;\nDELIMITER //\n"
         "CREATE PROCEDURE put_then_wait() BEGIN INSERT INTO w VALUES (1); DO SLEEP(3); END//\nDELIMITER ;\n");
    proxy->dropAfter(800);
    try {
        sql::exec(conn::healthCentre, "CALL put_then_wait()");
        ADD_FAILURE() << "the lost line was not reported";
    } catch (const DbError& e) {
        EXPECT_EQ(e.nativeCode(), "2013") << e.what();
    }
    EXPECT_EQ(count("w"), 1) << "the write was sent again";

    proxy->dropAfter(800);
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT 42 FROM DUAL WHERE SLEEP(2) = 0").toInt(), 42);
    EXPECT_TRUE(sql::isReadOnly(" (SELECT 1)"));
    EXPECT_FALSE(sql::isReadOnly("SELECT get_serialnumber('x')"));
    EXPECT_FALSE(sql::isReadOnly("SELECT * FROM t FOR UPDATE"));
}
