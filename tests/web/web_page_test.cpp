/*
 * Checks a web page shown by a separate browser program while Pexa holds a modal wait window. The
 * tests cover Pexa ending with the page open, the browser program losing its connection to Pexa,
 * and a missing browser program, where the system's browser takes over.
 */
#include "support/gui.h"
#include "web/web_page.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <signal.h>

using namespace pexa;
using namespace pexa::test;

namespace {
const int pageTimeoutMs = 60000;

bool processExists(qint64 pid) {
    // Signal 0 delivers nothing and only tests whether the process can be signalled. An ended
    // process nobody has collected still counts as existing. Zero and negative numbers address
    // process groups, so they are ruled out first.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

class WebPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath("page.html"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><head><title>page</title></head><body>ผลงาน</body></html>");
        setWebPageProgram(QStringLiteral(PEXA_WEB_PROGRAM));
    }
    // The program path is set by a free function and would otherwise carry over into later tests.
    void TearDown() override { setWebPageProgram(QString()); }

    QString page() const { return QUrl::fromLocalFile(dir.filePath("page.html")).toString(); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(WebPage, TheBrowserRunsInItsOwnProgramWhilePexaWaitsAndEndsWhenPexaEnds) {
    bool loaded = false;
    QString loadedUrl;
    qint64 pid = 0;
    bool modal = false;
    // Queued first, since openWebPage returns only after the wait window has gone; the results are
    // therefore checked below it.
    onNextModal(
        [&](QWidget* w) {
            auto* wait = qobject_cast<WebPageWait*>(w);
            ASSERT_NE(wait, nullptr);
            modal = QApplication::activeModalWidget() == wait;
            pid = wait->page().processId();
            QObject::connect(&wait->page(), &WebPageProcess::loaded, [&](bool ok, const QString& url) {
                loaded = ok;
                loadedUrl = url;
            });
            waitUntil([&] { return !loadedUrl.isEmpty(); }, pageTimeoutMs);
            // Pexa ends while the page is open.
            wait->reject();
        },
        pageTimeoutMs);
    openWebPage(nullptr, page(), QStringLiteral("ผลงานตรวจมะเร็งเต้านม"));
    EXPECT_TRUE(modal);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(loadedUrl, page());
    // Without a real process number the next check would pass without proving anything.
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(processExists(pid)) << "pexa-web was left running";
}

TEST_F(WebPage, APageWhoseProgramLosesPexaClosesCleanly) {
    // However Pexa ends, even killed, pexa-web's input closes: it closes its windows and ends normally.
    WebPageProcess web;
    QSignalSpy loaded(&web, &WebPageProcess::loaded);
    QSignalSpy closed(&web, &WebPageProcess::pageClosed);
    ASSERT_TRUE(web.start(page(), QStringLiteral("x")));
    ASSERT_TRUE(waitUntil([&] { return !loaded.isEmpty(); }, pageTimeoutMs));
    EXPECT_TRUE(web.close(10000)) << "pexa-web did not end by itself";
    // The signal may arrive shortly after close returns; the count then shows that it came exactly
    // once.
    waitUntil([&] { return !closed.isEmpty(); }, 1000);
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(WebPage, WithoutTheBrowserProgramThePageOpensInTheSystemsBrowser) {
    setWebPageProgram(dir.filePath("no-such-program"));
    QString told;
    QList<QUrl> opened;
    {
        OpenedUrls receiver({QStringLiteral("https")});
        closeNextMessage(&told);
        openWebPage(nullptr, QStringLiteral("https://pexa.example/bse/"), QStringLiteral("x"));
        // Copied out because the receiver ends with this block.
        opened = receiver.opened;
    }
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://pexa.example/bse/"))}));
    EXPECT_EQ(told, QStringLiteral("เปิดหน้าเว็บในเบราว์เซอร์ของเครื่องแล้ว"));
}
