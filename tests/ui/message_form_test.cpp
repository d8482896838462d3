// The message form shows its whole text from the first line and closes by key; the platform's
// boxes stay readable over any screen.
#include "support/gui.h"
#include "ui/application.h"
#include "ui/message.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

struct Seen {
    int scroll = -1, scrollMax = -1;
    QRect panel, form;
    bool firstLineInView = false;
};

// Shows a message at 1366x768 and records what the user sees on opening.
Seen open(const QString& text) {
    Seen seen;
    onNextModal([&](QWidget* w) {
        w->resize(1366, 768);
        waitUntil([&] { return w->size() == QSize(1366, 768); });
        QApplication::processEvents();
        auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        seen.scroll = memo->verticalScrollBar()->value();
        seen.scrollMax = memo->verticalScrollBar()->maximum();
        seen.firstLineInView = memo->cursorForPosition(QPoint(4, 4)).blockNumber() == 0 &&
                               memo->cursorForPosition(QPoint(4, 4)).position() == 0;
        seen.panel = w->findChild<QWidget*>(QStringLiteral("Panel1"))->geometry();
        seen.form = w->rect();
        clickNamed(w, QStringLiteral("Image1"));
    });
    showMessage(text);
    return seen;
}

TEST(MessageForm, ShowsTheWholeTextFromItsFirstLine) {
    // The refusal of the add-visit screen wraps onto two lines: both are in view, the first at the top.
    const Seen two = open(QStringLiteral("กรุณาอย่าให้ช่องที่มี *** มีค่าว่าง กรุณากรอกให้ครบถ้วน ") +
                          QStringLiteral("ผู้ป่วยรายนี้ ได้รับบริการในวันนี้ไปแล้ว กรุณาให้บริการในวันอื่น"));
    EXPECT_TRUE(two.firstLineInView);
    EXPECT_EQ(two.scroll, 0);
    EXPECT_EQ(two.scrollMax, 0) << "a text of a few lines needs no scrolling";
    EXPECT_TRUE(two.form.contains(two.panel));

    // A text longer than a screenful scrolls, but still opens at its first line inside the form.
    QString longText;
    for (int i = 1; i <= 60; ++i)
        longText += QStringLiteral("บรรทัดที่ %1 ").arg(i) + QString(40, u'x') + u' ';
    const Seen many = open(longText);
    EXPECT_TRUE(many.firstLineInView);
    EXPECT_EQ(many.scroll, 0);
    EXPECT_GT(many.scrollMax, 0);
    EXPECT_TRUE(many.form.contains(many.panel));
    EXPECT_EQ(many.panel.center().y(), many.form.center().y()) << "still centred";
}

TEST(MessageForm, EnterAndEscapeCloseItLikeTheCloseImage) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        int returned = 0;
        onNextModal([key](QWidget* w) { QTest::keyClick(w, key); });
        showMessage(QStringLiteral("Connect Success!"));
        ++returned;
        EXPECT_EQ(returned, 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// Dark text on a light box, read from what the box's text label will paint with.
void expectReadable(QWidget* box) {
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_TRUE(label);
    const QColor text = label->palette().color(QPalette::WindowText);
    const QColor background = box->grab().toImage().pixelColor(2, 2);
    EXPECT_LT(text.lightness(), 90) << text.name().toStdString();
    EXPECT_GT(background.lightness(), 200) << background.name().toStdString();
}

TEST(MessageForm, QuestionsAndTheErrorBoxAreReadableOverAWhiteTextScreen) {
    // A screen styled like the program's: white labels, orange buttons with white text.
    QDialog screen;
    screen.setStyleSheet(QStringLiteral("QLabel { color: white; } QWidget { background: #dddddd; } "
                                        "QPushButton { background: #ff8c1a; color: white; }"));
    bool answered = false, errorSeen = false;
    onNextModal([&](QWidget* s) {
        onNextModal([&](QWidget* question) {
            expectReadable(question);
            clickButton(question, QMessageBox::Yes);
        });
        answered = askYesNo(QStringLiteral("ยืนยัน นำเข้าข้อมูล"), s);
        onNextModal([&](QWidget* error) {
            errorSeen = error->objectName() == QLatin1String("pexaErrorBox");
            expectReadable(error);
            clickButton(error, QMessageBox::Ok);
        });
        Application::showError(QStringLiteral("Lost connection to MySQL server during query"));
        static_cast<QDialog*>(s)->reject();
    });
    screen.exec();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(errorSeen);
}

} // namespace
