#include "data/helper_tables.h"
#include "data/sql.h"
#include "support/tcp_proxy.h"
#include "support/test_db.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QThread>
#include <cstdio>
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
class SqlHelperLostLine : public test::RelayedLine<test::DbTest> {};

TEST_F(SqlHelperLostLine, AWriteIsStoredOnceOrNotAtAllAndAReadIsRepeated) {
    // The procedure's insert is committed at once; the line drops while it waits afterwards.
    seed("CREATE TABLE w (id INT) ENGINE=InnoDB;\nDELIMITER //\n"
         "CREATE PROCEDURE put_then_wait() BEGIN INSERT INTO w VALUES (1); DO SLEEP(3); END//\nDELIMITER ;\n");
    // A statement kept on the connection that is about to drop.
    sql::exec(conn::healthCentre, "INSERT INTO w VALUES (?)", {2});
    proxy->dropAfter(800);
    try {
        sql::exec(conn::healthCentre, "CALL put_then_wait()");
        ADD_FAILURE() << "the lost line was not reported";
    } catch (const DbError& e) {
        EXPECT_EQ(e.nativeCode(), "2013") << e.what();
    }
    EXPECT_EQ(count("w"), 2) << "the write was sent again";

    proxy->dropAfter(800);
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT 42 FROM DUAL WHERE SLEEP(2) = 0").toInt(), 42);
    // The fresh connection prepares its own statements: the kept one of the old line is not used.
    EXPECT_EQ(sql::exec(conn::healthCentre, "INSERT INTO w VALUES (?)", {3}), 1);
    EXPECT_EQ(count("w"), 3);
    const struct {
        const char* statement;
        bool readOnly;
    } reads[] = {{" (SELECT 1)", true},
                 {"show tables", true},
                 {"EXPLAIN SELECT 1", true},
                 {"SELECT forupdate, into_x FROM t", true},
                 {"SELECT get_serialnumber('x')", false},
                 {"SELECT * FROM t FOR UPDATE", false},
                 {"select * from t for\n update", false},
                 {"SELECT 1 INTO @x", false},
                 {"SELECTED", false},
                 {"x SELECT 1", false},
                 {"UPDATE t SET a = 1", false},
                 {"", false}};
    for (const auto& r : reads)
        EXPECT_EQ(sql::isReadOnly(QString::fromUtf8(r.statement)), r.readOnly) << r.statement;
}

