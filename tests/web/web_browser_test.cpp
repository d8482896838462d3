/*
 * Drives the browser screen over three small pages written to a temporary folder, so no network is
 * needed. Most steps go through loads, which ties an action to the end of a load at an expected
 * address. One test walks a single screen through typing, history and reload; the other follows a
 * link that opens a second screen on top of the first.
 */
#include "support/gui.h"
#include "web/web_browser.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {
const int pageTimeoutMs = 30000;

class WebBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        write("first.html", "<html><body><a id='next' href='second.html'>next</a>"
                            "<a id='popup' href='third.html' target='_blank'>popup</a></body></html>");
        write("second.html", "<html><body>second</body></html>");
        write("third.html", "<html><body>third</body></html>");
    }

    void write(const QString& name, const QByteArray& html) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    }
    QUrl page(const QString& name) const { return QUrl::fromLocalFile(dir.filePath(name)); }

    // Runs the action and waits until the view has finished loading the expected page.
    static bool loads(QWebEngineView* view, const std::function<void()>& action, const QUrl& expected) {
        // The spy is in place before the action, so a load that ends quickly is not missed.
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        action();
        // Both conditions are needed: on a reload the address is right from the start, and a
        // finished signal alone could belong to another page.
        return waitUntil([&] { return !finished.isEmpty() && view->url() == expected; }, pageTimeoutMs);
    }

    static QList<TWebBrowserFrm*> browsers() {
        QList<TWebBrowserFrm*> found;
        // Screens that are closed but not yet freed are still top-level widgets; the visibility
        // test leaves them out.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<TWebBrowserFrm*>(w); b && b->isVisible()) found << b;
        return found;
    }

    QTemporaryDir dir;
};
} // namespace

TEST_F(WebBrowser, OpensTheAddressGoesBackAndForwardAndOpensTypedAddressesOnGo) {
    const QString caption = QStringLiteral("ผลงานตรวจมะเร็งเต้านม สสจ.Orvane");
    TWebBrowserFrm f;
    // Address and caption have to be set before the screen is shown, because showing it starts the
    // load.
    f.address_ = page("first.html").toString();
    f.name_pro_ = caption;
    QWebEngineView* view = f.findChild<QWebEngineView*>("WebBrowser1");
    ASSERT_TRUE(view);
    auto* box = f.findChild<QLineEdit*>("cxTextEdit1");

    ASSERT_TRUE(loads(
        view, [&] { f.show(); }, page("first.html")));
    EXPECT_EQ(f.windowTitle(), " Pexa WebBrowser");
    EXPECT_EQ(f.findChild<QLabel*>("cxLabel1")->text(), caption);
    // Compared as addresses, not as text, so the box may show a plain path or a file URL.
    EXPECT_EQ(QUrl::fromUserInput(box->text()), page("first.html"));

    // Typing alone goes nowhere; the go button opens what was typed.
    box->clear();
    typeText(box, dir.filePath("second.html"));
    // There is no signal for nothing happening, so a fixed pause gives a wrong load the time to
    // show itself.
    QTest::qWait(200);
    EXPECT_EQ(view->url(), page("first.html"));
    ASSERT_TRUE(loads(
        view, [&] { clickNamed(&f, "cxButton2"); }, page("second.html")));

    // From second.html the three buttons go back to first.html, forward to second.html and then
    // reload it. The history survives the reload, so going back is still possible.
    ASSERT_TRUE(loads(
        view, [&] { clickNamed(&f, "cxButton7"); }, page("first.html")));
    EXPECT_EQ(QUrl::fromUserInput(box->text()), page("first.html")) << "the box follows the history";
    ASSERT_TRUE(loads(
        view, [&] { clickNamed(&f, "cxButton1"); }, page("second.html")));
    ASSERT_TRUE(loads(
        view, [&] { clickNamed(&f, "cxButton3"); }, page("second.html")));
    EXPECT_TRUE(view->history()->canGoBack());

    clickNamed(&f, "Image1");
    EXPECT_FALSE(f.isVisible());
}

TEST_F(WebBrowser, ALinkToANewWindowOpensASecondScreenWithTheSameCaption) {
    const QString caption = QStringLiteral("โครงการสืบสานพระราชปณิธานต้านมะเร็งเต้านม");
    TWebBrowserFrm f;
    f.address_ = page("first.html").toString();
    f.name_pro_ = caption;
    QWebEngineView* view = f.findChild<QWebEngineView*>("WebBrowser1");
    ASSERT_TRUE(loads(
        view, [&] { f.show(); }, page("first.html")));

    // The script runs asynchronously in the page, so the second screen is waited for and not
    // expected at once.
    view->page()->runJavaScript(QStringLiteral("document.getElementById('popup').click()"));
    ASSERT_TRUE(waitUntil([] { return browsers().size() == 2; }, pageTimeoutMs));
    // The order of top-level widgets is not fixed, so the new screen is found by comparing with f.
    // QPointer turns null when that screen is freed, which is checked at the end.
    QPointer<TWebBrowserFrm> second = browsers().at(0) == &f ? browsers().at(1) : browsers().at(0);
    EXPECT_EQ(second->findChild<QLabel*>("cxLabel1")->text(), caption);
    QWebEngineView* secondView = second->findChild<QWebEngineView*>("WebBrowser1");
    // The address is polled here because the load may have begun before this view could be found,
    // too late for a spy.
    ASSERT_TRUE(waitUntil([&] { return secondView->url() == page("third.html"); }, pageTimeoutMs));
    EXPECT_EQ(view->url(), page("first.html")) << "the first screen keeps its page";
    EXPECT_EQ(QApplication::activeModalWidget(), second.data()) << "the new screen is in front";

    // Closing it returns to the first screen; it is freed.
    clickNamed(second, "Image1");
    // The screen may be freed only after the click has returned, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return second.isNull(); }));
    EXPECT_EQ(QApplication::activeModalWidget(), &f);
    EXPECT_TRUE(f.isVisible());
}
