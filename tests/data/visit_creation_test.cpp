/*
 * Checks how a visit is written as one row in each of up to seven tables, and how its VN is chosen
 * so that no two visits share one. The tests build a VisitParams from the patient's newest
 * screening row and pass it to createVisit, directly or inside writeWithVisitNumber, which offers
 * a VN made from a moment, runs the given writer and moves on to the next second when the VN is in
 * use. The later tests add a second connection, row locks and a relay that cuts the line, to show
 * that a visit is stored whole or not at all.
 */
#include "data/sql.h"
#include "data/visit.h"
#include "support/tcp_proxy.h"
#include "support/test_db.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <gtest/gtest.h>

using namespace pexa;

namespace {
const QRegularExpression guidForm(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
// addVisit writes one row to each of these. Tests that expect a whole visit or none of it loop
// over the list, so a table that createVisit starts to write must be added here, or a leftover row
// in it goes unseen.
const QStringList visitTables = {"dt_list", "vn_insert", "ovst_seq", "opdscreen", "ovst", "ovstdiag", "vn_stat"};

class VisitCreation : public test::DbTest {
protected:
    void SetUp() override {
        test::DbTest::SetUp();
        // Patient 000001234 has two screening rows: the older one has a waist of 80, the newer one
        // has none, so reading the wrong row shows. Person 1234567 has no screening row. The
        // serial counters start at 500 and 900, and the tests expect the numbers drawn to be above
        // these.
        seed(QStringLiteral(
            "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, sex, pttype, pttype_no, pttype_hospmain, "
            "pttype_hospsub) VALUES (1234, '000001234', '3100000000011', 'นาง', 'สมศรี', 'ใจดี', '2', '89', 'X-1', '10001', "
            "'99801'), (1234567, '001234567', '3100000000029', 'นาย', 'สมชาย', 'ใจงาม', '1', '10', NULL, '10001', '99801');"
            "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, height, bps, bpd, hr, pulse, temperature, rr, waist) "
            "VALUES ('{OLD-1}', '660101080000', '000001234', '2023-01-01', '08:00:00', 50, 150, 110, 70, 70, 70, 36.5, 18, 80),"
            "('{OLD-2}', '670201080000', '000001234', '2024-02-01', '08:00:00', 55.5, 156, 120, 80, 72, 72, 36.8, 20, NULL);"
            "INSERT INTO serial (name, serial_no) VALUES ('ovst_seq_id', 500), ('ovst_diag_id', 900);"));
    }

    // Throws instead of using ASSERT_TRUE, because the fatal gtest macros only work in functions
    // that return void. The exception ends the test as failed.
    Row one(const QString& statement, const QString& vn) {
        const auto r = sql::first(conn::healthCentre, statement, {vn});
        if (!r) throw std::runtime_error(("no row for " + statement).toStdString());
        return *r;
    }

    // Identity and vital signs come from the screening row that is newest at the time of the call;
    // the rest is fixed. stamp is 15 seconds later than vsttime, so a column filled from the wrong
    // one of the two is noticed.
    VisitParams params(const QString& vn) {
        const auto screening = latestScreeningByHn(QStringLiteral("000001234"));
        EXPECT_TRUE(screening.has_value());
        VisitParams p;
        p.vn = vn;
        p.person_id = screening->person_id;
        p.hn = screening->patient_hn;
        p.vstdate = QStringLiteral("2024-03-14");
        p.vsttime = QStringLiteral("15:30:45");
        p.stamp = QStringLiteral("2024-03-14 15:31:00");
        p.doctor = QStringLiteral("0042");
        p.spclty = QStringLiteral("01");
        p.cc = QStringLiteral("ไข้ ไอ มีน้ำมูก");
        p.signs = screening->signs;
        p.diagnosis = QStringLiteral("M626");
        return p;
    }
};
} // namespace

TEST_F(VisitCreation, LatestScreeningRowIsTheNewestOneByHnOrPersonId) {
    const auto byHn = latestScreeningByHn("000001234");
    ASSERT_TRUE(byHn);
    EXPECT_EQ(byHn->person_id, 1234);
    EXPECT_EQ(byHn->pttype, "89");
    EXPECT_EQ(byHn->vstdate.toDate(), QDate(2024, 2, 1));
    EXPECT_DOUBLE_EQ(byHn->signs.values.value("bw").toDouble(), 55.5);
    EXPECT_TRUE(byHn->signs.values.value("waist").isNull());
    const auto byId = latestScreeningByPersonId(1234);
    ASSERT_TRUE(byId);
    EXPECT_EQ(byId->patient_hn, "000001234");
    EXPECT_FALSE(latestScreeningByPersonId(1234567)) << "no screening row, nothing to register from";
}

TEST_F(VisitCreation, EachCallersOptionsWriteTheirColumns) {
    struct Case {
        const char* caller;
        VisitOptions options;
    } cases[] = {{"add visit", VisitOptions::addVisit()},
                 {"breast self-examination", VisitOptions::breastSelfExamination()},
                 {"child development", VisitOptions::childDevelopment()},
                 {"hospital lab import", VisitOptions::hospitalLabImport()}};
    int n = 0;
    // Taken once: each creation adds a newer screening row of its own.
    VisitParams p = params(QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caller);
        const QString vn = QStringLiteral("67031415304%1").arg(n++);
        const VisitOptions& o = c.options;
        p.vn = vn;
        createVisit(p, o);

        EXPECT_EQ(count("dt_list", QStringLiteral("vn = '%1'").arg(vn)), o.withVisitList ? 1 : 0);
        EXPECT_EQ(count("vn_insert", QStringLiteral("vn = '%1'").arg(vn)), 1);

        const Row seq = one("SELECT * FROM ovst_seq WHERE vn = ?", vn);
        EXPECT_EQ(seq.value("nhso_seq_id").toInt(), seq.value("seq_id").toInt() + 1);
        EXPECT_GT(seq.value("seq_id").toInt(), 500);
        // The person id is padded with zeros to six digits: 1234 becomes 001234.
        EXPECT_EQ(seq.text("pcu_person_id"), "001234");
        EXPECT_EQ(seq.text("promote_visit"), "N");
        EXPECT_EQ(seq.value("service_cost").toDouble(), 0.0);
        EXPECT_EQ(seq.value("update_datetime").toDateTime(), QDateTime(QDate(2024, 3, 14), QTime(15, 31)));
        EXPECT_EQ(seq.value("last_check_datetime").toDateTime(), QDateTime(QDate(2024, 3, 14), QTime(15, 31)));
        EXPECT_TRUE(guidForm.match(seq.text("hos_guid")).hasMatch()) << seq.text("hos_guid").toStdString();

        const Row screen = one("SELECT * FROM opdscreen WHERE vn = ?", vn);
        EXPECT_EQ(screen.text("hn"), "000001234");
        EXPECT_EQ(screen.value("vstdate").toDate(), QDate(2024, 3, 14));
        EXPECT_EQ(screen.text("vsttime"), "15:30:45");
        EXPECT_EQ(screen.text("cc"), "ไข้ ไอ มีน้ำมูก");
        EXPECT_DOUBLE_EQ(screen.value("bw").toDouble(), 55.5);
        EXPECT_DOUBLE_EQ(screen.value("temperature").toDouble(), 36.8);
        if (o.zeroForEmptySigns) {
            EXPECT_FALSE(screen.isNull("waist"));
            EXPECT_EQ(screen.value("waist").toDouble(), 0.0);
        } else {
            EXPECT_TRUE(screen.isNull("waist")) << "an empty sign stays empty";
        }
        EXPECT_TRUE(guidForm.match(screen.text("hos_guid")).hasMatch());

        const Row ovst = one("SELECT * FROM ovst WHERE vn = ?", vn);
        EXPECT_EQ(ovst.text("hn"), "000001234");
        EXPECT_EQ(ovst.text("doctor"), "0042");
        EXPECT_EQ(ovst.text("hospmain"), "10001");
        EXPECT_EQ(ovst.text("hospsub"), "99801");
        EXPECT_EQ(ovst.text("ovstost"), "99");
        EXPECT_EQ(ovst.text("pttype"), "89");
        EXPECT_EQ(ovst.text("pttypeno"), "X-1");
        EXPECT_EQ(ovst.text("cur_dep"), "999");
        EXPECT_EQ(ovst.text("pt_subtype"), "0");
        EXPECT_EQ(ovst.text("visit_type"), "O");
        EXPECT_EQ(ovst.value("vstdate").toDate(), QDate(2024, 3, 14));
        EXPECT_EQ(ovst.text("vsttime"), "15:30:45");
        // The column must be NULL exactly when the option is off; comparing the value alone would
        // miss a specialty written for a caller that leaves it out.
        EXPECT_EQ(ovst.isNull("spclty"), !o.specialtyColumns);
        if (o.specialtyColumns) {
            EXPECT_EQ(ovst.text("spclty"), "01");
        }
        EXPECT_TRUE(guidForm.match(ovst.text("hos_guid")).hasMatch());

        const Row diag = one("SELECT * FROM ovstdiag WHERE vn = ?", vn);
        EXPECT_GT(diag.value("ovst_diag_id").toInt(), 900);
        EXPECT_EQ(diag.text("icd10"), "M626");
        EXPECT_EQ(diag.text("hn"), "000001234");
        EXPECT_EQ(diag.text("diagtype"), "1");
        EXPECT_EQ(diag.text("vsttime"), "15:30:45");
        EXPECT_EQ(diag.isNull("doctor"), !o.doctorOnDiagnosis);
        if (o.doctorOnDiagnosis) {
            EXPECT_EQ(diag.text("doctor"), "0042");
        }
        EXPECT_TRUE(guidForm.match(diag.text("hos_guid")).hasMatch());

        const Row stat = one("SELECT * FROM vn_stat WHERE vn = ?", vn);
        EXPECT_EQ(stat.text("hn"), "000001234");
        EXPECT_EQ(stat.text("pdx"), "M626");
        EXPECT_EQ(stat.text("main_pdx"), "M62");
        EXPECT_EQ(stat.text("dx_doctor"), "0042");
        EXPECT_TRUE(stat.isNull("dx0"));
        EXPECT_EQ(stat.text("sex"), "2");
        EXPECT_EQ(stat.text("pttype"), "89");
        EXPECT_EQ(stat.text("pttype_in_region"), "Y");
        EXPECT_EQ(stat.text("pttype_in_chwpart"), o.mainProvinceFlag);
        EXPECT_EQ(stat.text("hospmain"), "10001");
        EXPECT_EQ(stat.text("hospsub"), "99801");
        EXPECT_EQ(stat.text("pttypeno"), "X-1");
        EXPECT_EQ(stat.isNull("spclty"), !o.specialtyColumns);
        EXPECT_EQ(stat.value("vstdate").toDate(), QDate(2024, 3, 14));
    }
    // Every GUID is new.
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT COUNT(DISTINCT hos_guid) FROM ovst").toInt(), 4);
}

