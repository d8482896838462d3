/*
 * Tests the patient search dialog against a real database server: what it finds, how a newer text
 * replaces a running search, and how it closes while something blocks it. The search runs beside
 * the event loop, so the tests type, then spin the loop with waitUntil until isSearching() is
 * false, and only then read the list model. The slow and blocked cases also look at the server's
 * process list, to see whether a statement or connection outlives the dialog. Chosen patients come
 * back through HN_ or through the HN box the search is attached to.
 */
#include "data/sql.h"
#include "search/search_pt.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "support/virtual_card.h"
#include "ui/rows_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {
// Each test starts with four persons: 1 and 2 are alive, 3 is dead but shares the surname of 1 and
// the first letters of both, and 4 has NULL for death, house and village. A change to these names
// can alter what several tests expect.
class PatientSearch : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        seed("INSERT INTO village (village_id, village_moo, village_name) VALUES (2, '2', 'บ้านหนองบัว');"
             "INSERT INTO house (house_id, address, village_id) VALUES (10, '12/3', 2);"
             "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, death, house_id, village_id) VALUES "
             "(1, '000000101', '3100000000101', 'นาง', 'สมศรี', 'ใจดี', 'n', 10, 2),"
             "(2, '000000102', '3100000000102', 'นาย', 'สมชาย', 'ใจงาม', 'n', 10, 2),"
             "(3, '000000103', '3100000000103', 'นาย', 'สมปอง', 'ใจดี', 'y', 10, 2),"
             "(4, '000000104', '3100000000104', 'นาง', 'มาลี', 'ศรีสุข', NULL, NULL, NULL);");
    }

    // Sorting frees the expectations from the order of the list; HNs are padded with zeros to nine
    // digits, so text order is number order. Only rows the model has loaded so far are included.
    QStringList listedHns(TSearchPtFrm& f) {
        QStringList hns;
        for (int r = 0; r < f.QrSePt()->rowCount(); ++r)
            hns << f.QrSePt()->row(r).text("patient_hn");
        hns.sort();
        return hns;
    }

    // Types into the two boxes as a user would and lets the pending search run.
    QStringList find(const QString& first, const QString& surname = {}) {
        // A new dialog for each call keeps one search's text and rows out of the next. The wait
        // uses EXPECT because ASSERT cannot be used in a function that returns a value.
        TSearchPtFrm f;
        f.show();
        typeText(f.findChild<QLineEdit*>("cxTextEdit1"), first);
        typeText(f.findChild<QLineEdit*>("cxTextEdit2"), surname);
        EXPECT_TRUE(waitUntil([&] { return !f.isSearching(); }));
        return listedHns(f);
    }

    // Makes every search that lists a person of village 9 slow (minutes for each such row), so only
    // a cancel can end it within the test; สมศรี (HN 000000101) lives there.
    void slowVillageNine() {
        // The view takes the table's name, so the search's own SQL runs unchanged. SLEEP returns 0
        // when it runs its full time, so the WHERE keeps the row, after 200 seconds for village 9
        // and at once for others. MERGE folds the view into the search's query instead of filling
        // a temporary table first, which would make other searches sleep as well.
        seed("INSERT INTO village (village_id, village_moo, village_name) VALUES (9, '9', 'บ้านช้า');"
             "UPDATE person SET village_id = 9 WHERE person_id = 1;"
             "RENAME TABLE village TO village_rows;"
             "CREATE ALGORITHM=MERGE VIEW village AS SELECT village_id, village_moo, village_name FROM village_rows "
             "WHERE SLEEP(IF(village_id = 9, 200, 0)) = 0;");
    }

    // The query ids of the patient searches the server runs (or prepares) now for this test's database.
    static QList<qlonglong> runningSearches() {
        QList<qlonglong> ids;
        // This query's text contains the very words it looks for, so without the CONNECTION_ID()
        // condition it would count itself. The DATABASE() condition leaves out searches in other
        // databases on the same server.
        for (const Row& r : sql::select(conn::healthCentre,
                                        "SELECT query_id FROM information_schema.processlist WHERE db = DATABASE() "
                                        "AND id <> CONNECTION_ID() AND command IN ('Query', 'Execute', 'Prepare') "
                                        "AND info LIKE '%FROM person LEFT JOIN house%'"))
            ids << r.value("query_id").toLongLong();
        return ids;
    }

    // Connections to this test's database other than the test's own.
    static int otherConnections() {
        // Idle connections count too, so this reaches 0 only once the search has closed its own,
        // not merely finished its statement.
        return sql::scalar(conn::healthCentre, "SELECT COUNT(*) FROM information_schema.processlist "
                                               "WHERE db = DATABASE() AND id <> CONNECTION_ID()")
            .toInt();
    }
};
} // namespace

