// The message form: centring and colouring.
#include "ui/message.h"
#include "data/sql.h"
#include "ui/guard.h"
#include "support/gui.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

TEST(MessageForm, PanelIsCentredOnEverySizeAndEveryShowing) {
    TMessageFrm form;
    form.addLine(QStringLiteral("Connect Success!"));
    QWidget* panel = form.findChild<QWidget*>(QStringLiteral("Panel1"));
    ASSERT_TRUE(panel);
    // The widths differ in parity, so whatever the panel's width, at least one size leaves an odd
    // remainder; the expected position drops the half pixel, as integer division does.
    const QSize sizes[] = {{1366, 768}, {1920, 1080}, {1025, 601}};
    for (const QSize& s : sizes) {
        SCOPED_TRACE(s.width());
        form.resize(s);
        form.show();
        // The window may take its new size only after events have run, so the position is read
        // once the form is visible and has exactly this size.
        ASSERT_TRUE(waitUntil([&] { return form.isVisible() && form.size() == s; }));
        EXPECT_EQ(panel->pos(), QPoint((s.width() - panel->width()) / 2, (s.height() - panel->height()) / 2));
        // Hiding here makes the next round another showing of the same form, so centring done only
        // once, on the first show, would fail the second size.
        form.hide();
    }
}

TEST(MessageForm, TheAlertColourLeavesNoBandOfAnotherColour) {
    // A QRgb holds alpha in its top byte; the mask drops it here and at each pixel read below, so
    // only red, green and blue are compared.
    const QRgb alert = winColor(TMessageFrm::alertColour).rgb() & 0xFFFFFF;
    QImage shot;
    QRect memoRect, panelRect;
    QString text;
    // The handler is set before showMessage, which returns only once the form is closed. It copies
    // the picture, the rectangles and the text into locals, and the checks follow after the form
    // is gone.
    onNextModal([&](QWidget* w) {
        w->resize(1100, 700);
        QApplication::processEvents();
        shot = w->grab().toImage();
        auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        // The memo's own geometry is relative to its parent, while the picture is in the window's
        // coordinates, so its corner is mapped to the window first.
        memoRect = QRect(memo->mapTo(w, QPoint(0, 0)), memo->size());
        QWidget* panel = w->findChild<QWidget*>(QStringLiteral("Panel1"));
        panelRect = panel->geometry();
        text = memo->toPlainText();
        clickNamed(w, QStringLiteral("Image1"));
    });
    // Returns once the close image has closed the form.
    showMessage(QStringLiteral("x"), nullptr, TMessageFrm::alertColour);
    EXPECT_EQ(text, "x");
    ASSERT_FALSE(shot.isNull());
    // Whatever is not the alert colour is text or the close picture: white, and only a little of it.
    auto share = [&](const QRect& r) {
        // Counts the exact matches in r. QRect's bottom() and right() are the last row and column
        // inside it, hence <= in both loops. In a rectangle of 100 by 50, 4500 matching pixels
        // give 4500 / 5000 = 0.9.
        int same = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                same += (shot.pixel(x, y) & 0xFFFFFF) == alert;
        return double(same) / (r.width() * r.height());
    };
    EXPECT_GT(share(shot.rect()), 0.95);
    EXPECT_GT(share(panelRect), 0.85);
    EXPECT_GT(share(memoRect), 0.9) << "the memo has a band of its own";
    EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFF, alert);
}

} // namespace

namespace {

// What a failed statement tells the user depends on what failed and where.
TEST(ErrorBox, ExplainsTheFailureForWhatHappenedWhereItHappened) {
    // Each text must hold `contains` and must not hold `lacks`. The same phrase, that the work may
    // not have been saved, is required for a lost health-centre connection but forbidden for the
    // hospital's, so the connection named in the error has to change the wording.
    struct Case {
        const char* what;
        DbError error;
        QString contains;
        QString lacks;
    } cases[] = {
        {"a lost health-centre connection may have lost a save",
         DbError("Lost connection to server during query", "2013", conn::healthCentre), "อาจยังไม่ถูกบันทึก", ""},
        {"a killed session is a lost connection too",
         DbError("Connection was killed", "1927", conn::healthCentre), "อาจยังไม่ถูกบันทึก", ""},
        {"a write found not stored after the line came back is told as not saved",
         DbError("The connection was lost before the work was committed", sql::notStoredCode, conn::healthCentre),
         "ยังไม่ได้บันทึก", "อาจยังไม่ถูกบันทึก"},
        {"the hospital's connection only reads",
         DbError("Can't connect to server on '127.0.0.1'", "2003", conn::hospital), "โรงพยาบาล",
         "อาจยังไม่ถูกบันทึก"},
        {"a deadlock is explained without the server's advice",
         DbError("Deadlock found when trying to get lock; try restarting transaction", "1213"),
         "มีผู้ใช้เครื่องอื่นกำลังบันทึกข้อมูลเดียวกันอยู่", "restarting"},
        {"so is a lock wait time-out",
         DbError("Lock wait timeout exceeded; try restarting transaction", "1205"),
         "มีผู้ใช้เครื่องอื่นกำลังบันทึกข้อมูลเดียวกันอยู่", "restarting"},
        {"anything else keeps the database's words", DbError("Unknown column 'x'", "1054"), "Unknown column 'x'",
         ""},
    };
    // A failure whose error carries no text at all is never shown as an empty box.
    EXPECT_FALSE(errorBoxText(DbError(QString())).trimmed().isEmpty());
    // The box also takes exceptions that are not a DbError, and an empty what() must still give
    // the user something to read.
    EXPECT_FALSE(errorBoxText(std::runtime_error("")).trimmed().isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = errorBoxText(c.error);
        EXPECT_TRUE(text.contains(c.contains)) << text.toStdString();
        // An empty `lacks` means nothing is forbidden. It has to be skipped, because every string
        // contains the empty string and the check would fail.
        if (!c.lacks.isEmpty()) {
            EXPECT_FALSE(text.contains(c.lacks)) << text.toStdString();
        }
    }
}

} // namespace