TEST_F(VisitCreation, PcuPersonIdAndShortDiagnosisAreWrittenAsTheRuleSays) {
    seed("INSERT INTO opdscreen (hos_guid, vn, hn, vstdate) VALUES ('{OLD-3}', '670201090000', '001234567', '2024-02-01');");
    VisitParams p = params("670314153050");
    // Seven digits: only the last six are kept, so 1234567 becomes 234567. main_pdx takes the
    // first three characters of the diagnosis, so M626 gives M62 while J00 stays as it is.
    p.person_id = 1234567;
    p.hn = "001234567";
    p.diagnosis = "J00";
    createVisit(p, VisitOptions::addVisit());
    EXPECT_EQ(one("SELECT pcu_person_id FROM ovst_seq WHERE vn = ?", p.vn).text("pcu_person_id"), "234567");
    EXPECT_EQ(one("SELECT main_pdx FROM vn_stat WHERE vn = ?", p.vn).text("main_pdx"), "J00");
}

TEST_F(VisitCreation, AFailureAtTheLastStatementLeavesNoRowOfTheVisit) {
    // The trigger makes the insert into vn_stat fail after the other tables have been written, so
    // their rows can only disappear through a rollback of the whole transaction.
    seed("CREATE TRIGGER refuse_vn_stat BEFORE INSERT ON vn_stat FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'vn_stat refused by test';");
    const VisitParams p = params("670314153099");
    try {
        createVisit(p, VisitOptions::addVisit());
        FAIL() << "the error must reach the caller";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.message().contains("vn_stat refused by test")) << e.what();
    }
    for (const QString& t : visitTables) EXPECT_EQ(count(t, QStringLiteral("vn = '%1'").arg(p.vn)), 0) << t.toStdString();
    // The connection is usable afterwards and not left inside a transaction.
    seed("DROP TRIGGER refuse_vn_stat;");
    createVisit(p, VisitOptions::addVisit());
    EXPECT_EQ(count("vn_stat", QStringLiteral("vn = '%1'").arg(p.vn)), 1);
}

