#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace pexa::test {

// The private test server that scripts/test started (PEXA_DB_* variables).
struct Server {
    QString host, socket, user, password;
    int port = 0;
    static Server fromEnvironment();
    bool available() const { return port > 0; }
};

// Creates a uniquely named database and loads SQL files into it with the mariadb client.
QString createDatabase(const QString& prefix, const QStringList& sqlFiles);
void dropDatabase(const QString& name);
// Runs SQL text (may hold several statements) with the mariadb client in the given database.
void runSqlText(const QString& database, const QString& sqlText);
QString sourcePath(const QString& relative);

// Runs SQL text on a connection of its own and on a thread of its own: another workstation holding
// locks meanwhile (for example "BEGIN; UPDATE ...; DO SLEEP(1); COMMIT;"). The destructor waits for it.
class BackgroundSql {
public:
    BackgroundSql(const QString& database, const QString& sqlText);
    ~BackgroundSql();
    BackgroundSql(const BackgroundSql&) = delete;
    BackgroundSql& operator=(const BackgroundSql&) = delete;
    // Waits until the text has run; gives its error, empty when none.
    QString wait();

private:
    QString error_; // before the thread, which may set it as soon as it starts
    std::thread thread_;
};

// Waits (up to 10 s) until some transaction of a session in the health-centre connection's database
// holds row locks; false when none did. Asks through the health-centre connection.
bool waitForRowLocks();

// Runs `work` on a thread of its own over a health-centre connection of its own (its name is given to
// `work`), while this thread holds back every row added to the commit-check table: once the work
// waits there, as its checked transaction begins, `meanwhile` runs here and then the work goes on.
// Gives what `work` threw, empty when nothing; a work that never waits there fails the test.
QString runHeldAtCommitCheck(const Server& server, const QString& database,
                             const std::function<void(const QString& connection)>& work,
                             const std::function<void()>& meanwhile);

// A test with fresh databases: a health-centre database from db/health_centre.sql (and, when asked,
// central and hospital ones), a temporary program folder holding Mysetting.ini pointing at the
// health-centre database, and the program's named connections opened on them.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Extra files to load after the schema (for example the demo data); override to change.
    virtual QStringList healthCentreFiles() const { return {QStringLiteral("db/health_centre.sql")}; }
    virtual bool wantsCentral() const { return false; }
    virtual bool wantsHospital() const { return false; }

    // Runs raw SQL text against the test's health-centre database (fixture rows).
    void seed(const QString& sqlText) { runSqlText(hcDb, sqlText); }
    // Number of rows matched by a query's WHERE in the health-centre database.
    int count(const QString& table, const QString& where = QStringLiteral("1=1"));

    Server server;
    QString hcDb, centralDb, hospitalDb;
    std::unique_ptr<QTemporaryDir> programDir;
};

} // namespace pexa::test
