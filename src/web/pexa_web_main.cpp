// pexa-web: the program that shows Pexa's web pages. Pexa starts it with an address and a caption
// and waits while the page is open; it carries Qt WebEngine so that Pexa itself never loads it.
#include "ui/application.h"
#include "web/web_browser.h"

#include <QCommandLineParser>
#include <QMetaObject>
#include <QScreen>
#include <QWebEngineView>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {
void report(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Pexa keeps this program's standard input open while it runs. When it closes (Pexa has ended, however
// it ended), every window closes and the program ends, as pages end with Pexa.
void closeWhenInputEnds() {
    std::thread([] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        QMetaObject::invokeMethod(qApp, [] {
            QApplication::closeAllWindows();
            QApplication::quit();
        }, Qt::QueuedConnection);
    }).detach();
}
} // namespace

int main(int argc, char** argv) {
    pexa::Application app(argc, argv);
    QCommandLineParser options;
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("The web address to open."),
                                     QStringLiteral("url"));
    const QCommandLineOption caption(QStringLiteral("caption"), QStringLiteral("The caption of the title bar."),
                                     QStringLiteral("text"));
    options.addOptions({address, caption});
    options.process(app);
    closeWhenInputEnds();

    auto* page = new pexa::TWebBrowserFrm();
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->address_ = options.value(address);
    page->name_pro_ = options.value(caption);
    QObject::connect(page, &QDialog::finished, [] { report(QStringLiteral("closed")); });
    QObject::connect(page->webView(), &QWebEngineView::loadFinished, page, [page](bool ok) {
        report(QStringLiteral("loaded %1 %2").arg(ok ? 1 : 0).arg(page->webView()->url().toString()));
    });
    // The page's screen is modal, as it is in Pexa; windows it opens are shown over it and stay after it.
    // Sized to the screen as well: window systems without a window manager ignore the maximised state.
    if (QScreen* s = page->screen()) page->setGeometry(s->availableGeometry());
    page->setWindowState(page->windowState() | Qt::WindowMaximized);
    page->open();
    return app.exec();
}
