/*
 * Runs a private MariaDB or MySQL server out of one folder and feeds it SQL through the
 * command-line client. The constructor fixes the folder and a port; start() fills the data folder
 * if it has no system tables, launches the server and polls it with a trivial query until it
 * answers. SQL goes over the socket in that folder, so it works only between a successful start()
 * and stop(). Each helper program runs to its end through one function, which turns a failure into
 * an error text.
 */
#include "soak.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace soak {

namespace {
// Names are tried in order of preference, so the MariaDB name wins over the MySQL one when both
// are installed. An empty result means none was found.
QString findProgram(const QStringList& names) {
    for (const QString& n : names) {
        QString p = QStandardPaths::findExecutable(n);
        // Server programs often live in /usr/sbin, which an ordinary user's PATH may leave out.
        if (p.isEmpty())
            p = QStandardPaths::findExecutable(n, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (!p.isEmpty()) return p;
    }
    return {};
}

int freePort() {
    QTcpServer s;
    // Port 0 lets the system pick an unused port; the listener closes on return, which frees the
    // port for the database server.
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Blocks until the program ends. `error` must point to a string and is written only on failure.
bool runTool(const QString& program, const QStringList& args, const QByteArray& input, QString* error) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The private server's root has no password and is reached by its socket: what the caller's
    // environment says of another server (a demo server's MYSQL_PWD) must not reach the client.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"MYSQL_PWD", "MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_UNIX_PORT"})
        env.remove(QString::fromLatin1(name));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        *error = program + QStringLiteral(": ") + p.errorString();
        return false;
    }
    if (!input.isEmpty()) p.write(input);
    // The client reads its statements from standard input and needs the end of input to finish.
    p.closeWriteChannel();
    p.waitForFinished(300000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAll());
        return false;
    }
    return true;
}
} // namespace

// The port is chosen once per object, so a stop() and start() come back on the same port and
// clients can reconnect with the settings they have.
Server::Server(const QString& folder) : folder_(folder), port_(freePort()) {}

Server::~Server() {
    stop();
}

QString Server::socket() const {
    return folder_ + QStringLiteral("/mysqld.sock");
}

bool Server::start(QString* error) {
    const QString data = folder_ + QStringLiteral("/data");
    // The `mysql` system schema marks an initialised data folder; a restart finds it and keeps the
    // stored data.
    if (!QFileInfo::exists(data + QStringLiteral("/mysql"))) {
        QDir().mkpath(data);
        const QString install = findProgram({QStringLiteral("mariadb-install-db"), QStringLiteral("mysql_install_db")});
        if (install.isEmpty()) {
            *error = QStringLiteral("mariadb-install-db not found");
            return false;
        }
        if (!runTool(install,
                     {QStringLiteral("--no-defaults"), QStringLiteral("--user=root"),
                      QStringLiteral("--datadir=") + data, QStringLiteral("--auth-root-authentication-method=normal"),
                      QStringLiteral("--skip-test-db")},
                     {}, error))
            return false;
    }
    const QString mysqld = findProgram({QStringLiteral("mariadbd"), QStringLiteral("mysqld")});
    if (mysqld.isEmpty()) {
        *error = QStringLiteral("mariadbd not found");
        return false;
    }
    // Replacing an earlier QProcess destroys it, which kills a server still running under it, so
    // call stop() before starting again.
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->setStandardOutputFile(QProcess::nullDevice());
    // Durable like a real server: every commit is on disk before it is answered, so a restart keeps
    // exactly what the workstations were told was stored.
    process_->start(mysqld,
                    {QStringLiteral("--no-defaults"), QStringLiteral("--user=root"),
                     QStringLiteral("--datadir=") + data, QStringLiteral("--socket=") + socket(),
                     QStringLiteral("--pid-file=") + folder_ + QStringLiteral("/mysqld.pid"),
                     QStringLiteral("--bind-address=127.0.0.1"), QStringLiteral("--port=%1").arg(port_),
                     QStringLiteral("--skip-name-resolve"),
                     QStringLiteral("--log-error=") + folder_ + QStringLiteral("/mysqld.log"),
                     QStringLiteral("--innodb-buffer-pool-size=64M"), QStringLiteral("--innodb-log-file-size=32M"),
                     QStringLiteral("--innodb-flush-log-at-trx-commit=1"), QStringLiteral("--skip-log-bin"),
                     QStringLiteral("--max-connections=500"), QStringLiteral("--character-set-server=utf8mb4"),
                     QStringLiteral("--collation-server=utf8mb4_general_ci")});
    // This shows only that the process was launched; the loop below finds out whether it takes
    // connections.
    if (!process_->waitForStarted(10000)) {
        *error = QStringLiteral("mariadbd did not start: ") + process_->errorString();
        return false;
    }
    const QString client = findProgram({QStringLiteral("mariadb"), QStringLiteral("mysql")});
    // Up to 300 tries with 100 ms between them: at least 30 seconds of waiting, plus the time the
    // client runs take.
    for (int i = 0; i < 300; ++i) {
        if (process_->state() != QProcess::Running) break;
        QString ignored;
        // Until the socket file exists there is nothing to connect to, so no client is launched. A
        // failed query is expected during startup and its text is dropped.
        if (QFileInfo::exists(socket()) &&
            runTool(client,
                    {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket(), QStringLiteral("-uroot"),
                     QStringLiteral("-e"), QStringLiteral("SELECT 1")},
                    {}, &ignored))
            return true;
        QThread::msleep(100);
    }
    *error = QStringLiteral("mariadbd did not take connections; see %1/mysqld.log").arg(folder_);
    // process_ stays set here, so stop() or the destructor still ends a server that was launched
    // but never answered.
    return false;
}

// Does nothing if no server was started or it was already stopped, so the destructor may follow an
// explicit call.
void Server::stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        // Shutdown gets two minutes to complete before the process is killed.
        if (!process_->waitForFinished(120000)) {
            process_->kill();
            process_->waitForFinished(10000);
        }
    }
    process_.reset();
}

bool Server::runSql(const QString& db, const QString& sqlText, QString* error) const {
    const QString client = findProgram({QStringLiteral("mariadb"), QStringLiteral("mysql")});
    QStringList args = {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket(),
                        QStringLiteral("-uroot"), QStringLiteral("--default-character-set=utf8mb4")};
    // With an empty `db` the client has no default database, which suits statements that create
    // one or name it themselves.
    if (!db.isEmpty()) args << db;
    // The text goes through standard input, so its size is not bound by the limit on command-line
    // arguments.
    return runTool(client, args, sqlText.toUtf8(), error);
}

// The whole file is held in memory and read as UTF-8, matching the character set the client is
// told to use.
bool Server::runSqlFile(const QString& db, const QString& file, QString* error) const {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + file;
        return false;
    }
    return runSql(db, QString::fromUtf8(f.readAll()), error);
}

} // namespace soak
