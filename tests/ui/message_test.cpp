// The message form: centring and colouring.
#include "ui/message.h"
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
    const QSize sizes[] = {{1366, 768}, {1920, 1080}, {1025, 601}};
    for (const QSize& s : sizes) {
        SCOPED_TRACE(s.width());
        form.resize(s);
        form.show();
        ASSERT_TRUE(waitUntil([&] { return form.isVisible() && form.size() == s; }));
        EXPECT_EQ(panel->pos(), QPoint((s.width() - panel->width()) / 2, (s.height() - panel->height()) / 2));
        form.hide();
    }
}

TEST(MessageForm, TheAlertColourLeavesNoBandOfAnotherColour) {
    const QRgb alert = winColor(TMessageFrm::alertColour).rgb() & 0xFFFFFF;
    QImage shot;
    QRect memoRect, panelRect;
    QString text;
    onNextModal([&](QWidget* w) {
        w->resize(1100, 700);
        QApplication::processEvents();
        shot = w->grab().toImage();
        auto* memo = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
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