TEST_F(VisitCreation, APersonIdWithoutAPersonRowIsRefusedBeforeAnythingIsWritten) {
    VisitParams p = params("670314153077");
    p.person_id = 999999;
    EXPECT_THROW(createVisit(p, VisitOptions::addVisit()), VisitError);
    for (const QString& t : visitTables) EXPECT_EQ(count(t, QStringLiteral("vn = '%1'").arg(p.vn)), 0) << t.toStdString();
}

TEST_F(VisitCreation, TwoWorkstationsInTheSameSecondBothMakeTheirVisits) {
    // A second workstation: its own connection to the same database.
    {
        // The enclosing block ends the life of this handle; Qt wants no QSqlDatabase copy of a
        // connection left when removeDatabase is called below.
        QSqlDatabase other = QSqlDatabase::cloneDatabase(conn::healthCentre, QStringLiteral("workstation2"));
        ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
    }
    const QDateTime moment(QDate(2024, 3, 14), QTime(15, 30, 45));
    VisitParams p = params(QString());
    auto visitOn = [&](const QString& connection) {
        // The writer puts the offered VN into p on each call, since writeWithVisitNumber may call
        // it again with another number.
        return writeWithVisitNumber(moment, [&](const VisitNumber& n) {
            p.vn = n.vn_thai_;
            createVisit(p, VisitOptions::addVisit(), connection);
        }, connection);
    };
    const VisitNumber first = visitOn(conn::healthCentre);
    const VisitNumber second = visitOn(QStringLiteral("workstation2"));
    QSqlDatabase::database(QStringLiteral("workstation2"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("workstation2"));

    // The VN is the Buddhist year in two digits followed by month, day, hour, minute and second:
    // 2024 + 543 = 2567, so 2024-03-14 15:30:45 gives 670314153045. That one is in use when the
    // second workstation asks, so it gets second 46.
    EXPECT_EQ(first.vn_thai_, "670314153045");
    EXPECT_EQ(second.vn_thai_, "670314153046") << "the next second's VN";
    for (const QString& t : visitTables) EXPECT_EQ(count(t, "vn LIKE '67031415304%'"), 2) << t.toStdString();
    // A refusal that is not about the VN is not retried.
    seed("CREATE TRIGGER refuse_vn_stat BEFORE INSERT ON vn_stat FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'vn_stat refused by test';");
    EXPECT_THROW(visitOn(conn::healthCentre), DbError);
    EXPECT_EQ(count("ovst", "vn LIKE '67031415304%'"), 2);
}

TEST_F(VisitCreation, AVnAnyVisitUsesIsNeverTakenAgainWhateverTableHoldsIt) {
    // Visits made by screens that list no dt_list row (child development) or by the HIS itself: the VN
    // of this second is in vn_insert only, the next one in ovst only, the one after in vn_stat only.
    const QDateTime moment(QDate(2024, 3, 14), QTime(15, 30, 45));
    // vn(s) is the VN s seconds after moment. The seeds take vn(0) to vn(2), the seconds 45, 46
    // and 47, each in a different table, so a search that looked in one table alone would hand out
    // a used number.
    const auto vn = [&](int s) { return makeVisitNumber(moment.addSecs(s)).vn_thai_; };
    seed("INSERT INTO vn_insert (vn) VALUES ('" + vn(0) + "');"
         "INSERT INTO ovst (hos_guid, vn, hn) VALUES ('{T-1}', '" + vn(1) + "', '000009999');"
         "INSERT INTO vn_stat (vn, hn) VALUES ('" + vn(2) + "', '000009999');");
    // A screen that only lists its VN (the appointment screen's working VN) moves past all three.
    const VisitNumber listed = writeWithVisitNumber(moment, [](const VisitNumber& n) {
        sql::exec(conn::healthCentre, QStringLiteral("INSERT INTO dt_list (vn) VALUES (?)"), {n.vn_thai_});
    });
    EXPECT_EQ(listed.vn_thai_, vn(3));
    // ... and a visit made next does not share the listed VN.
    VisitParams p = params(QString());
    const VisitNumber made = writeWithVisitNumber(moment, [&](const VisitNumber& n) {
        p.vn = n.vn_thai_;
        createVisit(p, VisitOptions::childDevelopment());
    });
    // vn(3) is only in dt_list, and the visit has to see it there even though this kind of visit
    // lists no row of its own.
    EXPECT_EQ(made.vn_thai_, vn(4));

    // Every VN tried in use: the user is told in Thai, nothing is written.
    EXPECT_THROW(
        {
            try {
                // By now vn(0) to vn(4) are in use, so a search limited to 4 finds none free. The
                // exception is caught to look at its text and thrown again so that EXPECT_THROW
                // still sees its type.
                writeWithVisitNumber(moment, [](const VisitNumber&) {}, conn::healthCentre, 4);
            } catch (const VisitNumberTaken& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("VN")));
                throw;
            }
        },
        VisitNumberTaken);
}

