/*
 * Drives a private smart-card service for tests through a helper script, or plays a service that
 * never answers. The script runs as a child process and talks in lines: it prints "ready" once it
 * is up, then answers each command written to its input with one line. The rig and the silent
 * service use the same socket path, fixed per process, so a test uses one or the other, and stop()
 * ends whichever is running. Files and logs live in one folder that is emptied when a rig is made
 * and removed when it goes.
 */
#include "support/virtual_card.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstring>

#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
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

// One folder per test process: the PC/SC client reads the socket's name once, at its first call, so
// every rig of a process must put its socket at the same place.
QString rigFolder() {
    return QStringLiteral("/tmp/pexa-vcard-%1").arg(QCoreApplication::applicationPid());
}

// Set as the program loads, so every PC/SC call of a test program that has a rig goes to the rig's
// place, whichever test calls first (and a system pcscd is never reached).
[[maybe_unused]] const bool socketNamed = [] {
    qputenv("PCSCLITE_CSOCK_NAME", QFile::encodeName(rigFolder() + QStringLiteral("/run/pcscd.comm")));
    return true;
}();
} // namespace

VirtualCardRig::VirtualCardRig() : dir_(rigFolder()) {
    // The folder's name depends only on the process id, so an earlier process with the same id
    // that crashed may have left files, even a stale socket, in it.
    QDir(dir_).removeRecursively();
    QDir().mkpath(dir_);
    qputenv("PCSCLITE_CSOCK_NAME", QFile::encodeName(filePath(QStringLiteral("run/pcscd.comm"))));
    // Standard output carries the script's answers, so error text goes to a file of its own; mixed
    // in, it would be taken for an answer.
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
    // These checks run from cheap to costly, and the first thing found missing is the reason
    // given.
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
        // Tried once per process, since the result is static: it runs `true` in new namespaces
        // with the same options start() uses.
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
    // A rig already running is left as it is, whatever `withReader` says; to change the reader,
    // call stop() first.
    if (process_.state() != QProcess::NotRunning) return true;
    // Without a fork option, unshare replaces itself with bash, so process_ is the script itself
    // and its input and output are the command channel.
    process_.start(findProgram(QStringLiteral("unshare")),
                   {QStringLiteral("-n"), QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                    findProgram(QStringLiteral("bash")), script(QStringLiteral("rig.sh")), dir_,
                    withReader ? QStringLiteral("vpcd") : QStringLiteral("noreader")});
    if (!process_.waitForStarted(10000)) return false;
    QDeadlineTimer deadline(15000);
    // Ends on a full line, on the process's exit or after 15 s, whichever comes first.
    // canReadLine() is asked first because a line may already be buffered, and then no new data
    // would arrive to wake the wait.
    while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired())
        process_.waitForReadyRead(200);
    // Any other first line, or none, counts as a failed start.
    return process_.canReadLine() && process_.readLine().trimmed() == "ready";
}

// Sends one line and gives the one-line answer, trimmed; empty when the script is not running,
// ends or does not answer in time. Callers compare with the exact word they expect, so all of
// these count as failure.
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
    // insert(2, true) sends "insert 2 --slow-photo".
    return command(QStringLiteral("insert %1%2").arg(card).arg(slowPhoto ? QStringLiteral(" --slow-photo") : QString())) ==
           QLatin1String("inserted");
}

bool VirtualCardRig::remove() {
    return command(QStringLiteral("remove")) == QLatin1String("removed");
}

bool VirtualCardRig::startUnansweringService() {
#ifdef _WIN32
    return false;
#else
    if (listener_ >= 0) return true;
    // The constructor makes only the rig's main folder, and bind() does not create missing
    // folders.
    QDir().mkpath(filePath(QStringLiteral("run")));
    const QByteArray path = QFile::encodeName(filePath(QStringLiteral("run/pcscd.comm")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The test is >= and not > to leave room for the closing zero byte, which the zero-initialised
    // address already holds after the copied path.
    if (size_t(path.size()) >= sizeof address.sun_path) return false;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener_ < 0) return false;
    // Once listening, the system completes up to a backlog of calls by itself, so a client
    // connects and then waits for an answer even before serviceCalled() accepts it.
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0) {
        close(listener_);
        // Back to -1 so that a later call tries again and stop() does not close the descriptor a
        // second time.
        listener_ = -1;
        return false;
    }
    return true;
#endif
}

bool VirtualCardRig::serviceCalled(int timeoutMs) {
#ifdef _WIN32
    Q_UNUSED(timeoutMs);
    return false;
#else
    if (listener_ < 0) return false;
    pollfd p{listener_, POLLIN, 0};
    // Zero means that the time ran out and a negative value that poll failed; both count as no
    // call.
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    const int caller = accept(listener_, nullptr, nullptr);
    if (caller < 0) return false;
    // Kept open on purpose: closing it would show the client a broken connection instead of a
    // service that hangs.
    callers_ << caller;
    return true;
#endif
}

void VirtualCardRig::stop() {
#ifndef _WIN32
    // Closing the held calls lets clients still waiting on them see the connection end.
    for (int fd : std::as_const(callers_))
        close(fd);
    callers_.clear();
    if (listener_ >= 0) {
        close(listener_);
        listener_ = -1;
        // Closing a Unix socket leaves its file behind, and the next bind() to that path would
        // fail while it exists.
        QFile::remove(filePath(QStringLiteral("run/pcscd.comm")));
    }
#endif
    // The unanswering service has no child process, so there may be nothing more to end.
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    // The script gets "quit" and then the end of its input, and has 5 s to clean up before it is
    // killed.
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
        // A file that was never written is skipped, so this can be called at any stage, also after
        // a failed start.
        if (f.open(QIODevice::ReadOnly))
            text += QStringLiteral("--- %1\n").arg(QString::fromLatin1(name)) + QString::fromUtf8(f.readAll());
    }
    return text;
}

QByteArray VirtualCardRig::photo(int card) {
    QFile f(script(QStringLiteral("photo%1.jpg").arg(card)));
    // A card without a photo file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace pexa::test