TEST_F(PatientSearch, FindsLivingPersonsByNameCidHnOrSurname) {
    // Three first names begin with this text, but person 3 is dead, so two are listed.
    EXPECT_EQ(find("สม"), QStringList({"000000101", "000000102"})) << "a dead person never appears";
    EXPECT_EQ(find("3100000000102"), QStringList({"000000102"}));
    EXPECT_EQ(find("000000101"), QStringList({"000000101"}));
    // Persons 1 and 3 have this surname; only 1 is alive.
    EXPECT_EQ(find("", "ใจดี"), QStringList({"000000101"}));
    // Unknown death flag, house and village: still a living person who can be found.
    EXPECT_EQ(find("มาลี"), QStringList({"000000104"}));
    EXPECT_TRUE(find("ไม่มีใคร").isEmpty());
}

TEST_F(PatientSearch, TypingFastEndsWithTheListOfTheLatestText) {
    TSearchPtFrm f;
    f.show();
    auto* box = f.findChild<QLineEdit*>("cxTextEdit1");
    // Keystrokes arrive before the event loop runs: the list must end up matching the whole text.
    typeText(box, "สมช");
    EXPECT_EQ(box->text(), "สมช") << "the letters show while the search runs";
    EXPECT_EQ(f.QrSePt()->rowCount(), 0) << "no rows have arrived yet";
    ASSERT_TRUE(waitUntil([&] { return !f.isSearching(); }));
    EXPECT_EQ(listedHns(f), QStringList({"000000102"}));
    // Each letter let through on its own starts a search that supersedes the one before.
    for (const char* text : {"ส", "สม", "สมศ"}) {
        box->setText(QString::fromUtf8(text));
        // The condition is never true, so this simply runs the event loop for 5 ms, enough to let
        // the change be handled before the next one.
        waitUntil([&] { return false; }, 5);
    }
    ASSERT_TRUE(waitUntil([&] { return !f.isSearching(); }));
    EXPECT_EQ(listedHns(f), QStringList({"000000101"}));
}

TEST_F(PatientSearch, ANewTextCancelsTheRunningSearchAndItsRowsNeverShow) {
    slowVillageNine();
    TSearchPtFrm f;
    f.show();
    QStringList everShown;
    auto noteShown = [&] { everShown << listedHns(f); };
    // Listening to both signals records rows that show only for a moment, which a look at the
    // final list would miss.
    QObject::connect(f.QrSePt(), &QAbstractItemModel::modelReset, noteShown);
    QObject::connect(f.QrSePt(), &QAbstractItemModel::rowsInserted, noteShown);
    auto* box = f.findChild<QLineEdit*>("cxTextEdit1");
    auto* busy = f.findChild<QWidget*>("searchBusy");

    // This matches only the person in village 9, so the statement sleeps; the text set later
    // matches only person 2 in village 2, whose search is quick.
    typeText(box, "สมศ");
    ASSERT_TRUE(waitUntil([&] { return runningSearches().size() == 1; }));
    // The id belongs to one statement, so the later check can tell the old search from the new
    // one.
    const qlonglong slow = runningSearches().first();
    EXPECT_TRUE(f.isSearching());
    EXPECT_TRUE(busy->isVisible()) << "the busy sign shows while the search runs";

    box->setText("สมช");
    // The slow statement would run for minutes: the new search ends only if it was cancelled.
    ASSERT_TRUE(waitUntil([&] { return !f.isSearching(); }, 15000));
    EXPECT_EQ(listedHns(f), QStringList({"000000102"}));
    EXPECT_FALSE(runningSearches().contains(slow)) << "the cancelled statement is gone from the server";
    EXPECT_FALSE(everShown.contains("000000101")) << "rows of the superseded search were shown";
    EXPECT_FALSE(busy->isVisible());
}

TEST_F(PatientSearch, ClosingWhileASearchRunsLeavesNothingRunning) {
    slowVillageNine();
    {
        // The block destroys the dialog before the server is checked, so its destructor is part of
        // what is tested.
        TSearchPtFrm f;
        bool wasRunning = false;
        onNextModal([&](QWidget* w) {
            typeText(w->findChild<QLineEdit*>("cxTextEdit1"), "สมศ");
            // The result is kept and asserted after exec(), so the close image is clicked even
            // when the search never started and the dialog does not stay open.
            wasRunning = waitUntil([&] { return runningSearches().size() == 1; });
            clickNamed(w, "Image1");
        });
        f.exec();
        ASSERT_TRUE(wasRunning);
        EXPECT_EQ(f.HN_, "");
    }
    EXPECT_TRUE(runningSearches().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return otherConnections() == 0; })) << "the search's connection is closed";
}

