/*
 * Runs a tinyproxy process for tests that need an authenticating gateway. The port is picked at
 * construction and kept, so url() is usable before start() and stays the same across a stop and
 * restart. Each start() rewrites the configuration in the object's temporary folder, launches the
 * program and polls the port until it accepts a connection; the logs stay in that folder for log()
 * to read.
 */
#include "support/tinyproxy.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace pexa::test {

namespace {
QString binary() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
    if (!found.isEmpty()) return found;
    // The sbin folders are often not in an ordinary user's PATH, so they are searched by name.
    return QStandardPaths::findExecutable(QStringLiteral("tinyproxy"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
}

int freePort() {
    QTcpServer probe;
    // Port 0 lets the system choose a free port; the probe gives it up when it goes out of scope,
    // leaving it for tinyproxy to bind.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}
} // namespace

bool Tinyproxy::available() {
#ifdef Q_OS_WIN
    // The gateway is the Linux tinyproxy: a Windows build of the tests (under Wine) cannot start it.
    return false;
#else
    return !binary().isEmpty();
#endif
}

Tinyproxy::Tinyproxy(Options options) : options_(std::move(options)), port_(freePort()) {}

Tinyproxy::~Tinyproxy() {
    stop();
}

bool Tinyproxy::start() {
    if (process_.state() != QProcess::NotRunning) return true;
    const QString conf = dir_.filePath(QStringLiteral("tinyproxy.conf"));
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout %2\nMaxClients 50\nAllow 127.0.0.1\n"
                           "BasicAuth %3 %4\nConnectPort %5\nLogLevel Info\nLogFile \"%6\"\n"
                           "PidFile \"%7\"\nDisableViaHeader Yes\n")
                .arg(port_)
                .arg(options_.idleTimeoutSeconds)
                .arg(options_.user, options_.password)
                .arg(options_.connectPort)
                .arg(dir_.filePath(QStringLiteral("tinyproxy.log")), dir_.filePath(QStringLiteral("tinyproxy.pid")))
                .toUtf8());
    // Closing flushes the text to disk before the program reads it.
    f.close();
    const QString program = binary();
    if (program.isEmpty()) return false;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of an earlier run when the proxy is started again.
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("tinyproxy.out")), QIODevice::Append);
    // With -d it stays in the foreground, so process_ follows the proxy itself and not a parent
    // that exits at once.
    process_.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), conf});
    if (!process_.waitForStarted(10000)) return false;
    return QTest::qWaitFor(
               [this] {
                   // A process that has already exited, say over a bad configuration, ends the
                   // wait at once; the state check after the wait then turns that into false.
                   if (process_.state() == QProcess::NotRunning) return true;
                   QTcpSocket probe;
                   probe.connectToHost(QHostAddress::LocalHost, quint16(port_));
                   return probe.waitForConnected(200);
               },
               10000) &&
           process_.state() == QProcess::Running;
}

void Tinyproxy::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // It gets 5 s to end by itself before it is killed.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString Tinyproxy::log() const {
    QString text;
    for (const char* name : {"tinyproxy.out", "tinyproxy.log"}) {
        QFile f(dir_.filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    return text;
}

} // namespace pexa::test
