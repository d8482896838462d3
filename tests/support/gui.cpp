/*
 * Drives the program's windows from within a test: it answers modal dialogs, sends clicks and
 * keys, waits on conditions and catches opened URLs. A modal dialog holds its caller in a nested
 * event loop, so an answer is queued beforehand as a polling timer, which then fires inside that
 * loop. Pending timers sit in one shared list; an entry leaves it when its action runs, times out
 * or is cancelled. The queueing calls need a live QApplication, which owns the timers.
 */
#include "support/gui.h"

#include "ui/message.h"
#include "ui/screen.h"
#include "ui/wait_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace pexa::test {

namespace {
// The answers queued and not yet given; a test that ends leaves none behind to answer the next
// test's dialogs.
QList<QPointer<QTimer>>& pendingAnswers() {
    static QList<QPointer<QTimer>> timers;
    return timers;
}
} // namespace

int cancelPendingModalActions() {
    int cancelled = 0;
    for (const QPointer<QTimer>& t : pendingAnswers()) {
        if (!t) continue;
        t->stop();
        t->deleteLater();
        ++cancelled;
    }
    pendingAnswers().clear();
    return cancelled;
}

void onNextModal(std::function<void(QWidget*)> action, int timeoutMs) {
    // Remembers the dialog already open at queueing time, so that an action queued from within it
    // waits for the next one. The QPointer turns null if that dialog is deleted, so a new window
    // at the same address still counts as new.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto timer = new QTimer(qApp);
    pendingAnswers().append(timer);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [=]() {
        QWidget* top = QApplication::activeModalWidget();
        // The window of a long wait closes by itself: a person waits for what comes after it.
        if (top && top->objectName() == waitWindowName) return;
        if (top && top != before.data() && top->isVisible()) {
            // The timer is stopped and unlisted before the action runs, because the action may
            // spin an event loop of its own: a live timer would fire again there.
            timer->stop();
            timer->deleteLater();
            pendingAnswers().removeAll(timer);
            action(top);
            return;
        }
        // The clock starts at queueing, not when the dialog is expected, so slow work before the
        // dialog uses up the same allowance.
        if (elapsed->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            pendingAnswers().removeAll(timer);
            ADD_FAILURE() << "no modal window appeared in time";
        }
    });
    timer->start();
}

void clickNamed(QWidget* window, const QString& objectName) {
    QWidget* w = window->findChild<QWidget*>(objectName);
    if (!w) {
        ADD_FAILURE() << "no control named " << objectName.toStdString() << " in "
                      << window->objectName().toStdString();
        return;
    }
    if (auto* img = qobject_cast<ClickableImage*>(w))
        emit img->clicked();
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->click();
    else
        QTest::mouseClick(w, Qt::LeftButton);
}

void clickButton(QWidget* messageBox, QMessageBox::StandardButton which) {
    auto* box = qobject_cast<QMessageBox*>(messageBox);
    if (!box) {
        ADD_FAILURE() << "the modal window is not a message box: " << messageBox->objectName().toStdString();
        // Rejecting the dialog ends its nested event loop, so the test goes on to report the
        // failure instead of hanging.
        if (auto* d = qobject_cast<QDialog*>(messageBox)) d->reject();
        return;
    }
    if (QAbstractButton* b = box->button(which))
        b->click();
    else
        ADD_FAILURE() << "the message box has no such button";
}

void closeNextMessage(QString* text) {
    onNextModal([text](QWidget* w) {
        if (auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
            memo && w->objectName() == QLatin1String("TMessageFrm")) {
            // Written only when the dialog appears, so the caller's string must outlive the queued
            // action.
            if (text) *text = memo->toPlainText();
            clickNamed(w, QStringLiteral("Image1"));
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (text) *text = QStringLiteral("[box] ") + box->text();
            box->accept();
            return;
        }
        ADD_FAILURE() << "expected the message form, got " << w->objectName().toStdString();
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
}

void answerNextQuestion(QMessageBox::StandardButton which, QString* text) {
    onNextModal([which, text](QWidget* w) {
        // The text is read before the click, which may close the box.
        if (auto* box = qobject_cast<QMessageBox*>(w); box && text) *text = box->text();
        clickButton(w, which);
    });
}

void typeText(QWidget* w, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods) {
    QTest::keyClick(w, key, mods);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that became true during the last pass
        // still returns true, even past the timeout.
        if (t.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

OpenedUrls::OpenedUrls(const QStringList& schemes) : schemes_(schemes) {
    for (const QString& scheme : schemes_)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

OpenedUrls::~OpenedUrls() {
    // Qt keeps the handlers process-wide, one per scheme; leaving this one registered would point
    // Qt at a destroyed object.
    for (const QString& scheme : schemes_)
        QDesktopServices::unsetUrlHandler(scheme);
}

} // namespace pexa::test