TEST_F(VisitCreation, TheVnIsCheckedAndWrittenUnderOneServerLockSharedByEveryWorkstation) {
    const QDateTime moment(QDate(2024, 3, 14), QTime(15, 30, 45));
    // A lock from GET_LOCK belongs to a session, so only a second connection can tell whether the
    // writer holds it.
    QSqlDatabase other = QSqlDatabase::cloneDatabase(conn::healthCentre, QStringLiteral("workstation2"));
    ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
    // The probe uses timeout 0, which makes GET_LOCK answer at once: 0 when another session has
    // the lock, 1 when it was free. Its name must equal the one writeWithVisitNumber locks,
    // including the cut to 64 characters, the longest lock name MySQL accepts.
    bool heldWhileWriting = false;
    writeWithVisitNumber(moment, [&](const VisitNumber& n) {
        sql::exec(conn::healthCentre, QStringLiteral("INSERT INTO dt_list (vn) VALUES (?)"), {n.vn_thai_});
        // Another workstation cannot take the lock while this one writes.
        heldWhileWriting =
            sql::scalar(QStringLiteral("workstation2"),
                        QStringLiteral("SELECT GET_LOCK(left(concat('pexa_dt_list.', database()), 64), 0)"))
                .toInt() == 0;
    });
    EXPECT_TRUE(heldWhileWriting);
    // Let go once the VN is stored.
    EXPECT_EQ(sql::scalar(QStringLiteral("workstation2"),
                          QStringLiteral("SELECT GET_LOCK(left(concat('pexa_dt_list.', database()), 64), 0)"))
                  .toInt(),
              1);
    // The second probe took the lock itself, and closing the session gives it back.
    other.close();
    QSqlDatabase::removeDatabase(QStringLiteral("workstation2"));
}