TEST_F(SqlHelperLostLine, AWorkWhoseCommitWasCutIsToldByWhetherItWasStored) {
    seed("CREATE TABLE w (id INT) ENGINE=InnoDB;");
    using Cut = test::TcpProxy::Cut;
    const struct {
        Cut cut;
        int id;
        int stored;
    } cases[] = {{Cut::AfterServer, 1, 1}, {Cut::BeforeServer, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        proxy->cutAtNextQuery("COMMIT", c.cut);
        try {
            runInTransaction(conn::healthCentre,
                             [&] { sql::exec(conn::healthCentre, "INSERT INTO w VALUES (?)", {c.id}); });
            EXPECT_EQ(c.stored, 1) << "told stored";
        } catch (const DbError& e) {
            EXPECT_EQ(c.stored, 0) << "told not stored: " << e.what();
            EXPECT_EQ(e.nativeCode().toStdString(), sql::notStoredCode.toStdString()) << e.what();
        }
        EXPECT_EQ(count("w", QStringLiteral("id = %1").arg(c.id)), c.stored);
    }
}

// A line that dropped without a word: the server still holds the old session, its named lock and the
// rows of its open transaction. Opening the connection again ends that session, so the lock and the
// rows are free at once for this workstation and every other.
TEST_F(SqlHelperLostLine, ReopeningAfterASilentDropEndsTheSessionTheServerStillHolds) {
    seed("CREATE TABLE held (id INT PRIMARY KEY, v INT) ENGINE=InnoDB; INSERT INTO held VALUES (1, 0);");
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT GET_LOCK('pexa_test_lock', 0)").toInt(), 1);
    const qulonglong old = sql::connectionId(conn::healthCentre);
    {
        Transaction open(conn::healthCentre);
        sql::exec(conn::healthCentre, "UPDATE held SET v = 1 WHERE id = 1");
        proxy->dropSilently();
        // The write of the open transaction is told lost; the next statement opens the connection again.
        EXPECT_THROW(sql::exec(conn::healthCentre, "UPDATE held SET v = 2 WHERE id = 1"), DbError);
    }
    const auto alive = [&](qulonglong id) {
        return sql::scalar(conn::healthCentre, "SELECT count(*) FROM information_schema.processlist WHERE id = ?", {id})
                   .toInt() == 1;
    };
    for (int i = 0; i < 50 && alive(old); ++i)
        QThread::msleep(100);
    EXPECT_NE(sql::connectionId(conn::healthCentre), old);
    EXPECT_FALSE(alive(old));
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT GET_LOCK('pexa_test_lock', 0)").toInt(), 1);
    EXPECT_EQ(sql::exec(conn::healthCentre, "UPDATE held SET v = 3 WHERE id = 1"), 1);
}

// A wait behind another workstation's rows ends as a lock wait, which the program understands, before
// the read time-out would give the line up with the statement still running on the server.
TEST_F(SqlHelper, ALockWaitEndsAsALockWaitBeforeTheReadTimeOut) {
    seed("CREATE TABLE held (id INT PRIMARY KEY, v INT) ENGINE=InnoDB; INSERT INTO held VALUES (1, 0);");
    QSqlDatabase db = QSqlDatabase::database(conn::healthCentre, false);
    db.close();
    db.setConnectOptions("MYSQL_OPT_READ_TIMEOUT=6");
    EXPECT_LT(sql::scalar(conn::healthCentre, "SELECT @@innodb_lock_wait_timeout").toInt(), 6);
    test::BackgroundSql other(hcDb, "BEGIN; UPDATE held SET v = 1 WHERE id = 1; DO SLEEP(9); COMMIT;");
    ASSERT_TRUE(test::waitForRowLocks());
    try {
        sql::exec(conn::healthCentre, "UPDATE held SET v = 2 WHERE id = 1");
        ADD_FAILURE() << "the update did not wait";
    } catch (const DbError& e) {
        EXPECT_TRUE(isLockConflict(e)) << e.what();
    }
    EXPECT_EQ(other.wait(), "");
}

TEST_F(SqlHelperLostLine, CommitTokensLeftByEarlierRunsGoOnceADayOld) {
    seed("CREATE TABLE w (id INT) ENGINE=InnoDB;"
         "CREATE TABLE commit_check_pexa (token varchar(38) NOT NULL, written datetime NOT NULL, PRIMARY KEY (token));"
         "INSERT INTO commit_check_pexa VALUES ('{OLD}', now() - INTERVAL 2 DAY), ('{RECENT}', now() - INTERVAL 1 "
         "HOUR);");
    runInTransaction(conn::healthCentre, [&] { sql::exec(conn::healthCentre, "INSERT INTO w VALUES (1)"); });
    EXPECT_EQ(count("commit_check_pexa", "token = '{OLD}'"), 0);
    EXPECT_EQ(count("commit_check_pexa", "token = '{RECENT}'"), 1);
}

// The database restored from an older dump under a running program: a table of the program's own that
// a statement finds missing is made again and the work goes on, in a transaction or not. Where the
// commit-check table exists, an account without the CREATE right still saves.
TEST_F(SqlHelper, TablesOfTheProgramsOwnThatWentAreMadeAgainAndNeverCreatedWhereTheyExist) {
    seed("CREATE TABLE w (id INT) ENGINE=InnoDB;");
    const auto write = [](int id) {
        runInTransaction(conn::healthCentre, [&] { sql::exec(conn::healthCentre, "INSERT INTO w VALUES (?)", {id}); });
    };
    write(1);
    seed("DROP TABLE commit_check_pexa;");
    write(2);
    EXPECT_EQ(count("w"), 2);
    EXPECT_EQ(count("commit_check_pexa"), 1);

    ensureHelperTable(helper_table::labHosxpPexa);
    ensureHelperTable(helper_table::tovoOapp);
    seed("DROP TABLE lab_hosxp_pexa; DROP TABLE tovo_oapp;");
    sql::exec(conn::healthCentre, "INSERT INTO lab_hosxp_pexa (cid) VALUES ('1')");
    runInTransaction(conn::healthCentre, [&] {
        sql::exec(conn::healthCentre,
                  "INSERT INTO tovo_oapp (hn, vstdate, nextdate, nexttime) VALUES ('1', now(), now(), now())");
        sql::exec(conn::healthCentre, "INSERT INTO w VALUES (3)");
    });
    EXPECT_EQ(count("lab_hosxp_pexa"), 1);
    EXPECT_EQ(count("tovo_oapp"), 1);
    EXPECT_EQ(count("w"), 3);
    // A table that is not the program's own stays an error.
    seed("DROP TABLE w;");
    EXPECT_THROW(write(4), DbError);
    seed("CREATE TABLE w (id INT) ENGINE=InnoDB;");

    // An account that may read and write but not create tables.
    const QString user = QStringLiteral("nocreate_%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
    seed(QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY 'pw'; CREATE USER '%1'@'localhost' IDENTIFIED BY 'pw';"
                        "GRANT SELECT, INSERT, UPDATE, DELETE ON `%2`.* TO '%1'@'%';"
                        "GRANT SELECT, INSERT, UPDATE, DELETE ON `%2`.* TO '%1'@'localhost';")
             .arg(user, hcDb));
    // A connection of its own, which has not looked for the table yet.
    QSqlDatabase::cloneDatabase(QSqlDatabase::database(conn::healthCentre, false), QStringLiteral("nocreate"));
    {
        QSqlDatabase other = QSqlDatabase::database(QStringLiteral("nocreate"), false);
        other.setUserName(user);
        other.setPassword(QStringLiteral("pw"));
        runInTransaction(QStringLiteral("nocreate"),
                         [&] { sql::exec(QStringLiteral("nocreate"), "INSERT INTO w VALUES (5)"); });
        sql::forgetStatements(QStringLiteral("nocreate"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("nocreate"));
    EXPECT_EQ(count("w", "id = 5"), 1);
    seed(QStringLiteral("DROP USER '%1'@'%'; DROP USER '%1'@'localhost';").arg(user));
}

TEST_F(SqlHelper, AConnectionsFirstCheckedCommitDoesNotWaitForAnotherWorkstationsOpenOne) {
    seed("CREATE TABLE w (id INT) ENGINE=InnoDB; CREATE TABLE held (id INT PRIMARY KEY) ENGINE=InnoDB;"
         "INSERT INTO held VALUES (1);"
         "CREATE TABLE commit_check_pexa (token varchar(38) NOT NULL, written datetime NOT NULL, PRIMARY KEY (token));"
         "INSERT INTO commit_check_pexa VALUES ('{OLD}', now() - INTERVAL 2 DAY);");
    // Another workstation's checked transaction stays open a while, its token written (the row it
    // holds besides shows that it has begun).
    test::BackgroundSql other(hcDb, "BEGIN; INSERT INTO commit_check_pexa VALUES ('{OPEN}', now()); "
                                    "SELECT id FROM held FOR UPDATE; DO SLEEP(5); COMMIT;");
    ASSERT_TRUE(test::waitForRowLocks());
    int seenCommitted = -1;
    runInTransaction(conn::healthCentre, [&] {
        sql::exec(conn::healthCentre, "INSERT INTO w VALUES (1)");
        seenCommitted =
            sql::scalar(conn::healthCentre, "SELECT count(*) FROM commit_check_pexa WHERE token = '{OPEN}'").toInt();
    });
    EXPECT_EQ(seenCommitted, 0) << "the work waited until the other transaction ended";
    EXPECT_EQ(other.wait(), "");
    EXPECT_EQ(count("commit_check_pexa", "token = '{OLD}'"), 0);
    EXPECT_EQ(count("w"), 1);
}

namespace {
// The rows of a statement as Qt's own driver reads them, for comparison.
QList<Row> throughQt(const QString& statement, const Params& params = {}) {
    QSqlQuery q = sql::run(conn::healthCentre, statement, params);
    QList<Row> rows;
    while (q.next())
        rows.append(Row::fromQuery(q));
    return rows;
}

// Columns whose values Qt's own driver gets wrong here: built for Windows, Qt 6.4's MySQL driver reads
// the dates and times of a prepared statement as invalid (so the program reads them through its own
// helper). Ours are checked against the values themselves instead.
QStringList untrustedQtColumns() {
#ifdef Q_OS_WIN
    return {QStringLiteral("d"), QStringLiteral("dt"), QStringLiteral("dt3"), QStringLiteral("ts")};
#else
    return {};
#endif
}

void expectSameRows(const QList<Row>& ours, const QList<Row>& qt) {
    ASSERT_EQ(ours.size(), qt.size());
    for (int r = 0; r < qt.size(); ++r) {
        ASSERT_EQ(ours[r].columnCount(), qt[r].columnCount());
        for (int c = 0; c < qt[r].columnCount(); ++c) {
            SCOPED_TRACE(QStringLiteral("row %1 column %2").arg(r).arg(qt[r].columnName(c)).toStdString());
            if (untrustedQtColumns().contains(qt[r].columnName(c))) continue;
            EXPECT_EQ(ours[r].columnName(c), qt[r].columnName(c));
            const QVariant a = ours[r].value(c), b = qt[r].value(c);
            EXPECT_EQ(a.isNull(), b.isNull());
            EXPECT_EQ(a.metaType(), b.metaType()) << a.metaType().name() << " / " << b.metaType().name();
            EXPECT_EQ(a, b) << a.toString().toStdString() << " / " << b.toString().toStdString();
        }
    }
}

// The server's count of prepared-statement commands on the helper's connection.
int statementCount(const char* command) {
    return sql::scalar(conn::healthCentre,
                       "SELECT variable_value FROM information_schema.session_status WHERE variable_name = ?",
                       {QString::fromLatin1(command)})
        .toInt();
}
} // namespace

TEST_F(SqlHelper, ReadsEveryKindOfColumnAsQtsDriverDoesAndKeepsNullsInCompactRows) {
    seed("CREATE TABLE ty (id INT PRIMARY KEY, ti TINYINT, tiu TINYINT UNSIGNED, si SMALLINT, i INT, iu INT UNSIGNED, "
         "bi BIGINT, biu BIGINT UNSIGNED, de DECIMAL(7,2), fl FLOAT, do DOUBLE, d DATE, dt DATETIME, dt3 DATETIME(3), "
         "t TIME, ts TIMESTAMP NULL, y YEAR, c CHAR(3), v VARCHAR(30), tx TEXT, bl BLOB, e ENUM('a','b')) "
         "CHARSET tis620 COLLATE tis620_thai_ci;"
         "SET SESSION sql_mode = '';"
         "INSERT INTO ty VALUES (1, -1, 200, -300, -5, 4000000000, -9000000000, 18000000000000000000, 12.50, 1.25, "
         "55.5, "
         "'2024-03-14', '2024-03-14 15:30:45', '2024-03-14 15:30:45.123', '08:05:00', '2024-03-14 15:30:45', 2024, "
         "'ab', "
         "'สมชาย ใจดี', REPEAT('ข้อความยาว ', 200), 'xyz', 'b'),"
         "(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '0000-00-00', '0000-00-00 00:00:00', NULL, '-838:59:59', NULL, 0, '', '', "
         "'', "
         "'', 'a'),"
         "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
         "NULL, "
         "NULL, NULL, NULL);");
    const QString statement = QStringLiteral(
        "SELECT ty.*, COUNT(*) OVER () AS cnt, SUM(de) OVER () AS sm, concat(v, i) AS cc, NULL AS nul, 1.5 AS lit, "
        "CAST(i AS CHAR) AS ch FROM ty WHERE id >= ? ORDER BY id");
    const QList<Row> qt = throughQt(statement, {1});
    const QList<Row> ours = sql::select(conn::healthCentre, statement, {1});
    expectSameRows(ours, qt);
    EXPECT_EQ(ours[0].value("d").toDate(), QDate(2024, 3, 14));
    EXPECT_EQ(ours[0].value("dt").toDateTime(), QDateTime(QDate(2024, 3, 14), QTime(15, 30, 45)));
    EXPECT_EQ(ours[0].value("dt3").toDateTime(), QDateTime(QDate(2024, 3, 14), QTime(15, 30, 45, 123)));
    EXPECT_EQ(ours[0].value("ts").toDateTime(), QDateTime(QDate(2024, 3, 14), QTime(15, 30, 45)));
    EXPECT_TRUE(ours[1].value("ts").isNull());
    // Compact rows give the same values back, also from rows made elsewhere.
    expectSameRows(RowSet::fromRows(qt).toRows(), qt);
    const RowSet compact = sql::selectRows(conn::healthCentre, statement, {1});
    ASSERT_EQ(compact.size(), 3);
    EXPECT_TRUE(compact.isNull(2, compact.columnIndex("v")));
    EXPECT_FALSE(compact.isNull(1, compact.columnIndex("v")));
    EXPECT_EQ(compact.text(0, compact.columnIndex("TY.V")), QStringLiteral("สมชาย ใจดี"))
        << "names as table.column, any case";
    EXPECT_EQ(compact.text(0, compact.columnIndex("tx")).size(), 11 * 200) << "a text longer than the read buffer";
}

TEST_F(SqlHelper, BindsEveryKindOfValue) {
    seed("CREATE TABLE b (id INT PRIMARY KEY, n BIGINT, u BIGINT UNSIGNED, f DOUBLE, d DATE, dt DATETIME, t TIME, "
         "s VARCHAR(30), bl BLOB, flag TINYINT) CHARSET tis620 COLLATE tis620_thai_ci;");
    const Params values = {1,
                           qlonglong(-9000000000),
                           qulonglong(18000000000000000000ull),
                           2.75,
                           QDate(2024, 3, 14),
                           QDateTime(QDate(2024, 3, 14), QTime(15, 30, 45)),
                           QTime(8, 5, 9),
                           QStringLiteral("ข้อความ 'quoted' ?"),
                           QByteArray("\x00\x01\xff", 3),
                           true};
    sql::exec(conn::healthCentre, "INSERT INTO b VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", values);
    sql::exec(conn::healthCentre, "INSERT INTO b VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {2, QVariant(), QVariant(QMetaType(QMetaType::ULongLong)), QVariant(QMetaType(QMetaType::Double)),
               QVariant(QMetaType(QMetaType::QDate)), QVariant(), QVariant(), QString(), QVariant(), QVariant()});
    const auto rows = sql::select(conn::healthCentre, "SELECT * FROM b ORDER BY id");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value("n").toLongLong(), -9000000000);
    EXPECT_EQ(rows[0].value("u").toULongLong(), 18000000000000000000ull);
    EXPECT_DOUBLE_EQ(rows[0].value("f").toDouble(), 2.75);
    EXPECT_EQ(rows[0].value("d").toDate(), QDate(2024, 3, 14));
    EXPECT_EQ(rows[0].value("dt").toDateTime(), QDateTime(QDate(2024, 3, 14), QTime(15, 30, 45)));
    EXPECT_EQ(rows[0].text("t"), "08:05:09");
    EXPECT_EQ(rows[0].text("s"), QStringLiteral("ข้อความ 'quoted' ?"));
    EXPECT_EQ(rows[0].value("bl").toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(rows[0].value("flag").toInt(), 1);
    for (const char* c : {"n", "u", "f", "d", "dt", "t", "s", "bl", "flag"})
        EXPECT_TRUE(rows[1].isNull(c)) << c;
    EXPECT_THROW(sql::exec(conn::healthCentre, "INSERT INTO b (id, n) VALUES (?, ?)", {3}), DbError)
        << "a missing parameter is refused, not sent as empty";
}

TEST_F(SqlHelper, KeepsStatementsPreparedAndPreparesAgainOnAReopenedConnection) {
    seed("CREATE TABLE k (id INT PRIMARY KEY) ENGINE=InnoDB;");
    const QString insert = QStringLiteral("INSERT INTO k VALUES (?)");
    sql::exec(conn::healthCentre, insert, {1});
    statementCount("COM_STMT_PREPARE"); // the counting statement itself is prepared once
    const int prepared = statementCount("COM_STMT_PREPARE");
    const int executed = statementCount("COM_STMT_EXECUTE");
    for (int id = 2; id <= 6; ++id)
        sql::exec(conn::healthCentre, insert, {id});
    EXPECT_EQ(statementCount("COM_STMT_PREPARE"), prepared) << "no statement prepared again";
    EXPECT_EQ(statementCount("COM_STMT_EXECUTE"), executed + 7) << "five inserts and two counts";
    EXPECT_EQ(statementCount("COM_STMT_RESET"), 0) << "no extra round trip before a run";

    // Closed and opened again by someone else (as the connect screen does): the kept statements
    // belonged to the old connection, and the write still happens exactly once.
    QSqlDatabase db = QSqlDatabase::database(conn::healthCentre, false);
    db.close();
    ASSERT_TRUE(db.open());
    EXPECT_EQ(sql::exec(conn::healthCentre, insert, {7}), 1);
    EXPECT_EQ(count("k"), 7);

    // A procedure that returns rows leaves the connection ready for the next statement.
    seed("DELIMITER //\nCREATE PROCEDURE two_results() BEGIN SELECT 1 AS a; SELECT 2 AS b; END//\nDELIMITER ;\n");
    EXPECT_EQ(sql::scalar(conn::healthCentre, "CALL two_results()").toInt(), 1);
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT COUNT(*) FROM k").toInt(), 7);
}

// A session killed while the rows of its read come in (by an administrator, or the server's own
// watchdog) is told as a lost connection, as any other line lost; before, it was an error without a
// code or text, shown to the user as an error without detail.
TEST_F(SqlHelper, AReadWhoseSessionIsKilledWhileItsRowsComeInIsToldAsALostConnection) {
    const QString id = sql::scalar(conn::healthCentre, "SELECT CONNECTION_ID()").toString();
    QString code, text;
    {
        // In a transaction the read is not repeated on a fresh connection, so what the kill gives is seen.
        Transaction tx(conn::healthCentre);
        test::BackgroundSql killer(hcDb, QStringLiteral("DO SLEEP(0.3); KILL CONNECTION %1;").arg(id));
        try {
            sql::select(conn::healthCentre, "SELECT seq, repeat('x', 200) AS s FROM seq_1_to_5000000");
        } catch (const DbError& e) {
            code = e.nativeCode();
            text = e.message();
        }
        killer.wait();
    }
    EXPECT_TRUE(code == "2013" || code == "2006" || code == "1927") << "code [" << code.toStdString() << "]";
    EXPECT_FALSE(text.trimmed().isEmpty());
    // The next statement runs on a fresh connection.
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT 1").toInt(), 1);
}
