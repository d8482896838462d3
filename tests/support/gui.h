#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>

namespace pexa::test {

// Answers modal dialogs black-box. Each call schedules one action that runs as soon as a modal
// window other than the one on top now (or the one given) becomes the active modal widget, so
// actions can be queued before the call that opens the dialog.
void onNextModal(std::function<void(QWidget*)> action, int timeoutMs = 10000);

// Stops every queued action that has not run; returns how many there were. Run at the end of each
// test by the test programs' main, which fails the test when an answer was never used.
int cancelPendingModalActions();

// Clicks the named control of a window: buttons are clicked, clickable images emit clicked().
void clickNamed(QWidget* window, const QString& objectName);
// Clicks a standard button of a message box (Yes, No, Ok).
void clickButton(QWidget* messageBox, QMessageBox::StandardButton which);

// Queues: close the next message form and record its text into *text (when given).
void closeNextMessage(QString* text = nullptr);
// Queues: answer the next Yes/No question with the given button, recording its text.
void answerNextQuestion(QMessageBox::StandardButton which, QString* text = nullptr);

// Types text into a widget with text-carrying key events (QTest::keyClicks aborts on Thai).
void typeText(QWidget* w, const QString& text);
void pressKey(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// Runs the event loop until the condition holds or the timeout passes; returns the condition.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// While it lives, takes the addresses of the given schemes that the program hands to the system's
// browser, in the browser's place.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    explicit OpenedUrls(const QStringList& schemes);
    ~OpenedUrls() override;
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList schemes_;
};

} // namespace pexa::test
