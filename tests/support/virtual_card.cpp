#include "support/virtual_card.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace pexa::test {

namespace {
QString script(const QString& name) {
    return QStringLiteral(PEXA_SOURCE_DIR "/tests/support/virtual_card/") + name;
}

QString findProgram(const QString& name) {
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                      QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    return found;
}
} // namespace

// One folder per test process: the PC/SC client reads the socket's name once, at its first call, so
// every rig of a process must put its socket at the same place.
VirtualCardRig::VirtualCardRig()
    : dir_(QStringLiteral("/tmp/pexa-vcard-%1").arg(QCoreApplication::applicationPid())) {
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
    qputenv("PCSCLITE_CSOCK_NAME", QFile::encodeName(filePath(QStringLiteral("run/pcscd.comm"))));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardErrorFile(filePath(QStringLiteral("rig.err")));
}

VirtualCardRig::~VirtualCardRig() {
    stop();
    QDir(dir_).removeRecursively();
}

QString VirtualCardRig::unavailable() {
#ifdef _WIN32
    return QStringLiteral("the virtual card rig runs on Linux only");
#else
    if (geteuid() != 0) return QStringLiteral("the virtual card rig needs root for its network namespace");
    for (const char* program : {"unshare", "ip", "pcscd", "bash"})
        if (findProgram(QString::fromLatin1(program)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program));
    const struct {
        const char* path;
        const char* package;
    } files[] = {{"/etc/reader.conf.d/vpcd", "vsmartcard-vpcd"},
                 {"/usr/lib/python3/site-packages/virtualsmartcard/virtualsmartcard/VirtualSmartcard.py",
                  "python3-virtualsmartcard"},
                 {"/usr/lib/python3/dist-packages/Cryptodome", "python3-pycryptodome"},
                 {"/usr/bin/python3", "python3"}};
    for (const auto& f : files)
        if (!QFileInfo::exists(QString::fromLatin1(f.path)))
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(f.package));
    // A container may refuse new namespaces even to root.
    static const bool namespacesAllowed = [] {
        QProcess probe;
        probe.start(findProgram(QStringLiteral("unshare")),
                    {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--propagation"),
                     QStringLiteral("private"), QStringLiteral("true")});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    if (!namespacesAllowed) return QStringLiteral("this machine does not allow new network and mount namespaces");
    return {};
#endif
}

bool VirtualCardRig::start(bool withReader) {
    if (process_.state() != QProcess::NotRunning) return true;
    process_.start(findProgram(QStringLiteral("unshare")),
                   {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                    findProgram(QStringLiteral("bash")), script(QStringLiteral("rig.sh")), dir_,
                    withReader ? QStringLiteral("vpcd") : QStringLiteral("noreader")});
    if (!process_.waitForStarted(10000)) return false;
    QDeadlineTimer deadline(15000);
    while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
        process_.waitForReadyRead(200);
    return process_.canReadLine() && process_.readLine().trimmed() == "ready";
}

QString VirtualCardRig::command(const QString& line, int timeoutMs) {
    if (process_.state() != QProcess::Running) return {};
    process_.write(line.toUtf8() + '\n');
    process_.waitForBytesWritten(1000);
    QDeadlineTimer deadline(timeoutMs);
    while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
        process_.waitForReadyRead(100);
    return process_.canReadLine() ? QString::fromUtf8(process_.readLine()).trimmed() : QString();
}

bool VirtualCardRig::insert(int card, bool slowPhoto) {
    return command(QStringLiteral("insert %1%2").arg(card).arg(slowPhoto ? QStringLiteral(" --slow-photo") : QString())) ==
           QLatin1String("inserted");
}

bool VirtualCardRig::remove() {
    return command(QStringLiteral("remove")) == QLatin1String("removed");
}

void VirtualCardRig::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString VirtualCardRig::log() const {
    QString text;
    for (const char* name : {"rig.err", "pcscd.log", "card.log"}) {
        QFile f(filePath(QString::fromLatin1(name)));
        if (f.open(QIODevice::ReadOnly))
            text += QStringLiteral("--- %1\n").arg(QString::fromLatin1(name)) + QString::fromUtf8(f.readAll());
    }
    return text;
}

QByteArray VirtualCardRig::photo(int card) {
    QFile f(script(QStringLiteral("photo%1.jpg").arg(card)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace pexa::test
