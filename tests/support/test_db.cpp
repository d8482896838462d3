#include "support/test_db.h"

#include "data/settings.h"
#include "data/sql.h"
#include "kit/ini_file.h"
#include "kit/secret_store.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QStandardPaths>

namespace pexa::test {

Server Server::fromEnvironment() {
    Server s;
    s.host = qEnvironmentVariable("PEXA_DB_HOST", QStringLiteral("127.0.0.1"));
    s.port = qEnvironmentVariableIntValue("PEXA_DB_PORT");
    s.socket = qEnvironmentVariable("PEXA_DB_SOCKET");
    s.user = qEnvironmentVariable("PEXA_DB_USER", QStringLiteral("root"));
    s.password = qEnvironmentVariable("PEXA_DB_PASSWORD");
    return s;
}

QString sourcePath(const QString& relative) { return QStringLiteral(PEXA_SOURCE_DIR "/") + relative; }

namespace {
QString clientBinary() {
    for (const char* name : {"mariadb", "mysql"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty()) return p;
    }
    return QStringLiteral("mariadb");
}

void runClient(const QString& database, const QByteArray& input) {
    const Server s = Server::fromEnvironment();
    QStringList args = {QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=utf8mb4"),
                        QStringLiteral("-u") + s.user};
    if (!s.socket.isEmpty())
        args << QStringLiteral("--socket=") + s.socket;
    else
        args << QStringLiteral("-h") + s.host << QStringLiteral("-P") + QString::number(s.port);
    if (!database.isEmpty()) args << database;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), s.password);
    p.setProcessEnvironment(env);
    p.start(clientBinary(), args);
    if (!p.waitForStarted()) throw std::runtime_error("cannot start the mariadb client");
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("mariadb client failed: " + p.readAllStandardError()).toStdString());
}
} // namespace

void runSqlText(const QString& database, const QString& sqlText) { runClient(database, sqlText.toUtf8()); }

QString createDatabase(const QString& prefix, const QStringList& sqlFiles) {
    static QAtomicInt counter;
    const QString name = QStringLiteral("t%1_%2_%3").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddRelaxed(1)).arg(prefix);
    // Health-centre and hospital databases are TIS-620 like the real ones; the central one is utf8mb4.
    const QByteArray charset = prefix == QLatin1String("central") ? "utf8mb4" : "tis620 COLLATE tis620_thai_ci";
    QByteArray script = "CREATE DATABASE `" + name.toUtf8() + "` CHARACTER SET " + charset + ";\nUSE `" + name.toUtf8() + "`;\n";
    for (const QString& f : sqlFiles) {
        QFile file(sourcePath(f));
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + f).toStdString());
        script += file.readAll() + "\n";
    }
    runClient(QString(), script);
    return name;
}

void dropDatabase(const QString& name) {
    if (!name.isEmpty()) runClient(QString(), "DROP DATABASE IF EXISTS `" + name.toUtf8() + "`;");
}

namespace {
void openConnection(const QString& connection, const Server& s, const QString& database) {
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

void DbTest::SetUp() {
    server = Server::fromEnvironment();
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
    for (const QString& c : {conn::healthCentre, conn::central, conn::hospital})
        if (QSqlDatabase::contains(c)) QSqlDatabase::database(c, false).close();
    try {
        dropDatabase(hcDb);
        dropDatabase(centralDb);
        dropDatabase(hospitalDb);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    setProgramDir(QString());
    programDir.reset();
}

int DbTest::count(const QString& table, const QString& where) {
    return sql::scalar(conn::healthCentre, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(sql::quoteIdentifier(table), where))
        .toInt();
}

} // namespace pexa::test
