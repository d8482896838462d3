/*
 * Checks an address, then shows it in a separate pexa-web process or, when that program cannot be
 * found, in the system's browser. openWebPage() leads: WebPageProcess starts the child and turns
 * the lines it prints into signals, and WebPageWait holds the caller in a modal loop until one of
 * them ends it. The process object belongs to openWebPage() while it waits and passes to the
 * application if the child is still running afterwards.
 */
#include "web/web_page.h"

#include "ui/message.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace pexa {

namespace {
// Shared by the getter and the setter below; an empty path means no override, so setting one
// restores the default place.
QString& programOverride() {
    static QString path;
    return path;
}

void openInSystemBrowser(QWidget* parent, const QString& address) {
    const QUrl url = QUrl::fromUserInput(address.trimmed());
    if (!QDesktopServices::openUrl(url)) {
        showWarning(QStringLiteral("เปิดหน้าเว็บไม่ได้: %1").arg(address), parent);
        return;
    }
    showMessage(QStringLiteral("เปิดหน้าเว็บในเบราว์เซอร์ของเครื่องแล้ว"), parent);
}
} // namespace

// Only the last suffix counts and its case does not: page.HTML passes if the file exists, while
// page.html.exe is refused. A web address without a host is refused too.
bool isWebAddress(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http")) return !url.host().isEmpty();
    const QFileInfo file(url.toLocalFile());
    const QString suffix = file.suffix().toLower();
    return url.isLocalFile() && file.isFile() && (suffix == QLatin1String("html") || suffix == QLatin1String("htm"));
}

QString refusedAddressMessage(const QString& address) {
    return QStringLiteral("เปิดหน้าเว็บไม่ได้ เพราะที่อยู่นี้ไม่ใช่ที่อยู่เว็บ (http:// หรือ https://) "
                          "กรุณาแจ้งผู้ดูแลระบบให้ตรวจสอบการตั้งค่าใน pexa-site.ini\n%1")
        .arg(address);
}

QString webPageProgram() {
    if (!programOverride().isEmpty()) return programOverride();
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("pexa-web.exe");
#else
    const QString name = QStringLiteral("pexa-web");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

void setWebPageProgram(const QString& path) {
    programOverride() = path;
}

WebPageProcess::WebPageProcess(QObject* parent) : QObject(parent) {
    // What pexa-web says about itself beyond its reports (Chromium's own lines) goes where Pexa's goes.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setReadChannel(QProcess::StandardOutput);
    // Standard error goes to the null device, so it never mixes with the report lines that
    // readReports() parses.
    process_.setStandardErrorFile(QProcess::nullDevice());
    connect(&process_, &QProcess::readyReadStandardOutput, this, &WebPageProcess::readReports);
    connect(&process_, &QProcess::finished, this, [this] {
        // Reads what is left first, so a last "closed" is signalled before finished().
        readReports();
        emit finished();
    });
    connect(&process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // QProcess sends no finished signal when the program fails to start, so it is sent from
        // here. Other errors are passed over; a crash, for one, brings its own finished signal.
        if (e == QProcess::FailedToStart) emit finished();
    });
}

WebPageProcess::~WebPageProcess() {
    // Quiet from here: the owner is going away.
    disconnect(&process_, nullptr, this, nullptr);
    // Can block for about four seconds: up to 3000 ms here and 1000 ms more after a kill.
    close(3000);
}

bool WebPageProcess::start(const QString& address, const QString& caption, QString* error) {
    // The address and caption are arguments of their own, never parsed by a shell.
    process_.start(webPageProgram(), {QStringLiteral("--address"), address, QStringLiteral("--caption"), caption});
    // Blocks for up to ten seconds until the program has started or failed to.
    if (process_.waitForStarted(10000)) return true;
    if (error) *error = process_.errorString();
    return false;
}

bool WebPageProcess::isRunning() const {
    return process_.state() != QProcess::NotRunning;
}

qint64 WebPageProcess::processId() const {
    return process_.processId();
}

bool WebPageProcess::close(int waitMs) {
    if (process_.state() == QProcess::NotRunning) return true;
    // The end of its standard input is what tells pexa-web to close its windows and quit.
    process_.closeWriteChannel();
    if (process_.waitForFinished(waitMs)) return process_.exitStatus() == QProcess::NormalExit;
    process_.kill();
    process_.waitForFinished(1000);
    return false;
}

// Output arrives in pieces of any size, so an unfinished line stays in pending_ until its newline
// comes. For "loaded 1 X", mid(7) leaves "1 X"; its first character gives ok as true and mid(2)
// gives X. Other lines are ignored.
void WebPageProcess::readReports() {
    pending_ += process_.readAllStandardOutput();
    for (qsizetype end; (end = pending_.indexOf('\n')) >= 0;) {
        const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
        // Removed before any signal goes out, so a slot that leads back here cannot meet the same
        // line again.
        pending_.remove(0, end + 1);
        if (line == QLatin1String("closed")) {
            emit pageClosed();
        } else if (line.startsWith(QLatin1String("loaded "))) {
            const QString rest = line.mid(7);
            emit loaded(rest.startsWith(QLatin1Char('1')), rest.mid(2));
        }
    }
}

WebPageWait::WebPageWait(WebPageProcess& page, QWidget* parent) : QDialog(parent), page_(page) {
    setObjectName(QStringLiteral("WebPageWait"));
    setAttribute(Qt::WA_DontShowOnScreen);
    setModal(true);
    connect(&page, &WebPageProcess::pageClosed, this, &QDialog::accept);
    connect(&page, &WebPageProcess::finished, this, &QDialog::accept);
}

void openWebPage(QWidget* parent, const QString& address, const QString& caption) {
    if (address.trimmed().isEmpty() || !isWebAddress(QUrl::fromUserInput(address.trimmed()))) {
        showWarning(refusedAddressMessage(address), parent);
        return;
    }
    if (!QFileInfo(webPageProgram()).isExecutable()) {
        openInSystemBrowser(parent, address);
        return;
    }
    auto page = std::make_unique<WebPageProcess>();
    QString error;
    if (!page->start(address, caption, &error)) {
        showWarning(QStringLiteral("เปิดหน้าเว็บไม่ได้: %1").arg(error), parent);
        return;
    }
    {
        WebPageWait wait(*page, parent);
        // A child that has already ended would send no more signals to end the wait. exec() is
        // then skipped, the result stays Rejected, and close() returns at once.
        if (page->isRunning()) wait.exec();
        // Closed from Pexa's side (Pexa is ending): the page goes with it.
        if (wait.result() != QDialog::Accepted) page->close();
    }
    // Windows the page opened itself stay with the user until closed, or until Pexa ends.
    if (page->isRunning()) {
        // From here the object is deleted when the child ends or, at the latest, with the
        // application, whose deletion runs the destructor and so closes the remaining windows.
        WebPageProcess* kept = page.release();
        kept->setParent(QCoreApplication::instance());
        QObject::connect(kept, &WebPageProcess::finished, kept, &QObject::deleteLater);
    }
}

} // namespace pexa
