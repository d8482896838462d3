/*
 * Creates throwaway MariaDB databases for tests, gives them the program's named connections, and
 * stages lock contention between sessions. Creating, seeding and dropping go through runScript,
 * which opens a client-library connection of its own per script and so leaves the named Qt
 * connections alone. SetUp depends on its order: server settings and program folder first, then
 * the databases, then the settings file and the connections that name them. TearDown closes the
 * connections before it drops the databases. The lock helpers ask through the health-centre
 * connection, so they work only after SetUp.
 */
#include "support/test_db.h"

#include "data/helper_tables.h"
#include "data/settings.h"
#include "data/sql.h"
#include "kit/ini_file.h"
#include "kit/secret_store.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <memory>
#include <mysql.h>

// The server's code for a query with no statement in it.
constexpr unsigned ER_EMPTY_QUERY_CODE = 1065;

namespace pexa::test {

Server Server::fromEnvironment() {
    Server s;
    s.host = qEnvironmentVariable("PEXA_DB_HOST", QStringLiteral("127.0.0.1"));
    // An unset or non-numeric port reads as 0, which is what makes available() false and stops
    // SetUp early.
    s.port = qEnvironmentVariableIntValue("PEXA_DB_PORT");
    s.socket = qEnvironmentVariable("PEXA_DB_SOCKET");
    s.user = qEnvironmentVariable("PEXA_DB_USER", QStringLiteral("root"));
    s.password = qEnvironmentVariable("PEXA_DB_PASSWORD");
    return s;
}

QString sourcePath(const QString& relative) { return QStringLiteral(PEXA_SOURCE_DIR "/") + relative; }

namespace {
// A script in the command-line client's dialect (DELIMITER lines included) as the batches to send:
// the statements between delimiter changes go as one multi-statement batch where the delimiter is
// ";", and one by one where a routine body needs another delimiter.
QList<QByteArray> splitScript(const QByteArray& script) {
    QList<QByteArray> batches;
    QByteArray delimiter = ";";
    QByteArray current;
    const auto flush = [&] {
        // Pieces of white space alone are dropped, such as the blank lines between two DELIMITER
        // lines.
        if (!current.trimmed().isEmpty()) batches << current;
        current.clear();
    };
    for (const QByteArray& line : script.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.toUpper().startsWith("DELIMITER ")) {
            flush();
            // The keyword and its space take ten characters, so "DELIMITER $$" gives "$$".
            delimiter = t.mid(10).trimmed();
            continue;
        }
        // Another delimiter counts only at the end of a line: with "$$", the line "END$$" adds
        // "END" to the batch and sends it. With ";" nothing is cut here, because the server splits
        // the batch itself.
        if (delimiter != ";" && t.endsWith(delimiter)) {
            current += line.left(line.lastIndexOf(delimiter)) + '\n';
            flush();
        } else {
            current += line + '\n';
        }
    }
    // Text after the last delimiter, or a whole script that uses only ";", is still pending here.
    flush();
    return batches;
}

// Runs a script on a connection of its own through the client library, so no client program is
// needed (the Windows build of the tests runs where there is none).
void runScript(const QString& database, const QByteArray& script) {
    const Server s = Server::fromEnvironment();
    // The deleter closes the handle on each throw below as well as on the normal way out.
    std::unique_ptr<MYSQL, decltype(&mysql_close)> m(mysql_init(nullptr), &mysql_close);
    if (!m) throw std::runtime_error("the MariaDB client library could not start");
    mysql_options(m.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray host = s.socket.isEmpty() ? s.host.toUtf8() : QByteArray("localhost");
    const QByteArray user = s.user.toUtf8(), password = s.password.toUtf8(), db = database.toUtf8(),
                     socket = s.socket.toUtf8();
    // An empty database name connects without a default one, which createDatabase needs because
    // its script creates the database first. CLIENT_MULTI_STATEMENTS lets the server take a batch
    // holding several statements.
    if (!mysql_real_connect(m.get(), host.constData(), user.constData(), password.constData(),
                            db.isEmpty() ? nullptr : db.constData(), unsigned(s.port),
                            socket.isEmpty() ? nullptr : socket.constData(), CLIENT_MULTI_STATEMENTS))
        throw std::runtime_error(std::string("cannot connect to the test server: ") + mysql_error(m.get()));
    for (const QByteArray& batch : splitScript(script)) {
        int status = mysql_real_query(m.get(), batch.constData(), static_cast<unsigned long>(batch.size()));
        // Each statement of a batch has its own result, and all must be fetched before the next
        // batch is sent, or the client library refuses it as out of sync.
        while (status == 0) {
            // No result set is normal for an INSERT, where the field count is 0; with a field
            // count above 0 it means that fetching the rows failed.
            if (MYSQL_RES* r = mysql_store_result(m.get()))
                mysql_free_result(r);
            else if (mysql_field_count(m.get()) != 0)
                throw std::runtime_error(std::string("the script failed: ") + mysql_error(m.get()));
            // Gives 0 when another result follows, -1 when there is none, and a positive value
            // when a later statement failed. So -1 ends the loop without an error, and the check
            // below sees only real failures.
            status = mysql_next_result(m.get());
        }
        // A batch of comments alone is an "empty query" to the server, and nothing to the client.
        if (status > 0 && mysql_errno(m.get()) != ER_EMPTY_QUERY_CODE)
            throw std::runtime_error(std::string("the script failed: ") + mysql_error(m.get()));
    }
}
} // namespace

void runSqlText(const QString& database, const QString& sqlText) { runScript(database, sqlText.toUtf8()); }

BackgroundSql::BackgroundSql(const QString& database, const QString& sqlText)
    : thread_([this, database, script = sqlText.toUtf8()] {
          // An exception that leaves a std::thread's function ends the whole program, so the error
          // is kept as text for wait() to hand over.
          try {
              runScript(database, script);
          } catch (const std::exception& e) {
              error_ = QString::fromUtf8(e.what());
          }
      }) {}

BackgroundSql::~BackgroundSql() { wait(); }

QString BackgroundSql::wait() {
    // The join makes the thread's write to error_ visible here, so no lock is needed. The
    // joinable() test lets the destructor call this again after a test has already waited.
    if (thread_.joinable()) thread_.join();
    return error_;
}

bool waitForRowLocks() {
    // The server refreshes this view only when it was not read for 0.1 s: asked more often, it keeps
    // its first answer.
    for (int i = 0; i < 40; ++i) {
        // Only a session of this test's database: tests run side by side on one server.
        QSqlQuery q = sql::run(conn::healthCentre,
                               QStringLiteral("SELECT COUNT(*) FROM information_schema.innodb_trx t "
                                              "INNER JOIN information_schema.processlist p ON p.id = t.trx_mysql_thread_id "
                                              "WHERE t.trx_rows_locked > 0 AND p.db = DATABASE()"));
        // A miss sleeps 250 ms, longer than the view's 0.1 s refresh limit, so the next round sees
        // fresh data; 40 rounds make about 10 s.
        if (q.next() && q.value(0).toInt() > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
}

namespace {
// Only sets the parameters: the connection is left closed and opens when it is first asked for by
// name.
void openConnection(const QString& connection, const Server& s, const QString& database) {
    // An existing connection is reused, since adding the same name again would replace it under
    // any handle still held. The false keeps the lookup from opening it with its old settings.
    QSqlDatabase db = QSqlDatabase::contains(connection) ? QSqlDatabase::database(connection, false)
                                                         : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
    db.close();
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setDatabaseName(database);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setConnectOptions(QString());
}
} // namespace

QString runHeldAtCommitCheck(const Server& server, const QString& database,
                             const std::function<void(const QString& connection)>& work,
                             const std::function<void()>& meanwhile) {
    const QString name = QStringLiteral("heldAtCommitCheck");
    // The table has to exist before the locking read below can hold it.
    ensureHelperTable(helper_table::commitCheck);
    std::string error;
    // Atomic because this thread polls it while the worker runs; `error` needs no such care, as it
    // is read only after the join.
    std::atomic<bool> finished = false;
    std::thread worker;
    {
        Transaction hold(conn::healthCentre);
        // A locking read of the whole table holds its gaps too: any row added waits for this transaction.
        sql::select(conn::healthCentre,
                    QStringLiteral("SELECT token FROM %1 FOR UPDATE").arg(helper_table::commitCheck));
        worker = std::thread([&] {
            {
                // A Qt SQL connection may be used only in the thread that created it, so the
                // worker makes its own instead of receiving one.
                openConnection(name, server, database);
                QSqlDatabase db = QSqlDatabase::database(name, false);
                try {
                    work(name);
                } catch (const std::exception& e) {
                    error = e.what();
                }
                db.close();
            }
            // The inner block has ended, so the `db` handle is gone; removing a connection while a
            // handle to it lives makes Qt warn and leaves that handle unusable.
            QSqlDatabase::removeDatabase(name);
            finished = true;
        });
        // A session blocked on the held gaps shows its INSERT as the running statement in the
        // process list, so finding that text means the work has reached the commit check.
        const auto waiting = [&] {
            return sql::scalar(
                       conn::healthCentre,
                       QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist WHERE db = DATABASE() "
                                      "AND info LIKE ?"),
                       {QStringLiteral("INSERT INTO %1%").arg(helper_table::commitCheck)})
                       .toInt() > 0;
        };
        bool held = false;
        // Polls for up to 200 x 50 ms, about 10 s, and stops early when the work ends without ever
        // waiting. `held` is set inside the condition, so it keeps the last answer.
        for (int i = 0; i < 200 && !finished && !(held = waiting()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(held) << "the work never waited at the commit check";
        if (held) meanwhile();
        // Releases the locks even when the work was never seen waiting, so that the worker can
        // finish.
        hold.commit();
    }
    // Joined only after the commit: inside the block, this thread would wait for a worker that is
    // itself waiting for this thread's locks.
    worker.join();
    return QString::fromStdString(error);
}

QString createDatabase(const QString& prefix, const QStringList& sqlFiles) {
    static QAtomicInt counter;
    // The process id alone repeats (Wine gives small ones again and again), and a run that crashed
    // leaves its databases behind.
    static const quint32 run = QRandomGenerator::global()->bounded(1000000u);
    // For process 4711, run 52 and the first call with prefix "hc" this gives "t4711_52_0_hc"; the
    // counter keeps names apart within one process.
    const QString name = QStringLiteral("t%1_%2_%3_%4")
                             .arg(QCoreApplication::applicationPid())
                             .arg(run)
                             .arg(counter.fetchAndAddRelaxed(1))
                             .arg(prefix);
    // Health-centre and hospital databases are TIS-620 like the real ones; the central one is utf8mb4.
    const QByteArray charset = prefix == QLatin1String("central") ? "utf8mb4" : "tis620 COLLATE tis620_thai_ci";
    // The USE line matters because the script's connection starts with no database, and the files
    // that follow create their tables in the current one.
    QByteArray script = "CREATE DATABASE `" + name.toUtf8() + "` CHARACTER SET " + charset + ";\nUSE `" + name.toUtf8() + "`;\n";
    for (const QString& f : sqlFiles) {
        QFile file(sourcePath(f));
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + f).toStdString());
        // The added newline keeps a file's last line from joining the first line of the next file,
        // where a DELIMITER line would then be missed.
        script += file.readAll() + "\n";
    }
    runScript(QString(), script);
    return name;
}

void dropDatabase(const QString& name) {
    // The name is empty for a database the fixture did not ask for or did not get to create.
    if (!name.isEmpty()) runScript(QString(), "DROP DATABASE IF EXISTS `" + name.toUtf8() + "`;");
}


void DbTest::SetUp() {
    server = Server::fromEnvironment();
    // A fatal failure here skips the test body, but TearDown still runs, so it has to cope with
    // empty names and connections that were never added.
    if (!server.available()) GTEST_FAIL() << "No test database server: run the tests through scripts/test";
    programDir = std::make_unique<QTemporaryDir>();
    setProgramDir(programDir->path());
    secret::setKeyFilePath(programDir->path() + QStringLiteral("/secret.key"));
    hcDb = createDatabase(QStringLiteral("hc"), healthCentreFiles());
    if (wantsCentral()) centralDb = createDatabase(QStringLiteral("central"), {QStringLiteral("db/central.sql")});
    if (wantsHospital()) hospitalDb = createDatabase(QStringLiteral("hosp"), {QStringLiteral("db/hospital.sql")});

    IniFile ini(mySettingPath());
    ini.setValue(QStringLiteral("connect"), QStringLiteral("server"), server.host);
    ini.setValue(QStringLiteral("connect"), QStringLiteral("DB"), hcDb);
    ini.setValue(QStringLiteral("connect"), QStringLiteral("USER"), server.user);
    ini.setValue(QStringLiteral("connect"), QStringLiteral("PASS"), server.password);
    ini.setValue(QStringLiteral("connect"), QStringLiteral("PORT"), QString::number(server.port));
    ini.save();

    openConnection(conn::healthCentre, server, hcDb);
    if (wantsCentral()) openConnection(conn::central, server, centralDb);
    if (wantsHospital()) openConnection(conn::hospital, server, hospitalDb);
}

void DbTest::TearDown() {
    // Closed first because a session with an open transaction keeps metadata locks that would make
    // DROP DATABASE wait. The false avoids opening a connection just to close it.
    for (const QString& c : {conn::healthCentre, conn::central, conn::hospital})
        if (QSqlDatabase::contains(c)) QSqlDatabase::database(c, false).close();
    try {
        dropDatabase(hcDb);
        dropDatabase(centralDb);
        dropDatabase(hospitalDb);
    } catch (const std::exception& e) {
        // Reported as a failure instead of thrown, so the program folder is still reset and
        // deleted below.
        ADD_FAILURE() << e.what();
    }
    setProgramDir(QString());
    programDir.reset();
}

int DbTest::count(const QString& table, const QString& where) {
    // The table name is quoted, but `where` goes in as plain SQL, so it must be a complete
    // condition.
    return sql::scalar(conn::healthCentre, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(sql::quoteIdentifier(table), where))
        .toInt();
}

} // namespace pexa::test