TEST_F(VisitCreation, ALockConflictRunsTheTransactionOnceMoreThenGivesUp) {
    seed("INSERT INTO dt_list (vn) VALUES ('locked-row')");
    // The timeout is in seconds. The holder keeps the row for 1.6 s, so the first run gives up
    // after 1 s and the second gets the row about 0.6 s later.
    sql::exec(conn::healthCentre, QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    // Another workstation holds the row a little longer than one lock wait.
    {
        test::BackgroundSql holder(hcDb, "BEGIN; UPDATE dt_list SET vn = 'locked-row' WHERE vn = 'locked-row' LIMIT 1; "
                                         "DO SLEEP(1.6); COMMIT;");
        // Without this wait the transaction below could reach the row before the holder does and
        // finish in one run.
        ASSERT_TRUE(test::waitForRowLocks()) << holder.wait().toStdString();
        int runs = 0;
        runInTransaction(conn::healthCentre, [&] {
            ++runs;
            sql::exec(conn::healthCentre, QStringLiteral("UPDATE dt_list SET vn = 'moved-row' WHERE vn = 'locked-row'"));
        });
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(holder.wait(), "");
    }
    EXPECT_EQ(count("dt_list", "vn = 'moved-row'"), 1);

    // Held for longer than two waits: the conflict reaches the user, nothing is written.
    {
        // 3.5 s outlasts both waits of 1 s, so the second run fails like the first and there must
        // be no third.
        test::BackgroundSql holder(hcDb, "BEGIN; UPDATE dt_list SET vn = 'moved-row' WHERE vn = 'moved-row' LIMIT 1; "
                                         "DO SLEEP(3.5); COMMIT;");
        ASSERT_TRUE(test::waitForRowLocks()) << holder.wait().toStdString();
        int runs = 0;
        try {
            runInTransaction(conn::healthCentre, [&] {
                ++runs;
                // After a lock wait timeout InnoDB by default undoes the failed statement alone,
                // not the transaction. This insert therefore disappears only if runInTransaction
                // rolls back after each run, which the last count checks.
                sql::exec(conn::healthCentre, QStringLiteral("INSERT INTO dt_list (vn) VALUES ('first-write')"));
                sql::exec(conn::healthCentre, QStringLiteral("UPDATE dt_list SET vn = 'gone' WHERE vn = 'moved-row'"));
            });
            ADD_FAILURE() << "the conflict was not reported";
        } catch (const DbError& e) {
            EXPECT_TRUE(isLockConflict(e)) << e.nativeCode().toStdString();
        }
        EXPECT_EQ(runs, 2);
    }
    EXPECT_EQ(count("dt_list", "vn = 'first-write'"), 0);
}

namespace {
// The health-centre connection runs through a relay that can cut the line at a COMMIT.
class VisitCreationLostLine : public test::RelayedLine<VisitCreation> {};
} // namespace

TEST_F(VisitCreationLostLine, AVisitWhoseCommitWasCutIsStoredOnceAndToldAsStored) {
    using Cut = test::TcpProxy::Cut;
    // AfterServer loses the answer to a COMMIT the server carried out; BeforeServer loses the
    // COMMIT itself, so the server drops the visit. The client sees a lost line both times and has
    // to find out which it was. Different minutes keep the rows of the two cases apart.
    const struct {
        Cut cut;
        int minute;
        const char* what;
    } cases[] = {{Cut::AfterServer, 31, "committed, answer lost"}, {Cut::BeforeServer, 32, "never committed"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QDateTime moment(QDate(2024, 3, 14), QTime(15, c.minute, 45));
        VisitParams p = params(QString());
        proxy->cutAtNextQuery("COMMIT", c.cut);
        VisitNumber made;
        try {
            made = writeWithVisitNumber(moment, [&](const VisitNumber& n) {
                p.vn = n.vn_thai_;
                createVisit(p, VisitOptions::addVisit());
            });
        } catch (const std::exception& e) {
            ADD_FAILURE() << "reported as failed: " << e.what();
        }
        // A blind repeat after a stored commit would find its own VN in use, take second 46 and
        // create the visit twice. So the VN must still be that of moment, and the count covers the
        // whole minute, e.g. 6703141531%, to catch a second visit under another second.
        EXPECT_EQ(made.vn_thai_.toStdString(), makeVisitNumber(moment).vn_thai_.toStdString());
        const QString thisMinute = QStringLiteral("vn LIKE '67031415%1%'").arg(c.minute);
        for (const QString& t : visitTables)
            EXPECT_EQ(count(t, thisMinute), 1) << t.toStdString();
    }
}

TEST_F(VisitCreationLostLine, ALineLostAsTheTransactionBeginsNeverLeavesTheVnUnlocked) {
    // The line drops after the VN lock was taken, as the transaction begins: the lock went with that
    // session, so the write on the reopened connection must take it again.
    QSqlDatabase other = QSqlDatabase::cloneDatabase(conn::healthCentre, QStringLiteral("workstation2"));
    // The clone has copied the relay's port. Going straight to the server keeps this observer
    // connected when the relay cuts the line.
    other.setPort(server.port);
    ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
    proxy->cutAtNextQuery("BEGIN", test::TcpProxy::Cut::BeforeServer);
    // Set anew on each run of the writer. IS_USED_LOCK returns the connection id of the holder,
    // which must be that of the reopened connection; asking only whether the lock is taken would
    // not tell whose it is.
    bool heldByWriter = false;
    const QDateTime moment(QDate(2024, 3, 14), QTime(15, 33, 45));
    const VisitNumber n = writeWithVisitNumber(moment, [&](const VisitNumber& n) {
        sql::exec(conn::healthCentre, QStringLiteral("INSERT INTO dt_list (vn) VALUES (?)"), {n.vn_thai_});
        heldByWriter = sql::scalar(QStringLiteral("workstation2"),
                                   QStringLiteral("SELECT IS_USED_LOCK(left(concat('pexa_dt_list.', database()), 64))"))
                           .toULongLong() == sql::connectionId(conn::healthCentre);
    });
    other.close();
    QSqlDatabase::removeDatabase(QStringLiteral("workstation2"));
    EXPECT_TRUE(heldByWriter) << "the VN was written without the lock";
    // Nothing was stored before the cut, so the repeat keeps the VN of the same second instead of
    // moving on to 46.
    EXPECT_EQ(n.vn_thai_.toStdString(), makeVisitNumber(moment).vn_thai_.toStdString());
    EXPECT_EQ(count("dt_list", QStringLiteral("vn = '%1'").arg(n.vn_thai_)), 1);
}
