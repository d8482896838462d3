#pragma once

#include <QDialog>
#include <QProcess>
#include <QString>
#include <QUrl>

class QWidget;

namespace pexa {

// Opens a web page for the user and returns when the user is done with it. The page is shown by
// pexa-web, a small program beside this one that carries Qt WebEngine, so that starting Pexa never
// loads a browser; Pexa waits for the page modally. Where pexa-web is missing (the Windows build),
// the address opens in the system's browser, with a message that says so.
void openWebPage(QWidget* parent, const QString& address, const QString& caption);

// Whether an address may be handed to pexa-web or the system's browser: an http or https address, or
// a local .html page that exists. Anything else (a program's path, another scheme) could make the shell
// run a program, so a settings file that names one opens nothing.
bool isWebAddress(const QUrl& url);
// What the user is told of an address that is refused.
QString refusedAddressMessage(const QString& address);

// Where pexa-web is looked for: beside this program, unless set (tests name the one they built).
QString webPageProgram();
void setWebPageProgram(const QString& path);

// One page in pexa-web. The program reports on its standard output, one line each: "loaded 1 <url>"
// or "loaded 0 <url>" when a page has loaded, "closed" when the first page's screen is closed. Windows
// the page opened itself stay until the user closes them. Closing the process's standard input (as
// happens when Pexa ends, however it ends) closes all its windows.
class WebPageProcess : public QObject {
    Q_OBJECT
public:
    explicit WebPageProcess(QObject* parent = nullptr);
    // Closes pexa-web's windows and waits for it a short while; one that does not end is killed.
    ~WebPageProcess() override;

    // False, with the reason in *error, when pexa-web could not be started.
    bool start(const QString& address, const QString& caption, QString* error = nullptr);
    bool isRunning() const;
    // Asks pexa-web to close every window and waits at most waitMs for it to end; true when it ended
    // by itself, without a crash.
    bool close(int waitMs = 3000);
    qint64 processId() const;

signals:
    void loaded(bool ok, const QString& url);
    void pageClosed();
    void finished();

private:
    void readReports();

    QProcess process_;
    QByteArray pending_;
};

// What Pexa shows while a page is open: nothing of its own. It is a modal window kept off the screen,
// so every window of Pexa waits for the page as for any modal screen; it ends when the page is closed
// or pexa-web ends. Closing it (Pexa ending) closes the page.
class WebPageWait : public QDialog {
    Q_OBJECT
public:
    WebPageWait(WebPageProcess& page, QWidget* parent = nullptr);
    WebPageProcess& page() const { return page_; }

private:
    WebPageProcess& page_;
};

} // namespace pexa