TEST_F(PatientSearch, ClosingReturnsWithinASecondWhateverHoldsTheSearchUp) {
    // Made before the first dialog, so it is in place before any dialog's card reader makes its
    // first call.
    VirtualCardRig cardService;
    enum class HoldUp { TableLock, SilentServer, SilentCardService };
    const struct {
        const char* name;
        HoldUp holdUp;
    } cases[] = {
        {"the search waits for a table another connection has locked", HoldUp::TableLock},
        {"the server takes the search's connection and never answers", HoldUp::SilentServer},
        {"the smart-card service takes the reader's call and never answers", HoldUp::SilentCardService},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString holderName = QStringLiteral("lock_holder");
        QSqlDatabase holder;
        QTcpServer silentServer;
        QTcpSocket* silentLine = nullptr;
        // False returns the connection without opening it. The handle shares the named connection,
        // so the settings changed below are the ones the search picks up.
        QSqlDatabase hc = QSqlDatabase::database(conn::healthCentre, false);
        const QString host = hc.hostName(), options = hc.connectOptions();
        const int port = hc.port();
        if (c.holdUp == HoldUp::TableLock) {
            // A table lock belongs to its session, so a second connection holds it and the
            // search's has to wait.
            holder = QSqlDatabase::cloneDatabase(conn::healthCentre, holderName);
            ASSERT_TRUE(holder.open());
            ASSERT_TRUE(QSqlQuery(holder).exec("LOCK TABLES person WRITE"));
        } else if (c.holdUp == HoldUp::SilentServer) {
            // The system completes the TCP connection, but no greeting is ever sent, so the client
            // is left waiting for one.
            ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
            // Host, port and options take effect when a connection opens, so it is closed before
            // they change.
            hc.close();
            hc.setHostName("127.0.0.1");
            hc.setPort(silentServer.serverPort());
            // As the program's connections do, it gives up in the end.
            hc.setConnectOptions("MYSQL_OPT_CONNECT_TIMEOUT=3;MYSQL_OPT_READ_TIMEOUT=3;MYSQL_OPT_WRITE_TIMEOUT=3");
        } else {
#ifdef _WIN32
            continue; // the unanswering service plays pcsc-lite's
#endif
            ASSERT_TRUE(cardService.startUnansweringService());
        }

        auto f = std::make_unique<TSearchPtFrm>();
        f->show();
        if (c.holdUp == HoldUp::SilentServer) {
            // The search took the connection's settings when it opened.
            hc.setHostName(host);
            hc.setPort(port);
            hc.setConnectOptions(options);
        }
        if (c.holdUp == HoldUp::SilentCardService) {
            ASSERT_TRUE(cardService.serviceCalled(5000));
        } else {
            typeText(f->findChild<QLineEdit*>("cxTextEdit1"), "สม");
            if (c.holdUp == HoldUp::TableLock) {
                ASSERT_TRUE(waitUntil([&] { return runningSearches().size() == 1; }));
            } else {
                ASSERT_TRUE(waitUntil([&] { return silentServer.hasPendingConnections(); }));
                // The socket belongs to silentServer and is deleted with it at the end of this
                // round.
                silentLine = silentServer.nextPendingConnection();
            }
            ASSERT_TRUE(f->isSearching());
        }

        // The clock covers both the click and the destructor. The limit is below the 3-second
        // time-outs set above, so a close that waits for them fails.
        QElapsedTimer closing;
        closing.start();
        clickNamed(f.get(), "Image1");
        f.reset();
        EXPECT_LT(closing.elapsed(), 1000);

        if (c.holdUp == HoldUp::TableLock) {
            // The lock is still held here, so the statement can only disappear by being cancelled,
            // not by finishing.
            EXPECT_TRUE(waitUntil([&] { return runningSearches().isEmpty(); }))
                << "the statement is cancelled on the server";
            QSqlQuery(holder).exec("UNLOCK TABLES");
            holder.close();
            // Qt wants no handle left on a connection when it is removed, so this one is emptied
            // first.
            holder = QSqlDatabase();
            QSqlDatabase::removeDatabase(holderName);
        } else if (c.holdUp == HoldUp::SilentServer) {
            // Left to itself, the search's thread gives up at its time-out and hangs up.
            EXPECT_TRUE(waitUntil([&] { return silentLine->state() == QAbstractSocket::UnconnectedState; }, 15000));
        }
    }
    // The list still works once nothing holds it up.
    EXPECT_EQ(find("3100000000102"), QStringList({"000000102"}));
}

TEST_F(PatientSearch, ScrollingALongListReachesItsLastRow) {
    // MariaDB's sequence table yields 1 to 3000, giving ids 1001 to 4000 and HNs from 000001001 to
    // 000004000.
    seed("INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, death) "
         "SELECT 1000 + seq, lpad(1000 + seq, 9, '0'), concat('5', lpad(seq, 12, '0')), 'นาย', concat('ทดสอบ', seq), "
         "'ยาวมาก', 'n' FROM seq_1_to_3000;");
    TSearchPtFrm f;
    f.resize(1366, 768);
    f.show();
    typeText(f.findChild<QLineEdit*>("cxTextEdit1"), "ทดสอบ");
    ASSERT_TRUE(waitUntil([&] { return !f.isSearching(); }));
    auto* grid = f.findChild<QTableView*>("cxGrid1");
    EXPECT_LT(grid->model()->rowCount(), 3000) << "the first rows show first";
    // Ctrl+End as the user presses it, until the grid has nothing more to show.
    auto atEnd = [&] {
        // Both parts are needed: the current row can be the last one loaded while the model still
        // has more to fetch.
        return !grid->model()->canFetchMore({}) && grid->currentIndex().row() == grid->model()->rowCount() - 1;
    };
    // Each key press reaches only the rows loaded so far. The limit of 50 turns a grid that never
    // gets to its end into a failed check instead of an endless loop.
    for (int i = 0; i < 50 && !atEnd(); ++i) {
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        waitUntil([&] { return false; }, 5);
    }
    ASSERT_EQ(grid->model()->rowCount(), 3000);
    const QModelIndex last = grid->currentIndex();
    EXPECT_EQ(last.row(), 2999);
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(last))) << "the last row is on screen";
    QStringList hns = listedHns(f);
    EXPECT_EQ(hns.size(), 3000);
    EXPECT_EQ(hns.last(), "000004000");
    // The chosen row is the one the user reached.
    clickNamed(&f, "cxButton2");
    EXPECT_EQ(f.HN_, "000004000");
}

TEST_F(PatientSearch, SpaceInAnHnBoxPutsTheChosenHnOrNothing) {
    QDialog owner;
    QLineEdit hn(&owner);
    attachPatientSearch(&hn);
    owner.show();
    hn.setText("old");

    onNextModal([](QWidget* w) {
        typeText(w->findChild<QLineEdit*>("cxTextEdit1"), "3100000000102");
        // The button must not be clicked before the one matching row is there, and the grid may
        // not have a model yet.
        waitUntil([&] {
            return w->findChild<QTableView*>("cxGrid1")->model() &&
                   w->findChild<QTableView*>("cxGrid1")->model()->rowCount() == 1;
        });
        clickNamed(w, "cxButton2");
    });
    pressKey(&hn, Qt::Key_Space);
    EXPECT_EQ(hn.text(), "000000102");

    // The box still holds the HN chosen before, so an empty text afterwards shows that it was
    // cleared.
    onNextModal([](QWidget* w) { clickNamed(w, "Image1"); });
    pressKey(&hn, Qt::Key_Space);
    EXPECT_EQ(hn.text(), "") << "closing the search empties the box";
}

TEST_F(PatientSearch, ACharacterTheDatabaseCannotHoldFindsNobodyWithoutAnErrorBox) {
    QStringList modals;
    TSearchPtFrm f;
    f.show();
    // Anything modal that opens meanwhile is noted and closed, so the test cannot hang on it.
    QTimer watcher;
    // A timer also fires inside the event loop of a message box, so it can close one that is
    // holding up the test.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget(); w && w != &f) {
            modals << w->objectName();
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }
    });
    watcher.start(50);
    auto* box = f.findChild<QLineEdit*>("cxTextEdit1");
    typeText(box, QStringLiteral("สม"));
    box->insert(QStringLiteral("😀")); // as an input method commits it
    // A fixed pause, as there is no event to wait for when nothing should happen; it leaves the
    // watcher time for several rounds.
    waitUntil([&] { return false; }, 400);
    EXPECT_EQ(box->text(), QStringLiteral("สม😀"));
    EXPECT_EQ(f.QrSePt()->rowCount(), 0);
    EXPECT_TRUE(modals.isEmpty()) << modals.join(' ').toStdString();
}
